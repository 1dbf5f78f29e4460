// The windows of the text, font and numbering-label dialogs: each mirrors
// its model (orvex/document/text_dialog.h, font_dialog.h, label_dialog.h),
// which it owns. The text dialog's window also shows the model's preview
// picture in its preview frame. The colour combos of the text and font
// dialogs are owner-drawn (CKColorComboBox), also when the font dialog runs
// nested in the label dialog.
#pragma once

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/document/font_dialog.h"
#include "orvex/document/label_dialog.h"
#include "orvex/document/text_dialog.h"
#include "platform/ui/model_dialog.h"

class wxWindow;

using CKJumpFileLabelDlg = CModelWindow<CKJumpFileLabelModel>;
using CKFontDlg = CKListCtrlWindow<CKFontModel>;

class CKTextDlg : public CKListCtrlWindow<CKTextModel> {
public:
    CKTextDlg(CKDoc* doc, CKText* text, CKSetting* setting, int mode, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The window the preview is painted on (null before the dialog opens).
    wxWindow* GetPreviewWindow() const { return m_pPreview; }

private:
    wxWindow* m_pPreview = nullptr;
};
