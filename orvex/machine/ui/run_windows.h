// The windows of the run-control dialogs: each mirrors its model
// (orvex/machine/run_dialog.h, cut_material_dlg.h, zcalibration.h,
// sys_test_dlg.h, extend_dialogs.h), which it owns.
//
// The view's Run Setting opens the run dialog with
//     CKRunWnd dlg(parentWnd, doc, viewWnd, setting);
//     dlg.model().setRunnerPreparer(...);   // the view's rasterizer
//     dlg.DoModal();
// and System Test with
//     CKSysTestWnd dlg(parentWnd, setting->getCurrentDevice());
//     dlg.DoModal();
#pragma once

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/machine/cut_material_dlg.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/machine/run_dialog.h"
#include "orvex/machine/sys_test_dlg.h"
#include "orvex/machine/zcalibration.h"
#include "platform/ui/model_dialog.h"

#include <atomic>
#include <memory>

// The run dialog's window: the state query's worker asks the interface
// thread to take its result, and the jobs it runs keep the windows alive
// through the run pump.
class CKRunWnd : public CModelWindow<CKRunDlg> {
public:
    CKRunWnd(CWnd* parent, CKDoc* doc, CWnd* view, CKSetting* setting);
    ~CKRunWnd() override;

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
};

// The System Test window: a held "Pulse" is released when the window loses
// the mouse or closes.
using CKSysTestWnd = CModelWindow<CSysTestDlg>;
using CKCutMaterialWnd = CModelWindow<CKCutMaterialDlg>;
using CKZCalibrationWnd = CModelWindow<CKZCalibration>;
// The Additional Control window: its two lists are owner-drawn list
// controls with the model's columns, a row dragged in either list is moved
// through the model to the row under the cursor on release, and a right
// click on a row opens the rows' menu (Edit, Delete, Move to top, Move to
// bottom) on it.
class CKExtendSettingWnd : public CKListCtrlWindow<CKExtendSettingDlg> {
public:
    using CKListCtrlWindow<CKExtendSettingDlg>::CKListCtrlWindow;
    BOOL OnInitDialog() override;
    // The list control of 2411 or 2412 (null before the window exists).
    CKListCtrl* listCtrl(int listId) const;

private:
    // The rows' menu at a screen point, on the selected row of the list;
    // the command picked goes to the model.
    void showRowMenu(int listId, int screenX, int screenY);
};
using CKExtendOperationWnd = CModelWindow<CKExtendOperationDlg>;

// Installs the program's part of the run control: the pump of the jobs'
// progress and the open drawing of the workbench calibration. The machine
// panel installs the status polling itself.
void installRunWindows();
