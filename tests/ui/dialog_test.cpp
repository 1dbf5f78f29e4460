// Dialogs from templates: data exchange with the framework's prompts,
// modal through the dialog hook (scripted and with the real loop),
// modeless, kill-focus notifications and Escape.
#include "ui_test_support.h"

#include "platform/resources.h"
#include "platform/ui/wx_support.h"
#include "support/toolkit_windows.h"

#include <tuple>
#include <vector>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

using uitest::UiTest;

namespace {

// Exercises dialogs built from a registered template, from the exchange of values to focus,
// cancelling and popup menus. ValuesDlg ties each control to a member, and tests set input, press
// a button and then read the members, the result or the prompts. A DialogScript takes the place of
// the user for modal dialogs, pickers and message boxes, and records what was shown; an answer may
// call runReal to use the real loop instead. The later tests drive real windows with simulated
// mouse and keys, so they pump events until an expected state appears.
constexpr UINT kDialog = 900;
constexpr int kInt = 1001, kReal = 1002, kText = 1003, kCheck = 1004, kCombo = 1005;

// Registers the template under kDialog. The OK and Cancel buttons use the standard ids, which is
// what lets the framework's own handling end the dialog.
void registerDialog()
{
    using platform::ControlKind;
    platform::DialogTemplate d;
    d.id = kDialog;
    d.caption = L"Values";
    d.cx = 200;
    d.cy = 120;
    d.controls = {
        {ControlKind::Static, -1, L"Count", 5, 5, 50, 10, 0},
        {ControlKind::Edit, kInt, L"", 60, 5, 60, 12, 0},
        {ControlKind::Edit, kReal, L"", 60, 20, 60, 12, 0},
        {ControlKind::Edit, kText, L"", 60, 35, 60, 12, 0},
        {ControlKind::CheckBox, kCheck, L"On", 60, 50, 60, 12, 0},
        {ControlKind::ComboDropList, kCombo, L"", 60, 65, 60, 40, 0},
        {ControlKind::DefButton, IDOK, L"OK", 40, 100, 50, 14, 0},
        {ControlKind::Button, IDCANCEL, L"Cancel", 100, 100, 50, 14, 0},
    };
    platform::registerDialogTemplate(d);
}

// The members hold the values before and after the dialog; the controls hold them only while the
// window exists.
class ValuesDlg : public CDialog {
public:
    // Registering the template in the body is early enough, since the base constructor is given
    // only the id and the window is created later.
    ValuesDlg() : CDialog(kDialog)
    {
        registerDialog();
        // The count goes up before the check, so a leave is recorded even when the check shows a
        // prompt.
        OnNotifyCode(kInt, EN_KILLFOCUS, [this] {
            ++m_killFocus;
            if (m_checkOnLeave)
                UpdateData(TRUE);
        });
    }
    // The base call comes first because it runs the data exchange that attaches m_combo to its
    // control. The list is still empty at that moment, so the index is selected again once the
    // strings are in.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_combo.AddString(L"first");
        m_combo.AddString(L"second");
        m_combo.SetCurSel(m_index);
        // Set only by the test of the real loop, where nothing else would end the dialog.
        if (m_endAfterMs > 0)
            SetTimer(7, static_cast<UINT>(m_endAfterMs));
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override
    {
        if (id == 7) {
            // Stopped before the dialog ends, so that the timer acts once.
            KillTimer(7);
            EndDialog(IDOK);
        }
    }
    // Each range check follows the transfer of its own value, as it judges the value just read. A
    // check that fails shows its prompt and leaves the exchange, so the fields after it are not
    // read. The combo box is attached first because the last line and OnInitDialog rely on it.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, kCombo, m_combo);
        DDX_Text(pDX, kInt, m_count);
        DDV_MinMaxInt(pDX, m_count, 1, 100);
        DDX_Text(pDX, kReal, m_speed);
        DDV_MinMaxDouble(pDX, m_speed, 0.5, 10);
        DDX_Text(pDX, kText, m_name);
        DDV_MaxChars(pDX, m_name, 5);
        DDX_Check(pDX, kCheck, m_on);
        DDX_CBIndex(pDX, kCombo, m_index);
    }

