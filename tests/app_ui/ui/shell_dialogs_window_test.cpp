// The windows of the shell's dialogs: each opens from its template, mirrors
// its model and passes one user event to it; the Options command runs the
// sheet on the program's settings.
#include "app_ui_test_support.h"

#include "orvex/settings/app_setting.h"
#include "orvex/settings/process_control.h"
#include "orvex/shell/ui/shell_dialogs.h"
#include "platform/atomic_file.h"
#include "platform/path_map.h"
#include "platform/ui/wx_support.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <optional>

using apptest::AppUiTest;
using apptest::WindowTest;

namespace {

// Template ids are turned into wx ids before the search; null means that no child, nested ones
// included, has the id.
wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// Enters text without the keyboard; SetValue still sends the text event by which a dialog learns
// of the change. On a missing edit only this helper is left, not the test.
void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

// SetValue on a wxCheckBox sends no event, so flipping the box alone would leave the dialog
// unaware. ClickButton then delivers the click, by which time the box already shows its new state,
// as after a real click.
void toggle(CDialog* dialog, int id)
{
    auto* box = dynamic_cast<wxCheckBox*>(control(dialog, id));
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(!box->GetValue());
    dialog->ClickButton(id);
}

// -1 tells a missing list, or a control of another kind, from a list that is empty.
int rowCount(CDialog* dialog, int id)
{
    auto* list = dynamic_cast<wxListCtrl*>(control(dialog, id));
    return list != nullptr ? list->GetItemCount() : -1;
}

// Runs the window modally: the event on the live window, then `close`.
template <class Window>
int openAndDrive(Window& window, const std::function<void(CDialog*)>& event, int close = IDOK)
{
    // Registered before DoModal, which calls the handler while the window is live. The handler
    // refers to locals of this function, so the script must not outlive the call.
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_NE(r.dialog, nullptr);
        event(r.dialog);
        r.dialog->ClickButton(close);
        platform::DialogAnswer a;
        // If `close` did not end the dialog, the answer is IDCANCEL, and a test that expects IDOK
        // fails.
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

class ShellWindows : public WindowTest {
protected:
    void SetUp() override
    {
        // Real windows need a display; without one the tests of this fixture are skipped, not
        // failed.
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

// Makes a named step on the heap; the tests add it to a list and do not delete it themselves.
CKMotionCtrlIO* io(const wchar_t* name)
{
    auto* step = new CKMotionCtrlIO;
    step->setName(name);
    return step;
}

// A step name far longer than one token of the text form, with characters
// the narrow code page lacks: put into the output-bit editor, finished on
// the keyboard (a click into the name, End, "z", Enter, all through the
// display server) and stored in a library file, it comes back whole.
TEST_F(ShellWindows, LongStepNameFromTheEditorIsStoredWhole)
{
    // Each round adds 8 characters, so the name has 320 characters and takes 480 bytes in UTF-8.
    std::wstring name;
    for (int i = 0; i < 40; ++i)
        name += L"Gr\u00f6\u00dfe \u7EC4 ";
    CKMotionCtrlIO step;
    CKMotionCtrlIOWnd dlg(nullptr, &step);
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        CDialog* d = r.dialog;
        auto* edit = dynamic_cast<wxTextCtrl*>(control(d, CKMotionCtrlIODlg::ID_NAME));
        EXPECT_NE(edit, nullptr);
        if (edit == nullptr)
            return apptest::answered(IDCANCEL);
        wxUIActionSimulator sim;
        // The timer keeps firing, so the stage makes sure that each action is done once: 0 waits
        // for the edit to show, 1 for the focus, 2 has nothing left to do.
        int stage = 0;
        wxTimer typing;
        typing.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The click needs screen coordinates, which mean something only once the edit is on
            // the screen.
            if (stage == 0 && edit->IsShownOnScreen()) {
                edit->SetValue(name);
                const wxRect box = edit->GetScreenRect();
                sim.MouseMove(box.GetLeft() + box.GetWidth() / 2, box.GetTop() + box.GetHeight() / 2);
                sim.MouseClick();
                stage = 1;
            } else if (stage == 1 && wxWindow::FindFocus() == edit) {
                // Keys go to whichever window has the focus, hence the wait for it. The click may
                // put the caret inside the name, so End comes first; otherwise the "z" could land
                // in the middle.
                sim.Char(WXK_END);
                sim.Char('z');
                sim.Char(WXK_RETURN);
                stage = 2;
            }
        });
        // Both timers are locals of the handler. They live long enough because runReal returns
        // only when the dialog has ended, and its event loop is what lets them fire.
        typing.Start(50);
        // Should the keys never arrive, the dialog is cancelled, not left open.
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [d](wxTimerEvent&) { d->EndDialog(IDCANCEL); });
        guard.StartOnce(60000);
        return apptest::answered(r.runReal());
    });
    // IDOK can only come from the Return key here, as the guard ends the dialog with IDCANCEL.
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const CString typed((name + L"z").c_str());
    EXPECT_TRUE(step.getName() == typed) << step.getName().ToUtf8().size() << " bytes";

    CKMotionCtrlManager library;
    // The step is a local object, so the library's list gets a clone and not its address.
    library.getSourceList().AddTail(step.clone());
    const CString path = getModuleFolder() + L"LongName";
    ASSERT_TRUE(writeTextRecordFile(library, path.GetString(), true));
    CKMotionCtrlManager back;
    CKMotionCtrlClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(readStoredRecordFile(back, path.GetString(), err, &factory), IKTextable::PARSE_OK) << err;
    // Checked before GetHead is used below, which needs a list that is not empty.
    ASSERT_EQ(back.getSourceList().GetCount(), 1);
    EXPECT_TRUE(static_cast<CKMotionCtrl*>(back.getSourceList().GetHead())->getName() == typed);
}

