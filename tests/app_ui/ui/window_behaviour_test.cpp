// The program's windows as an operator meets them: a modeless layer dialog
// closes every time it is opened, a long layer list scrolls to its last row,
// the attribute bar names the selection's kind, a question goes above the
// program's other windows, and F1 opens the shipped manual.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/layers/ui/ele_attribute_bar.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/index_color.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <dlfcn.h>

using apptest::SharedAppTest;

namespace {

// The view of the active document (a new one is made when there is none).
CKView* activeView(CKApp& app)
{
    CMainFrame* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
    if (child == nullptr) {
        app.OnFileNew();
        child = frame != nullptr ? frame->MDIGetActive() : nullptr;
    }
    auto* wnd = child != nullptr ? dynamic_cast<CKViewWnd*>(child->GetActiveView()) : nullptr;
    return wnd != nullptr ? wnd->getView() : nullptr;
}

// The program's top-level window of the class, or null.
template <class Window>
Window* topLevel()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<Window*>(platform::ui::windowOf(w)))
            return found;
    return nullptr;
}

void clickWx(wxWindow* root, int id)
{
    auto* button = dynamic_cast<wxButton*>(root->FindWindow(platform::ui::toWxId(static_cast<UINT>(id))));
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

void pressKey(wxWindow* w, int key, wxEventType type = wxEVT_KEY_DOWN)
{
    wxKeyEvent event(type);
    event.m_keyCode = key;
    event.SetEventObject(w);
    w->ProcessWindowEvent(event);
}

} // namespace

// Cut Setting opens and closes any number of times, by each of its ways out:
// OK, Cancel, Escape and the close box.
TEST_F(SharedAppTest, ModelessDialogClosesEveryTimeItIsOpened)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    CKView* view = activeView(app);
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = mainFrame(app);
    const char* ways[] = {"OK", "Cancel", "Escape", "close box", "OK", "Cancel"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_CUT_SETTING), 0), 0);
        pump(30);
        auto* dialog = topLevel<CKIndexColorDlg>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->GetWx()->IsShown());
        EXPECT_TRUE(view->m_bCutDlgShown);
        wxWindow* w = dialog->GetWx();
        if (std::string(way) == "OK")
            clickWx(w, IDOK);
        else if (std::string(way) == "Cancel")
            clickWx(w, IDCANCEL);
        else if (std::string(way) == "Escape")
            pressKey(w, WXK_ESCAPE, wxEVT_CHAR_HOOK);
        else
            w->Close();
        pump(30);
        EXPECT_FALSE(w->IsShown());
        EXPECT_FALSE(view->m_bCutDlgShown);
    }
}

// Cut Setting with a speed out of its range: a click on Cancel closes it at
// once, checking nothing (the speed is not kept).
TEST_F(SharedAppTest, CutSettingCancelWithAnOutOfRangeSpeedClosesAtOnce)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    CKView* view = activeView(app);
    ASSERT_NE(view, nullptr);
    view->getDocument()->getColorPalette()->findOrAddColor(RGB(255, 0, 0));
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_CUT_SETTING), 0), 0);
    pump(30);
    auto* dialog = topLevel<CKIndexColorDlg>();
    ASSERT_NE(dialog, nullptr);
    wxWindow* w = dialog->GetWx();
    ASSERT_TRUE(pump(3000, [w] { return w->IsShownOnScreen(); }));
    if (auto present = apptest::loadedFunction<void (*)(void*)>(RTLD_DEFAULT, "gtk_window_present"))
        present(w->GetHandle());
    auto* speed = dynamic_cast<wxTextCtrl*>(w->FindWindow(platform::ui::toWxId(1076)));
    wxWindow* cancel = w->FindWindow(platform::ui::toWxId(IDCANCEL));
    ASSERT_TRUE(speed != nullptr && cancel != nullptr);
    const wxString kept = speed->GetValue();
    wxUIActionSimulator sim;
    sim.MouseMove(speed->ClientToScreen(wxPoint(6, speed->GetClientSize().y / 2)));
    sim.MouseClick();
    ASSERT_TRUE(pump(3000, [speed] { return wxWindow::FindFocus() == speed; }));
    sim.Text("999999");
    ASSERT_TRUE(pump(3000, [speed] { return speed->GetValue().Contains("999999"); }));
    sim.MouseMove(cancel->ClientToScreen(wxPoint(cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2)));
    sim.MouseClick();
    EXPECT_TRUE(pump(3000, [w] { return !w->IsShown(); })) << "the first Cancel did not close Cut Setting";
    pump(100);
    for (const platform::DialogScript::Entry& e : script.shown())
        EXPECT_NE(e.kind, platform::DialogKind::MessageBox) << e.text.ToUtf8();
    EXPECT_FALSE(view->m_bCutDlgShown);
    // Opened again, it shows the speed as it was.
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_CUT_SETTING), 0), 0);
    pump(30);
    EXPECT_EQ(speed->GetValue(), kept);
    clickWx(w, IDCANCEL);
    pump(10);
}