    CComboBox m_combo;
    int m_count = 3;
    double m_speed = 1.25;
    CString m_name = L"ab";
    int m_on = 1;
    int m_index = 1;
    int m_killFocus = 0;
    // Zero means no timer.
    int m_endAfterMs = 0;
    // Leaving the count checks the values (as dialogs that check an entry
    // as soon as it is left do).
    bool m_checkOnLeave = false;
};

} // namespace

TEST_F(UiTest, ModalDialogShowsMembersAndTakesValidInput)
{
    ValuesDlg dlg;
    platform::DialogScript script;
    // Runs in place of the modal loop, when the window exists and OnInitDialog has filled it, so
    // controls can be read and set directly.
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        CDialog* d = r.dialog;
        CString text;
        d->GetDlgItemText(kInt, text);
        EXPECT_EQ(text, L"3");
        d->GetDlgItemText(kReal, text);
        EXPECT_EQ(text, L"1.25");
        EXPECT_EQ(d->IsDlgButtonChecked(kCheck), 1u);
        // The spaces around the number are accepted; the member ends up as 42.
        d->SetDlgItemText(kInt, L" 42 ");
        d->SetDlgItemText(kReal, L"2.5");
        // Five characters, exactly the longest text the check allows.
        d->SetDlgItemText(kText, L"hello");
        d->CheckDlgButton(kCheck, 0);
        static_cast<ValuesDlg*>(d)->m_combo.SetCurSel(0);
        // Copies the controls into the members and ends the dialog. The answer returned below sets
        // no result, so DoModal returns the one from this click.
        d->ClickButton(IDOK);
        return platform::DialogAnswer{};
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_count, 42);
    EXPECT_DOUBLE_EQ(dlg.m_speed, 2.5);
    EXPECT_EQ(dlg.m_name, L"hello");
    EXPECT_EQ(dlg.m_on, 0);
    EXPECT_EQ(dlg.m_index, 0);
    EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window goes when DoModal returns";
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].resourceId, kDialog);
    EXPECT_EQ(script.unexpected(), 0u);
}

TEST_F(UiTest, InvalidInputShowsTheFrameworkPromptAndKeepsTheDialog)
{
    struct Case {
        int id;
        const wchar_t* text;
        const wchar_t* prompt;
    };
    // The limits are broken from just outside: 101 where 100 is the most, 10.5 where 10 is, seven
    // characters where five are allowed. A decimal comma is no number, and an empty count is no
    // integer.
    const Case cases[] = {
        {kInt, L"12a", L"Please enter an integer."},
        {kInt, L"", L"Please enter an integer."},
        {kInt, L"101", L"Please enter an integer between 1 and 100."},
        {kReal, L"1,5", L"Please enter a number."},
        {kReal, L"10.5", L"Please enter a number between 0.5 and 10."},
        {kText, L"toolong", L"Please enter no more than 5 characters."},
    };
    for (const Case& c : cases) {
        // A new dialog and script for each case keep earlier input and prompts out of the next
        // one.
        ValuesDlg dlg;
        platform::DialogScript script;
        // 0 means the answer never ran, 1 that OK ended the dialog and -1 that it stayed open, so
        // a skipped answer cannot pass as success.
        int firstTry = 0;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            r.dialog->SetDlgItemText(c.id, c.text);
            r.dialog->ClickButton(IDOK);
            firstTry = r.dialog->IsEnded() ? 1 : -1;
            // The operator gives up.
            r.dialog->PressEscape();
            return platform::DialogAnswer{};
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << CString(c.text).ToUtf8();
        EXPECT_EQ(firstTry, -1) << "OK with bad input must not end the dialog";
        std::vector<platform::DialogScript::Entry> shown = script.shown();
        // One entry is the prompt and the other the dialog itself. The prompt stands first in the
        // list, although the dialog was opened before it.
        ASSERT_EQ(shown.size(), 2u) << CString(c.text).ToUtf8();
        EXPECT_EQ(shown[0].kind, platform::DialogKind::MessageBox);
        EXPECT_EQ(shown[0].text, c.prompt);
    }
}