// The dialogs share one library that holds a single step; each works on its own object and, after
// OK, that object is checked for what the event changed.
TEST_F(ShellWindows, StepDialogsOpenAndTakeAnEvent)
{
    CKMotionCtrlManager library;
    library.getSourceList().AddTail(io(L"lib"));
    {
        CKMotionCtrlIO step;
        CKMotionCtrlIOWnd dlg(nullptr, &step);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKMotionCtrlIODlg::ID_BITS, L"5"); }), IDOK);
        // The step is looked at only after OK, when the typed text has arrived in it as a number.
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
                                       // The selection is made in the model, and the button then
                                       // acts on it. Add must put one row into the children list
                                       // on the live window.
                                       dlg.model().select(CKMotionCtrlCompDlg::ID_PROTOTYPES, 1);
                                       d->ClickButton(CKMotionCtrlCompDlg::ID_ADD);
                                       EXPECT_EQ(rowCount(d, CKMotionCtrlCompDlg::ID_CHILDREN), 1);
                                   }),
                      IDOK);
        }
        // Checked outside the inner scope, since the list is filled only when the window object
        // has been destroyed.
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
        // The count is still 1, so the Add without a selection left the library alone and so did
        // OK.
        EXPECT_EQ(library.getSourceList().GetCount(), 1);
    }
    {
        CKMotionCtrlSourceWnd dlg(nullptr, &library);
        EXPECT_EQ(openAndDrive(dlg,
                               [&dlg](CDialog*) { dlg.model().select(CKMotionCtrlSourceDlg::ID_LIBRARY, 0); }),
                  IDOK);
        // The chosen step is the library's own object, compared by address. It is read while the
        // window, which owns the model, still exists.
        EXPECT_EQ(dlg.model().getChosen(), library.getSourceList().GetHead());
    }
    CKProcessControl process;
    // The names mark the order: a, b before the move button is pressed, and b first after it.
    process.m_DeviceProcessBeforeList.AddTail(io(L"a"));
    process.m_DeviceProcessBeforeList.AddTail(io(L"b"));
    process.m_FileEndList.AddTail(io(L"e"));
    {
        CKMotionCtrlDeviceProcessWnd dlg(nullptr, &process, &library);
        EXPECT_EQ(openAndDrive(dlg,
                               [&dlg](CDialog* d) {
                                   // The list buttons and OK show the program's icons, not texts.
                                   for (int id : {2087, 2088, 2089, 2067, 1}) {
                                       // The ids are those of the template; 1 is IDOK. An ASSERT
                                       // that fails in here leaves only this lambda, and
                                       // openAndDrive still presses OK, so the dialog does not
                                       // hang.
                                       auto* button = dynamic_cast<wxButton*>(control(d, id));
                                       ASSERT_NE(button, nullptr) << id;
                                       EXPECT_TRUE(button->GetLabel().empty()) << id;
                                       EXPECT_TRUE(button->GetBitmap().IsOk()) << id;
                                   }
                                   // Row 1 is b; the button moves it up by one, so that it becomes
                                   // the head of the list.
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
                                   // The only row is selected first, as the button acts on the
                                   // selection; removing it leaves the list empty.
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
    // Set to a known value because the event below flips the box instead of setting it: false
    // becomes true.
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
                          // The field for a new password is usable only after the change box has
                          // been ticked, so it is checked on both sides of the toggle.
                          EXPECT_FALSE(control(d, CKPassWord::ID_NEW)->IsEnabled());
                          toggle(d, CKPassWord::ID_CHANGE);
                          EXPECT_TRUE(control(d, CKPassWord::ID_NEW)->IsEnabled());
                      },
                      IDCANCEL),
                  IDCANCEL);
        // Cancel must not count as a password that was accepted.
        EXPECT_FALSE(dlg.model().isPassed());
    }
}

