// The windows of the light-guide-plate measuring window, the "Info of LGP"
// box, the "Engrave Setting" page and the line grid's "Grid Setting" page: each mirrors its model
// (orvex/lgp/lgp_info_dialogs.h, orvex/lgp/lgp_engrave_page.h); the page
// also paints its chamfer sketch. The pages' edits keep their drop-down
// histories.
#pragma once

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/lgp/lgp_line_grid_page.h"
#include "platform/ui/model_dialog.h"

#include <functional>

class wxDC;

class CKLGPMeasureDlg : public CModelWindow<CKLGPMeasureModel> {
public:
    // closed: what closing the window does to the view.
    CKLGPMeasureDlg(CWnd* parent, std::function<void()> closed);
    BOOL OnInitDialog() override;
};

class CKLGPStatDlg : public CModelWindow<CKLGPStatModel> {
public:
    explicit CKLGPStatDlg(CWnd* parent);
};

class CKLGPPageGridDotEngraveSettingDlg : public CKListCtrlWindow<CKLGPEngravePageModel> {
public:
    explicit CKLGPPageGridDotEngraveSettingDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The chamfer sketch in pure blue, solid and dotted.
    void drawSketch(wxDC& dc);

private:
    int m_iRepaintsShown = 0;
};

class CKLGPPageGridSettingDlg : public CKListCtrlWindow<CKLGPLineGridPageModel> {
public:
    explicit CKLGPPageGridSettingDlg(CWnd* parent);
};