TEST_F(UiTest, KillFocusReachesTheDialogsHandler)
{
    ValuesDlg dlg;
    ASSERT_TRUE(dlg.Create(kDialog));
    dlg.ShowWindow(SW_SHOW);
    // Reports the loss of focus directly, so the handler has run once by the next line without any
    // event being pumped.
    dlg.KillFocus(kInt);
    EXPECT_EQ(dlg.m_killFocus, 1);
    // Real focus changes under the X server report it too.
    dlg.GetDlgItem(kInt)->SetFocus();
    pump(50);
    dlg.GetDlgItem(kReal)->SetFocus();
    pump(100, [&] { return dlg.m_killFocus >= 2; });
    EXPECT_GE(dlg.m_killFocus, 1);
    dlg.EndDialog(IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible()) << "a modeless dialog hides when ended";
}

TEST_F(UiTest, RealModalLoopRunsUntilTheDialogEndsItself)
{
    ValuesDlg dlg;
    dlg.m_endAfterMs = 50;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        platform::DialogAnswer a;
        // runReal runs the real loop until the timer calls EndDialog, and its return value is
        // passed on as the result of DoModal.
        a.result = r.runReal();
        return a;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(UiTest, UnscriptedModalDialogIsCancelledAndRecorded)
{
    ValuesDlg dlg;
    platform::DialogScript script;
    // With no answer queued the dialog is cancelled instead of waiting for a user, and its entry
    // is marked as not expected. The members keep their values, since cancelling copies nothing
    // back.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_FALSE(script.shown()[0].expected);
    EXPECT_EQ(dlg.m_count, 3);
}

TEST_F(UiTest, PickersAndPopupMenusAnswerFromTheScript)
{
    platform::DialogScript script;
    script.answerPath(platform::DialogKind::FileSave, L"/tmp/out");
    script.answer(platform::DialogKind::Colour, [](platform::DialogRequest& r) {
        // The request carries the colour given to the dialog's constructor, so the answer can
        // check what the user would have seen first.
        EXPECT_EQ(r.colour, RGB(1, 2, 3));
        platform::DialogAnswer a;
        a.result = IDOK;
        a.colour = RGB(9, 8, 7);
        return a;
    });
    script.answerButton(platform::DialogKind::Folder, IDCANCEL);
    script.answerButton(platform::DialogKind::PopupMenu, 33100);

    CFileDialog save(FALSE, L"dru", nullptr, OFN_OVERWRITEPROMPT, L"Orvex(*.dru)|*.dru||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), L"/tmp/out.dru") << "the default extension is added";
    CColorDialog colour(RGB(1, 2, 3));
    ASSERT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(9, 8, 7));
    CString folder = L"unchanged";
    // A cancelled choice must leave the caller's string as it was.
    EXPECT_FALSE(BrowseForFolder(L"Pick", L"", folder));
    EXPECT_EQ(folder, L"unchanged");
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, 33100, L"Item");
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command.
    EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 33100);
    // Four answers were queued and four dialogs shown, so none may be left over.
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(script.shown()[0].filter, L"Orvex(*.dru)|*.dru||");
}

