// The window of the Speed Curve dialog: the model's controls from its
// template, and the chart as a child window with both scroll bars over the
// placeholder control. The chart paints the image `renderChart` makes, so
// it shows what `orvextool speedcurve chart` writes for the same size.
// Wherever the program runs the dialog's model (the view's Speed debug
// command runs it through the model layer) it is shown in this window.
#pragma once

#include "orvex/machine/speed_view_dialog.h"
#include "platform/ui/model_dialog.h"

#include <memory>

class wxPanel;
class CImageDC;

class CKSpeedViewWnd : public CModelDialog {
public:
    // The window of a model its caller keeps.
    explicit CKSpeedViewWnd(CKSpeedViewDlg& model, CWnd* parent = nullptr);
    ~CKSpeedViewWnd() override;

    CKSpeedViewDlg& model() { return m_model; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    wxPanel* chartWindow() const { return m_pChart; }
    // The image of the chart's last paint (null before the first).
    CImageDC* lastPaint() const { return m_pLastPaint.get(); }

private:
    void createChart();
    void chartChanged();

    CKSpeedViewDlg& m_model;
    wxPanel* m_pChart = nullptr;
    int m_iCursorMode = -1;  // the mouse mode the chart's cursor was set for
    std::unique_ptr<CImageDC> m_pLastPaint;
};