// A document of 30 cut layers: the list shows fewer rows, End brings the
// last row into view and selects it, its speed is edited and applied; the
// wheel and a click reach the last row as well.
TEST_F(SharedAppTest, LayerListScrollsToItsLastRowWhichIsEdited)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    CKView* view = activeView(app);
    ASSERT_NE(view, nullptr);
    CKDoc* doc = view->getDocument();
    CKColorPalette* palette = doc->getColorPalette();
    for (int i = 0; palette->getCount() < 30; ++i)
        palette->findOrAddColor(RGB(i * 8, 255 - i * 8, 40));
    ASSERT_EQ(palette->getCount(), 30);
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_CUT_SETTING), 0), 0);
    pump(30);
    auto* dialog = topLevel<CKIndexColorDlg>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dynamic_cast<CKListCtrl*>(dialog->GetWx()->FindWindow(platform::ui::toWxId(1544)));
    ASSERT_NE(list, nullptr);
    const int visible = list->visibleRowCount();
    ASSERT_LT(visible, 30) << "the list is meant to be longer than its window";
    EXPECT_EQ(list->firstVisibleRow(), 0);

    list->SetFocus();
    pressKey(list, WXK_END);
    pump(10);
    EXPECT_EQ(list->firstVisibleRow(), 30 - visible);
    EXPECT_EQ(dialog->model().getSel(1544), 29);
    // The last row's speed, typed and applied.
    auto* speed = dynamic_cast<wxTextCtrl*>(dialog->GetWx()->FindWindow(platform::ui::toWxId(1076)));
    ASSERT_NE(speed, nullptr);
    speed->SetValue("1234");
    pump(10);
    clickWx(dialog->GetWx(), 1543);
    pump(10);
    EXPECT_NEAR(palette->getIndexColor(29)->m_CutSetting.m_dCuttingSpeedS, 1234 / 60.0, 1e-9);
    EXPECT_NE(palette->getIndexColor(0)->m_CutSetting.m_dCuttingSpeedS, 1234 / 60.0);

    // Home, then the wheel down to the end and a click on the last row.
    pressKey(list, WXK_HOME);
    EXPECT_EQ(list->firstVisibleRow(), 0);
    EXPECT_EQ(dialog->model().getSel(1544), 0);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120 * 20;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    list->ProcessWindowEvent(wheel);
    EXPECT_EQ(list->firstVisibleRow(), 30 - visible);
    const RECT last = list->cellRect(29, 4);
    ASSERT_GT(last.bottom, last.top);
    EXPECT_LE(last.bottom, list->GetClientSize().y);
    list->click((last.left + last.right) / 2, (last.top + last.bottom) / 2);
    EXPECT_EQ(dialog->model().getSel(1544), 29);
    EXPECT_EQ(speed->GetValue(), "1234");
    // Page Up moves a page less one row; the selected row stays in view.
    pressKey(list, WXK_PAGEUP);
    EXPECT_EQ(dialog->model().getSel(1544), 29 - (visible - 1));
    EXPECT_LE(list->firstVisibleRow(), 29 - (visible - 1));
    clickWx(dialog->GetWx(), IDCANCEL);
    pump(10);
}

