// The windows of the run-control dialogs: each opens from its template,
// mirrors its model and takes one user event.
#include "app_ui_test_support.h"

#include "orvex/app/app_setting.h"
#include "orvex/app/device.h"
#include "orvex/app/extend_op.h"
#include "orvex/app/setting.h"
#include "orvex/document/document.h"
#include "orvex/machine/ui/run_windows.h"
#include "platform/ui/wx_support.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

using apptest::AppUiTest;

namespace {

wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// Runs the window modally: the event on the live window, then the button.
template <class Window>
int openAndPress(Window& window, const std::function<void(CDialog*)>& event, int button)
{
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_NE(r.dialog, nullptr);
        EXPECT_TRUE(r.dialog != nullptr && r.dialog->GetWx() != nullptr);
        event(r.dialog);
        r.dialog->ClickButton(button);
        platform::DialogAnswer a;
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

using RunDialogWindows = AppUiTest;

} // namespace

TEST_F(RunDialogWindows, EachOpensAndTakesAnEvent)
{
    CKSetting setting;
    CKSetting* previous = setAppSetting(&setting);
    auto* rd = new CKDevice(54220000, CString(L"rd"));
    setting.setCurrentDevice(setting.addDevice(rd));
    CKDoc doc;
    doc.OnNewDocument();
    {
        CKRunWnd dlg(nullptr, &doc, nullptr, &setting);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          EXPECT_EQ(control(d, CKRunDlg::ID_DEVICE) != nullptr, true);
                          EXPECT_FALSE(control(d, CKRunDlg::ID_PLANE)->IsEnabled()); // an RD device
                          EXPECT_TRUE(control(d, CKRunDlg::ID_START)->IsEnabled());
                      },
                      IDCANCEL),
                  IDCANCEL);
    }
    {
        CKCutMaterialWnd dlg(nullptr, &setting, &doc, nullptr);
        EXPECT_EQ(openAndPress(dlg, [](CDialog*) {}, IDCANCEL), IDCANCEL);
    }
    {
        CKZCalibrationWnd dlg(nullptr, &setting);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          typeInto(d, CKZCalibration::ID_FACT_LENGTH, L"100");
                          d->ClickButton(CKZCalibration::ID_CALCULATE);
                      },
                      IDOK),
                  IDOK);
        EXPECT_DOUBLE_EQ(rd->m_dZRlRatio, 0.5);
    }
    {
        CKSysTestWnd dlg(nullptr, rd);
        EXPECT_EQ(openAndPress(dlg, [](CDialog*) {}, IDCANCEL), IDCANCEL);
    }
    {
        CKExtendOp op;
        CKExtendOperationWnd dlg(nullptr, &op, false);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          typeInto(d, CKExtendOperationDlg::ID_VALUE, L"2");
                          d->ClickButton(CKExtendOperationDlg::ID_RADIO_2);
                      },
                      IDOK),
                  IDOK);
        EXPECT_EQ(op.m_iWritePort, 2);
        EXPECT_EQ(op.m_iWritePortHighPulse, 1);
    }
    {
        setting.getPreOps().AddTail(new CKExtendOp);
        CKExtendSettingWnd dlg(nullptr, &setting);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          d->ClickButton(CKExtendSettingDlg::ID_CLEAR_PRE);
                      },
                      IDOK),
                  IDOK);
        EXPECT_TRUE(setting.getPreOps().IsEmpty());
    }
    setAppSetting(previous);
}