// A pop-up taken from a menu resource (a sub-menu of the menu bar the
// resource loads into) shows as the toolkit's own menu over a window, with
// the grey and check states given to it; keys pick an item and its command
// comes back. Unchecking a plain item leaves it plain.
TEST_F(UiTest, PopupFromAMenuResourceShowsItsStatesAndAnswersThePick)
{
    constexpr UINT kMenuResource = 901;
    constexpr int kFirst = 33101, kToggle = 33102, kLast = 33103;
    platform::MenuTemplate bar, popup;
    popup.text = L"Popup";
    // The empty text with id 0 becomes a separator; Toggle is the only item that can carry a check
    // mark.
    for (const auto& [text, id, check] :
         {std::tuple{L"First", kFirst, false}, std::tuple{L"Toggle", kToggle, true}, std::tuple{L"", 0, false},
          std::tuple{L"Last", kLast, false}}) {
        platform::MenuTemplate item;
        item.text = text;
        item.id = static_cast<UINT>(id);
        item.check = check;
        popup.items.push_back(item);
    }
    bar.items.push_back(popup);
    platform::registerMenuTemplate(kMenuResource, bar);

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kMenuResource));
    // The outer template is the menu bar, so the popup is its first sub-menu.
    CMenu* sub = menu.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    sub->EnableMenuItem(kFirst, MF_BYCOMMAND | MF_GRAYED);
    sub->CheckMenuItem(kToggle, MF_BYCOMMAND | MF_CHECKED);
    sub->CheckMenuItem(kLast, MF_BYCOMMAND | MF_UNCHECKED);

    ValuesDlg dlg;
    ASSERT_TRUE(dlg.Create(kDialog));
    dlg.ShowWindow(SW_SHOW);
    pump(50);
    wxWindow* window = dlg.GetWx();
    std::vector<int> enabled, checked, plain;
    bool opened = false;
    auto onOpen = [&](wxMenuEvent& e) {
        // Lets other handlers of the event run as well.
        e.Skip();
        // Only the first menu is recorded, so the lists hold each item once and the keys are sent
        // once.
        if (opened || e.GetMenu() == nullptr)
            return;
        opened = true;
        for (wxMenuItem* item : e.GetMenu()->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            // The toolkit uses its own ids; they are turned back into command ids for comparison.
            const int id = static_cast<int>(platform::ui::fromWxId(item->GetId()));
            if (item->IsEnabled())
                enabled.push_back(id);
            if (item->IsCheckable() && item->IsChecked())
                checked.push_back(id);
            if (!item->IsCheckable())
                plain.push_back(id);
        }
        // Home goes to the first item that can be chosen, Down to the next.
        wxTheApp->CallAfter([] {
            wxUIActionSimulator keys;
            keys.Char(WXK_HOME);
            keys.Char(WXK_DOWN);
            keys.Char(WXK_RETURN);
        });
    };
    window->Bind(wxEVT_MENU_OPEN, onOpen);
    platform::DialogScript script;
    script.answer(platform::DialogKind::PopupMenu, [](platform::DialogRequest& r) {
        platform::DialogAnswer a;
        a.result = r.runReal();
        return a;
    });
    wxUIActionSimulator().MouseMove(window->GetScreenPosition() + wxPoint(20, 20));
    const wxPoint at = window->GetScreenPosition() + wxPoint(20, 20);
    // First is grey, so Home lands on Toggle, Down passes over the separator to Last, and Return
    // picks it.
    EXPECT_EQ(sub->TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, &dlg), kLast);
    // Unbinding needs the same function object that was bound, hence the named variable. The
    // handler refers to local variables, so it must not stay bound beyond them.
    window->Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_TRUE(opened);
    EXPECT_EQ(enabled, (std::vector<int>{kToggle, kLast}));
    EXPECT_EQ(checked, std::vector<int>{kToggle});
    EXPECT_EQ(plain, (std::vector<int>{kFirst, kLast}));
    dlg.DestroyWindow();
}

namespace {

// Shows the dialog modeless, gives it the keyboard as a window manager does,
// clicks into the count with the mouse and types an out-of-range count.
bool typeBadCount(ValuesDlg& dlg, wxUIActionSimulator& sim)
{
    // Any step that fails gives false, and the caller stops there instead of typing into a window
    // that is not ready.
    if (!dlg.Create(kDialog))
        return false;
    dlg.ShowWindow(SW_SHOW);
    wxWindow* w = dlg.GetWx();
    if (!platform::ui::pumpEvents(3000, [w] { return w->IsShownOnScreen(); }))
        return false;
    // The function is looked up while running; if it is not found, this step is left out.
    if (auto present = testsupport::toolkitFunction<void (*)(void*)>("gtk_window_present"))
        present(w->GetHandle());
    wxWindow* count = dlg.GetDlgItem(kInt)->GetWx();
    // A point 6 pixels in from the left at half height lies inside the edit field.
    sim.MouseMove(count->ClientToScreen(wxPoint(6, count->GetClientSize().y / 2)));
    sim.MouseClick();
    // Typing waits until the field has the focus, as the keys would otherwise go elsewhere.
    if (!platform::ui::pumpEvents(3000, [count] { return wxWindow::FindFocus() == count; }))
        return false;
    sim.Text("500");
    // The field already holds "3", so the result may be "5003" or "3500", depending on the caret.
    // Either contains "500" and is above the limit of 100.
    return platform::ui::pumpEvents(3000, [&dlg] {
        CString text;
        dlg.GetDlgItemText(kInt, text);
        return text.Find(L"500") >= 0;
    });
}

// Counts message boxes only, so other recorded dialogs do not pass for a prompt.
size_t promptsShown(const platform::DialogScript& script)
{
    size_t n = 0;
    for (const platform::DialogScript::Entry& e : script.shown())
        n += e.kind == platform::DialogKind::MessageBox ? 1 : 0;
    return n;
}

} // namespace

