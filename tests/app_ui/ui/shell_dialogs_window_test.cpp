// The windows of the shell's dialogs: each opens from its template, mirrors
// its model and passes one user event to it; the Options command runs the
// sheet on the program's settings.
#include "app_ui_test_support.h"

#include "orvex/settings/app_setting.h"
#include "orvex/settings/process_control.h"
#include "orvex/shell/ui/shell_dialogs.h"
#include "platform/ui/wx_support.h"

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/button.h>
#include <wx/textctrl.h>

using apptest::AppUiTest;
using apptest::WindowTest;

namespace {

wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

void toggle(CDialog* dialog, int id)
{
    auto* box = dynamic_cast<wxCheckBox*>(control(dialog, id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(!box->GetValue());
    dialog->ClickButton(id);
}

int rowCount(CDialog* dialog, int id)
{
    auto* list = dynamic_cast<wxListCtrl*>(control(dialog, id));
    return list != nullptr ? list->GetItemCount() : -1;
}

// Runs the window modally: the event on the live window, then `close`.
template <class Window>
int openAndDrive(Window& window, const std::function<void(CDialog*)>& event, int close = IDOK)
{
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_NE(r.dialog, nullptr);
        event(r.dialog);
        r.dialog->ClickButton(close);
        platform::DialogAnswer a;
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

class ShellWindows : public WindowTest {
protected:
    void SetUp() override
    {
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

CKMotionCtrlIO* io(const wchar_t* name)
{
    auto* step = new CKMotionCtrlIO;
    step->setName(name);
    return step;
}

TEST_F(ShellWindows, StepDialogsOpenAndTakeAnEvent)
{
    CKMotionCtrlManager library;
    library.getSourceList().AddTail(io(L"lib"));
    {
        CKMotionCtrlIO step;
        CKMotionCtrlIOWnd dlg(nullptr, &step);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKMotionCtrlIODlg::ID_BITS, L"5"); }), IDOK);
        EXPECT_EQ(step.m_iBits, 5);
    }
    {
        CKMotionCtrlMotor step;
        CKMotionCtrlMotorWnd dlg(nullptr, &step);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKMotionCtrlMotorDlg::ID_SPEED, L"1500"); }), IDOK);
        EXPECT_EQ(step.m_uiSpeed, 1500u);
    }
    {
        CKMotionCtrlComp step;
        step.setName(L"Combo");
        {
            // The children are rebuilt from the rows when the dialog goes.
            CKMotionCtrlCompWnd dlg(nullptr, &step, &library);
            EXPECT_EQ(openAndDrive(dlg,
                                   [&dlg](CDialog* d) {
                                       EXPECT_EQ(d->GetWx()->GetLabel(), wxString(L"Combo"));
                                       dlg.model().select(CKMotionCtrlCompDlg::ID_PROTOTYPES, 1);
                                       d->ClickButton(CKMotionCtrlCompDlg::ID_ADD);
                                       EXPECT_EQ(rowCount(d, CKMotionCtrlCompDlg::ID_CHILDREN), 1);
                                   }),
                      IDOK);
        }
        EXPECT_EQ(step.m_CtrlList.GetCount(), 1);
    }
    {
        CKMotionCtrlModelEditWnd dlg(nullptr, &library);
        EXPECT_EQ(openAndDrive(dlg,
                               [](CDialog* d) {
                                   EXPECT_EQ(rowCount(d, CKMotionCtrlModelEditDlg::ID_LIBRARY), 1);
                                   EXPECT_EQ(rowCount(d, CKMotionCtrlModelEditDlg::ID_PROTOTYPES), 3);
                                   // Add without a prototype selected does nothing.
                                   d->ClickButton(CKMotionCtrlModelEditDlg::ID_ADD);
                               }),
                  IDOK);
        EXPECT_EQ(library.getSourceList().GetCount(), 1);
    }
    {
        CKMotionCtrlSourceWnd dlg(nullptr, &library);
        EXPECT_EQ(openAndDrive(dlg,
                               [&dlg](CDialog*) { dlg.model().select(CKMotionCtrlSourceDlg::ID_LIBRARY, 0); }),
                  IDOK);
        EXPECT_EQ(dlg.model().getChosen(), library.getSourceList().GetHead());
    }
    CKProcessControl process;
    process.m_DeviceProcessBeforeList.AddTail(io(L"a"));
    process.m_DeviceProcessBeforeList.AddTail(io(L"b"));
    process.m_FileEndList.AddTail(io(L"e"));
    {
        CKMotionCtrlDeviceProcessWnd dlg(nullptr, &process, &library);
        EXPECT_EQ(openAndDrive(dlg,
                               [&dlg](CDialog* d) {
                                   // The list buttons and OK show the program's icons, not texts.
                                   for (int id : {2087, 2088, 2089, 2067, 1}) {
                                       auto* button = dynamic_cast<wxButton*>(control(d, id));
                                       ASSERT_NE(button, nullptr) << id;
                                       EXPECT_TRUE(button->GetLabel().empty()) << id;
                                       EXPECT_TRUE(button->GetBitmap().IsOk()) << id;
                                   }
                                   dlg.model().select(2086, 1);
                                   d->ClickButton(2087);
                               }),
                  IDOK);
    }
    EXPECT_EQ(static_cast<CKMotionCtrl*>(process.m_DeviceProcessBeforeList.GetHead())->getName(), CString(L"b"));
    {
        CKMotionCtrlFileProcessWnd dlg(nullptr, &process, &library);
        EXPECT_EQ(openAndDrive(dlg,
                               [&dlg](CDialog* d) {
                                   EXPECT_EQ(rowCount(d, 2096), 1);
                                   dlg.model().select(2096, 0);
                                   d->ClickButton(2100);
                               }),
                  IDOK);
    }
    EXPECT_TRUE(process.m_FileEndList.IsEmpty());
}