// The text of the message box a script answered (null before one was shown).
std::optional<CString> boxText(const platform::DialogScript& script)
{
    // Entries are searched in the order they were shown, so the first message box wins; the modal
    // dialog itself is in the list too and is passed over.
    for (const auto& entry : script.shown())
        if (entry.kind == platform::DialogKind::MessageBox)
            return entry.text;
    return std::nullopt;
}

// A password file holding only a line end holds no password: the empty
// password typed and OK clicked on the live window (through the display
// server) is refused with the message that says how to restore the
// default, the dialog stays open, and the file is not replaced.
TEST_F(ShellWindows, AnEmptyPasswordFileIsRefusedOnTheWindow)
{
    CString folder = getModuleFolder();
    // A separator is added only if the folder does not already end in one of either kind.
    if (folder.Right(1) != L"\\" && folder.Right(1) != L"/")
        folder += L"\\";
    // The file functions below, and the message expected later, use the mapped path, not the
    // program's own form of it.
    const std::string path = platform::mapPath((folder + L"code.txt").GetString());
    std::string saved;
    // The file lies in the program's folder and may already be there. Its content, and whether it
    // existed at all, are kept for the restore at the end.
    const bool had = platform::readWholeFile(path, saved);
    ASSERT_TRUE(platform::replaceFile(path, "\n"));
    CKPassWordWnd dlg(nullptr);
    bool openAfterBox = false;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        CDialog* d = r.dialog;
        auto* edit = dynamic_cast<wxTextCtrl*>(control(d, CKPassWord::ID_PASSWORD));
        wxWindow* ok = control(d, IDOK);
        EXPECT_NE(edit, nullptr);
        EXPECT_NE(ok, nullptr);
        if (edit == nullptr || ok == nullptr)
            return apptest::answered(IDCANCEL);
        wxUIActionSimulator sim;
        int stage = 0;
        wxTimer clicking;
        clicking.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The edit is emptied just before the click, so the password handed in is the empty
            // one.
            if (stage == 0 && ok->IsShownOnScreen()) {
                edit->SetValue(wxString());
                const wxRect box = ok->GetScreenRect();
                sim.MouseMove(box.GetLeft() + box.GetWidth() / 2, box.GetTop() + box.GetHeight() / 2);
                sim.MouseClick();
                stage = 1;
            } else if (stage == 1 && boxText(script)) {
                openAfterBox = !d->IsEnded();
                d->EndDialog(IDCANCEL);
                stage = 2;
            }
        });
        clicking.Start(50);
        // Should the click never arrive, the dialog is cancelled, not left open.
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [d](wxTimerEvent&) { d->EndDialog(IDCANCEL); });
        guard.StartOnce(60000);
        return apptest::answered(r.runReal());
    });
    // The answer for the message box is set before DoModal too, since the box comes up while the
    // dialog is running.
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    // The guard would give IDCANCEL as well; the two entries shown and openAfterBox tell the
    // intended course from a timeout.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Two entries: the password dialog and one message box.
    ASSERT_EQ(script.shown().size(), 2u);
    ASSERT_TRUE(boxText(script));
    EXPECT_EQ(boxText(script)->ToUtf8(), "The password file " + path +
                                          " holds no password (its first line is empty), so no password is "
                                          "accepted. To restore the default password, delete that file and start "
                                          "the program again (or write a new one with \"orvextool password set\").");
    EXPECT_TRUE(openAfterBox);
    EXPECT_FALSE(dlg.model().isPassed());
    // Read back to show that the refusal left the line end in place and wrote no new password.
    std::string now;
    EXPECT_TRUE(platform::readWholeFile(path, now));
    EXPECT_EQ(now, "\n");
    // Puts the folder back as it was: the old content if there was a file, otherwise no file at
    // all.
    if (had)
        platform::replaceFile(path, saved);
    else
        std::remove(path.c_str());
}

// Runs the whole program object instead of a lone window, so the path from the menu command to the
// stored setting is covered.
TEST_F(AppUiTest, OptionsCommandRunsTheSheetOnTheSettings)
{
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    // The starting value comes from the program's settings and may be either, so the test compares
    // with it instead of expecting a fixed one.
    const bool before = app.getSetting()->m_bOpenSplash;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_OPTIONS);
        // The real modal loop is not run here: the handler flips the box and presses OK on the
        // live window, then returns the dialog's result.
        toggle(r.dialog, 1858);
        r.dialog->ClickButton(IDOK);
        platform::DialogAnswer a;
        a.result = r.dialog->GetResult();
        return a;
    });
    // A menu command carries its id in the low word and 0 in the high word. SendMessage returns
    // only after the command has been handled, so the sheet is already closed on the next line.
    app.m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_OPTIONS), 0), 0);
    EXPECT_NE(app.getSetting()->m_bOpenSplash, before);
    // Nothing pending means that the scripted answer was used, so the command really did open the
    // dialog.
    EXPECT_EQ(script.pending(), 0u);
    closeAndExit(app);
}

} // namespace