// The attribute bar's "Type" shows the kind of the selection. With nothing
// selected it shows no position or size: not after the selection was
// deleted with the Delete key, nor for another document's window.
TEST_F(SharedAppTest, AttributeBarShowsTheSelectionsKindAndNoPlacementWithoutOne)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    CKView* view = activeView(app);
    ASSERT_NE(view, nullptr);
    CKDoc* doc = view->getDocument();
    CMainFrame* frame = mainFrame(app);
    wxWindow* bar = frame->m_wndAttributeBar.GetWx();
    auto* type = dynamic_cast<wxStaticText*>(bar->FindWindow(platform::ui::toWxId(1777)));
    ASSERT_NE(type, nullptr);
    auto shown = [bar](int id) {
        auto* edit = dynamic_cast<wxTextCtrl*>(bar->FindWindow(platform::ui::toWxId(static_cast<UINT>(id))));
        return edit != nullptr ? edit->GetValue().utf8_string() : std::string("(no edit)");
    };
    const int placement[] = {1027, 1028, 1029, 1030, 1031, 1032};
    auto* path = new CKPath(CKRect(10, 10, 50, 40));
    auto* other = new CKPath(CKRect(60, 10, 90, 40));
    auto* group = new CKCompound();
    group->addChildElement(new CKPath(CKRect(100, 100, 120, 120)));
    group->addChildElement(new CKPath(CKRect(130, 100, 150, 120)));
    for (CKElement* e : {static_cast<CKElement*>(path), static_cast<CKElement*>(other), static_cast<CKElement*>(group)})
        doc->getRootCompound()->addChildElement(e);
    doc->getRootCompound()->syncParent(nullptr);
    struct Case {
        std::vector<CKElement*> selected;
        const char* shown;
        const char* x;
    };
    const Case cases[] = {
        {{path}, "Vector", "10"}, {{group}, "Compound", "100"}, {{path, other}, "Multinomial", "10"}, {{}, "", ""},
    };
    for (const Case& c : cases) {
        doc->clearSelection();
        for (CKElement* e : c.selected)
            doc->addToSelection(e);
        view->updateAndRedraw();
        pump(10);
        EXPECT_EQ(type->GetLabel().utf8_string(), c.shown);
        EXPECT_EQ(shown(1027), c.x) << c.shown;
    }
    // Deleted with the Delete key in the drawing's window.
    doc->addToSelection(other);
    view->updateAndRedraw();
    pump(10);
    EXPECT_EQ(shown(1027), "60");
    const int before = doc->getRootCompound()->getChildElementList()->GetCount();
    wxWindow* drawing = dynamic_cast<CKViewWnd*>(frame->MDIGetActive()->GetActiveView())->GetWx();
    if (auto present = apptest::loadedFunction<void (*)(void*)>(RTLD_DEFAULT, "gtk_window_present"))
        present(frame->GetWx()->GetHandle());
    drawing->SetFocus();
    pump(3000, [drawing] { return wxWindow::FindFocus() == drawing; });
    wxUIActionSimulator().Char(WXK_DELETE);
    ASSERT_TRUE(pump(3000, [&] { return doc->getRootCompound()->getChildElementList()->GetCount() < before; }))
        << "the Delete key deleted nothing";
    pump(30);
    for (int id : placement)
        EXPECT_EQ(shown(id), "") << id;
    // A selection in this document, then another document's window.
    doc->addToSelection(path);
    view->updateAndRedraw();
    pump(10);
    EXPECT_EQ(shown(1027), "10");
    app.OnFileNew();
    pump(100);
    ASSERT_NE(activeView(app), view);
    for (int id : placement)
        EXPECT_EQ(shown(id), "") << id;
    EXPECT_TRUE(script.shown().empty());
}

// The window a question goes above: a running modal dialog, else the
// window with the focus (a modeless dialog being worked in), else the main
// window.
TEST_F(SharedAppTest, QuestionsGoAboveTheWindowInUse)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    ASSERT_NE(activeView(app), nullptr);
    CMainFrame* frame = mainFrame(app);
    frame->SetFocus();
    pump(10);
    EXPECT_EQ(platform::ui::topWindowOfProgram(), frame->GetWx());
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_CUT_SETTING), 0), 0);
    pump(30);
    auto* dialog = topLevel<CKIndexColorDlg>();
    ASSERT_NE(dialog, nullptr);
    dialog->GetWx()->FindWindow(platform::ui::toWxId(IDOK))->SetFocus();
    pump(10);
    if (wxWindow::FindFocus() != nullptr) {
        EXPECT_EQ(platform::ui::topWindowOfProgram(), dialog->GetWx());
    }
    // A modal dialog running above it takes the questions.
    wxWindow* during = nullptr;
    wxDialog modal(frame->GetWx(), wxID_ANY, "modal");
    modal.CallAfter([&] {
        during = platform::ui::topWindowOfProgram();
        modal.EndModal(wxID_OK);
    });
    modal.ShowModal();
    EXPECT_EQ(during, &modal);
    clickWx(dialog->GetWx(), IDCANCEL);
    pump(10);
}

