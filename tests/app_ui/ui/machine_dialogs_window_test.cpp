// The windows of the machine-settings dialogs and pages: each opens from its
// template, mirrors its model and passes one user event to it.
#include "app_ui_test_support.h"

#include "orvex/machine/mode_page.h"
#include "orvex/machine/model_pages.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/ui/scan_para_setting_wnd.h"
#include "orvex/machine/ui/settings_dialogs.h"
#include "orvex/settings/device.h"
#include "orvex/settings/scan_para_setting.h"
#include "orvex/settings/setting.h"
#include "platform/ui/wx_support.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/lists.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

using apptest::AppUiTest;

namespace {

// Maps the template id to its wx id and searches the dialog's children, hidden ones too. The
// result is null when there is no such control, so callers check the pointer or its cast.
wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// SetValue, unlike wx's ChangeValue, sends a text event, so the dialog hears the change as if the
// user had typed it. A failed ASSERT leaves only this helper: the calling event goes on, and the
// button is still pressed.
void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

// Runs the window modally: the event on the live window, then the button.
template <class Window>
int openAndDrive(Window& window, const std::function<void(CDialog*)>& event, int button = IDOK)
{
    platform::DialogScript script;
    // Takes the place of the user in DoModal: the event runs first, while the controls are live,
    // and the button after it. Capturing by reference is enough, as DoModal returns before this
    // function's locals go.
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_NE(r.dialog, nullptr);
        event(r.dialog);
        r.dialog->ClickButton(button);
        platform::DialogAnswer a;
        // A button that does not end the dialog counts as IDCANCEL, so a test expecting IDOK also
        // proves that OK closed the window.
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

using MachineDialogWindows = AppUiTest;

} // namespace

TEST_F(MachineDialogWindows, SmallDialogsOpenAndTakeAnEvent)
{
    CKDevice device(54220000, CString(L"rd"));
    {
        CKMachineTypeWnd dlg(nullptr, &device);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog*) {}), IDOK);
        EXPECT_EQ(dlg.model().m_iXRange, 610);
    }
    {
        CKFanSettingWnd dlg(nullptr, &device);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKFanCtrlSettingDlg::ID_DELAY, L"2500"); }), IDOK);
        EXPECT_EQ(device.getFanDelay(), 2500);
    }
    {
        CKSmoothingPara para;
        CKSmoothingWnd dlg(nullptr, &para);
        // Cancelled on purpose: the 0.5 must already be in para from the typing alone, without OK.
        openAndDrive(
            dlg,
            [](CDialog* d) {
                typeInto(d, CKSmoothingDlg::ID_TOLERANCE, L"0.5");
                auto* round = dynamic_cast<wxCheckBox*>(control(d, CKSmoothingDlg::ID_ROUND));
                ASSERT_NE(round, nullptr);
                round->SetValue(!round->GetValue());
                // In wx, SetValue on a check box sends no event, so the click is made by hand and
                // handed to the box's own handler.
                wxCommandEvent click(wxEVT_CHECKBOX, round->GetId());
                click.SetEventObject(round);
                round->GetEventHandler()->ProcessEvent(click);
            },
            IDCANCEL);
        EXPECT_DOUBLE_EQ(para.getTolerance(), 0.5);
    }
}

TEST_F(MachineDialogWindows, TableDialogsOpenAndTakeAnEvent)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    // Starts from an empty table, so the single row counted below can only come from the Add
    // button.
    device.clearAngleLimits();
    {
        CKAngleLimitWnd dlg(nullptr, &device);
        openAndDrive(dlg, [](CDialog* d) {
            typeInto(d, CKLimitSpDlg::ID_ANGLE, L"45");
            typeInto(d, CKLimitSpDlg::ID_SPEED, L"3000");
            d->ClickButton(CKLimitSpDlg::ID_ADD);
        });
        ASSERT_EQ(device.getAngleLimits().size(), 1u);
        EXPECT_EQ(device.getAngleLimits()[0].angle, 45.0);
    }
    {
        CKObList table;
        CKCircleLimitWnd dlg(nullptr, &table);
        // Reset fills the caller's list directly: its six entries remain after the cancel, and the
        // test empties the list itself.
        openAndDrive(dlg, [](CDialog* d) { d->ClickButton(CKCirclelimitDlg::ID_RESET); });
        EXPECT_EQ(table.GetCount(), 6);
        table.DeleteAll();
    }
    {
        CKToolCalculateWnd dlg(nullptr, 0, 1.0, 0.0, 0.0);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKToolCalculateDlg::ID_SECOND, L"100.5"); }), IDOK);
        // The typed 100.5 comes back as 1.005, a hundredth of it, given the constructor's starting
        // values.
        EXPECT_DOUBLE_EQ(dlg.model().compute(), 1.005);
    }
}

TEST_F(MachineDialogWindows, SettingsPagesOpenAsWindows)
{
    CKSetting setting;
    CKDevice device(68140000, CString(L"g"));
    {
        CModelWindow<CKMotorsettingdlg> dlg(nullptr, &setting, &device);
        openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKMotorsettingdlg::ID_RANGE.x, L"900"); }, IDCANCEL);
        // The model outlives its closed window and still holds the typed text, even after
        // IDCANCEL.
        EXPECT_EQ(dlg.model().getText(CKMotorsettingdlg::ID_RANGE.x).ToUtf8(), "900");
    }
    {
        CModelWindow<CKModeSettingDlg> dlg(nullptr, &device);
        openAndDrive(dlg, [](CDialog* d) { EXPECT_NE(control(d, CKModeSettingDlg::ID_SELF_CHECK), nullptr); },
                     IDCANCEL);
    }
}

TEST_F(MachineDialogWindows, ScanPageOpensAndResetsTheTest)
{
    CKSetting setting;
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    auto* record = new CKScanParaSetting;
    record->setTestFocus(5, 6, 7, 8);
    // The record is attached before the dialog is built, so the page opens with its focus values:
    // the first field shows 5.
    device.setAdvancedSetting(record);
    CKScanParaSettingWnd dlg(nullptr, &setting, &device);
    openAndDrive(
        dlg,
        [](CDialog* d) {
            auto* first = dynamic_cast<wxTextCtrl*>(control(d, CKScanParaSettingDlg::ID_FOCUS_1));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetValue(), "5");
            // The send button exists for this device but stays hidden, so the lookup finds it and
            // only IsShown tells the difference.
            EXPECT_FALSE(control(d, CKScanParaSettingDlg::ID_SEND_TEST)->IsShown());
            d->ClickButton(CKScanParaSettingDlg::ID_RESET);
            // Reset rewrites the open page's fields in place, so the pointer fetched before the
            // click still serves.
            EXPECT_EQ(first->GetValue(), "0");
            auto* points = dynamic_cast<wxTextCtrl*>(control(d, CKScanParaSettingDlg::ID_POINTS));
            ASSERT_NE(points, nullptr);
            EXPECT_EQ(points->GetValue(), "0");
        },
        IDCANCEL);
    EXPECT_EQ(dlg.model().m_iPoints, 0);
}