// An entry checked as soon as it is left holds a bad value: Cancel (a real
// click), Escape and the close button of the frame end the dialog without
// checking it; leaving the entry for another control checks it.
TEST_F(UiTest, CancellingNeverChecksTheEntryBeingLeft)
{
    enum Way { CancelClick, EscapeKey, CloseButton, TabKey };
    for (Way way : {CancelClick, EscapeKey, CloseButton, TabKey}) {
        SCOPED_TRACE(way);
        ValuesDlg dlg;
        // Leaving the count now checks it, so a wrongly timed check shows up as a recorded prompt.
        dlg.m_checkOnLeave = true;
        platform::DialogScript script;
        wxUIActionSimulator sim;
        ASSERT_TRUE(typeBadCount(dlg, sim));
        wxWindow* w = dlg.GetWx();
        wxWindow* cancel = dlg.GetDlgItem(IDCANCEL)->GetWx();
        if (way == CancelClick) {
            // The press moves the focus from the entry to Cancel before the click is complete, so
            // the entry is left before the dialog knows that it is being cancelled.
            sim.MouseMove(cancel->ClientToScreen(wxPoint(cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2)));
            sim.MouseClick();
        } else if (way == EscapeKey) {
            sim.Char(WXK_ESCAPE);
        } else if (way == CloseButton) {
            ASSERT_TRUE(testsupport::requestClose(w->GetHandle()));
        } else {
            sim.Char(WXK_TAB);
        }
        // Tab is the counterpart: the entry is left for another control of the same dialog, so the
        // prompt must come and the dialog must stay open until it is ended by hand.
        if (way == TabKey) {
            EXPECT_TRUE(pump(3000, [&] { return promptsShown(script) > 0; })) << "leaving the entry checks it";
            EXPECT_FALSE(dlg.IsEnded());
            dlg.EndDialog(IDCANCEL);
        } else {
            EXPECT_TRUE(pump(3000, [&] { return dlg.IsEnded(); })) << "the dialog did not end";
            // Gives a late check time to show its prompt before the prompts are counted.
            pump(100);
            EXPECT_EQ(dlg.GetResult(), IDCANCEL);
            EXPECT_EQ(promptsShown(script), 0u) << "a way out checked the entry";
        }
        dlg.DestroyWindow();
    }
}

// A press on Cancel released outside it is no click: the dialog stays, and
// the entry it left is checked once the focus goes on from Cancel.
TEST_F(UiTest, APressOnCancelThatIsNoClickChecksTheEntryLater)
{
    ValuesDlg dlg;
    dlg.m_checkOnLeave = true;
    platform::DialogScript script;
    wxUIActionSimulator sim;
    ASSERT_TRUE(typeBadCount(dlg, sim));
    wxWindow* cancel = dlg.GetDlgItem(IDCANCEL)->GetWx();
    sim.MouseMove(cancel->ClientToScreen(wxPoint(cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2)));
    sim.MouseDown();
    // The press alone moves the focus to Cancel; waiting for that makes sure the entry has been
    // left before the pointer moves away.
    pump(3000, [cancel] { return wxWindow::FindFocus() == cancel; });
    // A negative y lies above the button, so the release 40 pixels outside does not count as a
    // click.
    sim.MouseMove(cancel->ClientToScreen(wxPoint(cancel->GetClientSize().x / 2, -40)));
    pump(50);
    sim.MouseUp();
    pump(200);
    EXPECT_FALSE(dlg.IsEnded());
    EXPECT_EQ(promptsShown(script), 0u) << "checked while Cancel was pressed";
    EXPECT_EQ(wxWindow::FindFocus(), cancel);
    // Moving the focus on from Cancel brings the check that was held back while it could still
    // have become a click.
    dlg.GetDlgItem(kReal)->SetFocus();
    EXPECT_TRUE(pump(3000, [&] { return promptsShown(script) > 0; })) << "the entry left was never checked";
    EXPECT_FALSE(dlg.IsEnded());
    dlg.EndDialog(IDCANCEL);
    dlg.DestroyWindow();
}