// F1 hands the shipped HTML manual to the desktop's viewer (here a stand-in
// on PATH that writes down what it was given); a manual that is not there is
// reported.
TEST_F(SharedAppTest, UsersManualOpensTheShippedManualInTheViewer)
{
    CKApp& app = apptest::SharedApp::get();
    platform::DialogScript script;
    const apptest::fs::path bin = apptest::home() / "viewer-bin";
    const apptest::fs::path record = apptest::home() / "viewer-was-given.txt";
    apptest::fs::create_directories(bin);
    apptest::fs::remove(record);
    {
        std::ofstream viewer(bin / "xdg-open");
        viewer << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << ".part'\nmv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    apptest::fs::permissions(bin / "xdg-open", apptest::fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "";
    setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const size_t before = script.shown().size();
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP_MANUAL), 0), 0);
    pump(5000, [&] { return apptest::fs::exists(record); });
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(script.shown().size(), before) << "no message: the manual is there";
    ASSERT_TRUE(apptest::fs::exists(record)) << "the viewer was not started";
    std::ifstream given(record);
    const std::string opened((std::istreambuf_iterator<char>(given)), std::istreambuf_iterator<char>());
    EXPECT_EQ(apptest::fs::path(opened).filename(), "OrvexUserManual.html");
    EXPECT_EQ(apptest::fs::path(opened).parent_path().filename(), "Manual");
    EXPECT_TRUE(apptest::fs::is_regular_file(opened)) << opened;

    // A manual that is not there: the box says which file.
    const CString shipped = app.m_pszHelpFilePath;
    app.m_pszHelpFilePath = shipped + L".missing";
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP_MANUAL), 0), 0);
    app.m_pszHelpFilePath = shipped;
    ASSERT_EQ(script.shown().size(), before + 1);
    EXPECT_NE(script.shown().back().text.Find(L"OrvexUserManual.html.missing"), -1);
    EXPECT_EQ(script.shown().back().text.Find(L'\\'), -1) << "the path as this system writes it";
}

namespace {

// The titles of the toolkit's windows on the screen now, the desktop's own
// dialogs (message boxes, file choosers) included, which wx keeps no list
// of. GTK's functions are looked up in the library wx has loaded.
std::vector<std::string> shownGtkTitles()
{
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    auto toplevels = apptest::loadedFunction<List* (*)()>(RTLD_DEFAULT, "gtk_window_list_toplevels");
    auto title = apptest::loadedFunction<const char* (*)(void*)>(RTLD_DEFAULT, "gtk_window_get_title");
    auto visible = apptest::loadedFunction<int (*)(void*)>(RTLD_DEFAULT, "gtk_widget_get_visible");
    auto free = apptest::loadedFunction<void (*)(List*)>(RTLD_DEFAULT, "g_list_free");
    std::vector<std::string> out;
    if (toplevels == nullptr || title == nullptr || visible == nullptr || free == nullptr)
        return out;
    List* all = toplevels();
    for (List* at = all; at != nullptr; at = at->next)
        if (visible(at->data) != 0) {
            const char* text = title(at->data);
            out.emplace_back(text != nullptr ? text : "");
        }
    free(all);
    return out;
}

} // namespace

// The program's real dialogs, given no title: a message box carries the
// program's name, a save dialog "Save As", an open dialog "Open". Each is
// closed with Esc.
TEST_F(SharedAppTest, DialogsWithoutATitleShowTheProgramsOrTheirTask)
{
    apptest::SharedApp::get();
    platform::DialogHook previous = platform::setDialogHook({});
    platform::ui::installRealDialogs();
    struct Case {
        std::function<void()> show;
        const char* title;
    };
    const Case cases[] = {
        {[] { AfxMessageBox(L"A message without a caption.", MB_OK); }, "Orvex"},
        {[] { MessageBox(nullptr, L"A message with an empty caption.", L"", MB_OK); }, "Orvex"},
        {[] { CFileDialog(FALSE, L".dru", L"name.dru", 0, L"Drawing (*.dru)|*.dru||").DoModal(); }, "Save As"},
        {[] { CFileDialog(TRUE, L".dru", nullptr, 0, L"Drawing (*.dru)|*.dru||").DoModal(); }, "Open"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> before = shownGtkTitles(), during;
        wxTimer timer;
        int polls = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const std::vector<std::string> now = shownGtkTitles();
            if (now.size() <= before.size() && ++polls < 300)
                return;
            timer.Stop();
            during = now;
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
        timer.Start(30);
        c.show();
        timer.Stop();
        EXPECT_NE(std::find(during.begin(), during.end(), c.title), during.end()) << c.title;
    }
    platform::setDialogHook(std::move(previous));
}