TEST_F(ShellWindows, OptionsAndPasswordOpenAndTakeAnEvent)
{
    CKSetting setting;
    setting.m_bOpenRecentFile = false;
    {
        CKOptionWnd dlg(nullptr, &setting);
        EXPECT_EQ(openAndDrive(dlg,
                               [](CDialog* d) {
                                   auto* tabs = dynamic_cast<wxNotebook*>(control(d, CKOptionDlg::ID_TABS));
                                   ASSERT_NE(tabs, nullptr);
                                   EXPECT_EQ(tabs->GetPageCount(), 4u);
                                   toggle(d, 1828);
                               }),
                  IDOK);
    }
    EXPECT_TRUE(setting.m_bOpenRecentFile);
    {
        CKPassWordWnd dlg(nullptr);
        EXPECT_EQ(openAndDrive(
                      dlg,
                      [](CDialog* d) {
                          auto* edit = dynamic_cast<wxTextCtrl*>(control(d, CKPassWord::ID_PASSWORD));
                          ASSERT_NE(edit, nullptr);
                          EXPECT_TRUE(edit->HasFlag(wxTE_PASSWORD));
                          EXPECT_FALSE(control(d, CKPassWord::ID_NEW)->IsEnabled());
                          toggle(d, CKPassWord::ID_CHANGE);
                          EXPECT_TRUE(control(d, CKPassWord::ID_NEW)->IsEnabled());
                      },
                      IDCANCEL),
                  IDCANCEL);
        EXPECT_FALSE(dlg.model().isPassed());
    }
}

TEST_F(AppUiTest, OptionsCommandRunsTheSheetOnTheSettings)
{
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    const bool before = app.getSetting()->m_bOpenSplash;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_OPTIONS);
        toggle(r.dialog, 1858);
        r.dialog->ClickButton(IDOK);
        platform::DialogAnswer a;
        a.result = r.dialog->GetResult();
        return a;
    });
    app.m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_OPTIONS), 0), 0);
    EXPECT_NE(app.getSetting()->m_bOpenSplash, before);
    EXPECT_EQ(script.pending(), 0u);
    closeAndExit(app);
}

} // namespace
