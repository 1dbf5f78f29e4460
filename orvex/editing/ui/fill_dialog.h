// The window of the "Fill Graphics" dialog: mirrors its model
// (orvex/editing/graphics_fill.h) and paints the chosen pattern kind in the
// preview group box. Wherever the program runs the model (the view's fill
// command runs it through the model layer) it is shown in this window.
#pragma once

#include "orvex/editing/graphics_fill.h"
#include "platform/ui/model_dialog.h"

class wxDC;

class CKGraphicsFillDlg : public CModelDialog {
public:
    // The window of a model its caller keeps.
    explicit CKGraphicsFillDlg(CKGraphicsFillModel& model, CWnd* parent = nullptr);

    CKGraphicsFillModel& model() { return m_model; }

    BOOL OnInitDialog() override;
    // A radio click repaints the preview once the model asked for it.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Draws the model's preview figure (outline only) into a device context;
    // the window's paint handler uses it on the dialog itself.
    void drawPreview(wxDC& dc);
    // The figure of the preview group box as the window places it.
    CKFillPreview previewFigure();

private:
    CKGraphicsFillModel& m_model;
    int m_iRepaintsShown = 0;
};
