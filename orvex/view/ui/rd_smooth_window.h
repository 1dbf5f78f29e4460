// CKRdlcSmoothWnd: the window of the RD smoothing dialog (CKRdlcSmoothDlg,
// orvex/view/rd_smooth_dialog.h). It shows the model's controls, puts the
// preview control's window over the frame the template leaves for it (the
// model then draws into that control), and passes the slider's moves to the
// model as the thumb's drag. The slider's release, a new list choice and the
// wheel anywhere over the dialog put the keyboard on the preview (the wheel
// zooms it). The model is not owned: the view runs it as a
// nested dialog and the program shows it in this window.
#pragma once

#include "orvex/view/rd_smooth_dialog.h"
#include "platform/ui/model_dialog.h"

#include <memory>

class CKViewCtrlWnd;
class wxWindow;

class CKRdlcSmoothWnd : public CModelDialog {
public:
    explicit CKRdlcSmoothWnd(CKRdlcSmoothDlg* model, CWnd* parent = nullptr);
    ~CKRdlcSmoothWnd() override;

    CKRdlcSmoothDlg& model() { return *m_pDialog; }
    // The preview's window (null before the dialog is shown).
    CKViewCtrlWnd* previewWindow() const { return m_pPreview; }

    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void showSlider();
    // Moves the keyboard focus where the model asked after its last event.
    void followFocus();
    // Routes the wheel over the dialog's own controls to the model (the
    // preview window zooms by itself).
    void bindWheel(wxWindow* window);

    CKRdlcSmoothDlg* m_pDialog;
    // Lives as long as its wx window, which the dialog's window destroys
    // (it deletes itself then).
    CKViewCtrlWnd* m_pPreview = nullptr;
};
