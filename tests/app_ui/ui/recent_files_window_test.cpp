// What one session of the program leaves to the next and says on its
// standard error: the File menu lists the files saved last, after Save As
// and again after the program is started anew, a listed file that has gone
// is taken off with a message; a session's windows print no GTK warning.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/codepage.h"
#include "platform/file_dialog.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/menu.h>

using apptest::AppUiTest;
using apptest::home;

namespace {

// The texts of the File menu's items, enabled ones marked with "+".
std::vector<std::string> fileMenu(CKApp& app)
{
    std::vector<std::string> out;
    auto* frame = dynamic_cast<wxFrame*>(app.m_pMainWnd->GetWx());
    if (frame == nullptr || frame->GetMenuBar() == nullptr)
        return out;
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    file->UpdateUI();
    for (wxMenuItem* item : file->GetMenuItems())
        if (!item->IsSeparator())
            out.push_back((item->IsEnabled() ? "+" : "-") + item->GetItemLabel().utf8_string());
    return out;
}

bool lists(const std::vector<std::string>& menu, const std::string& label)
{
    for (const std::string& item : menu)
        if (item == label)
            return true;
    return false;
}

CDocument* activeDocument(CKApp& app)
{
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
    return child != nullptr ? child->GetActiveDocument() : nullptr;
}

} // namespace

TEST_F(AppUiTest, RecentFilesAfterSaveAsAndAfterTheNextStart)
{
    const std::string saved = (home() / "kept drawing.dru").string();
    const std::string label = "+&1 " + saved;
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(lists(fileMenu(app), "-Recent File")) << "no file yet: the greyed place";
        CDocument* doc = activeDocument(app);
        ASSERT_NE(doc, nullptr);
        script.answer(platform::DialogKind::FileSave, [&](platform::DialogRequest&) {
            platform::DialogAnswer a;
            a.result = IDOK;
            a.paths.push_back(CString(platform::fromUtf8(saved).c_str()));
            return a;
        });
        mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_FILE_SAVE_AS), 0), 0);
        ASSERT_TRUE(apptest::fs::exists(saved));
        EXPECT_TRUE(lists(fileMenu(app), label));
        EXPECT_FALSE(lists(fileMenu(app), "-Recent File"));
        closeAndExit(app);
    }
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        const auto menu = fileMenu(app);
        ASSERT_TRUE(lists(menu, label)) << "the list outlives the program";
        // Clicking the entry opens the file.
        CDocument* first = activeDocument(app);
        mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_FILE_MRU_FILE1), 0), 0);
        CDocument* opened = activeDocument(app);
        ASSERT_NE(opened, nullptr);
        EXPECT_NE(opened, first);
        EXPECT_EQ(opened->GetPathName(), CString(platform::fromUtf8(saved).c_str()));
        app.CloseAllDocuments(FALSE);
        // The file gone: the click says so and the entry leaves the list.
        // No empty drawing window shows behind the message, and the main
        // window's title names no drawing.
        apptest::fs::remove(saved);
        const size_t before = script.shown().size();
        size_t pagesBehind = 99;
        std::string titleBehind;
        script.answer(platform::DialogKind::MessageBox, [&](platform::DialogRequest&) {
            pagesBehind = mainFrame(app)->GetClientNotebook()->GetPageCount();
            titleBehind = mainFrame(app)->GetWx()->GetLabel().utf8_string();
            return apptest::answered(IDOK);
        });
        mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_FILE_MRU_FILE1), 0), 0);
        EXPECT_EQ(pagesBehind, 0u);
        EXPECT_EQ(titleBehind, "Orvex");
        ASSERT_EQ(script.shown().size(), before + 1);
        EXPECT_EQ(script.shown().back().kind, platform::DialogKind::MessageBox);
        EXPECT_NE(script.shown().back().text.Find(CString(platform::fromUtf8(saved).c_str())), -1);
        EXPECT_FALSE(lists(fileMenu(app), label));
        EXPECT_TRUE(lists(fileMenu(app), "-Recent File"));
        closeAndExit(app);
    }
}

// A new drawing saved as the program ends is named in the Save As dialog:
// the program's filter and extension, the drawing's title proposed. A name
// typed without an extension is written with ".dru", and that path alone
// enters the recent files.
TEST_F(AppUiTest, SaveAtExitUsesTheSaveAsDialogAndListsTheFileWritten)
{
    const std::string typed = (home() / "typed name").string();
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        CDocument* doc = activeDocument(app);
        ASSERT_NE(doc, nullptr);
        doc->SetModifiedFlag(TRUE);
        const CString title = doc->GetTitle();
        platform::clearShownFileDialogs();
        script.answerButton(platform::DialogKind::MessageBox, IDYES);
        script.answerPath(platform::DialogKind::FileSave, CString(platform::fromUtf8(typed).c_str()));
        closeAndExit(app);
        const auto shown = script.shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].kind, platform::DialogKind::FileSave);
        EXPECT_NE(shown[1].filter.Find(L"(*.dru)|*.dru"), -1) << shown[1].filter.ToUtf8();
        EXPECT_EQ(shown[1].defaultExt, CString(L".dru"));
        const auto dialogs = platform::shownFileDialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_FALSE(dialogs[0].open);
        EXPECT_EQ(dialogs[0].fileName, title) << "the name Save As proposes";
    }
    EXPECT_TRUE(apptest::fs::exists(typed + ".dru"));
    EXPECT_FALSE(apptest::fs::exists(typed));
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        std::vector<std::string> recent;
        for (const std::string& item : fileMenu(app))
            if (item.rfind("+&", 0) == 0)
                recent.push_back(item);
        EXPECT_EQ(recent, std::vector<std::string>{"+&1 " + typed + ".dru"});
        closeAndExit(app);
    }
}

// The menu shows the newest files the list keeps, newest first; older ones
// drop off.
TEST_F(AppUiTest, RecentFileMenuShowsTheNewestKept)
{
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    for (int i = 1; i <= 11; ++i)
        app.AddToRecentFileList(CString(platform::fromUtf8((home() / ("f" + std::to_string(i) + ".dru")).string()).c_str()));
    std::vector<std::string> shown;
    for (const std::string& item : fileMenu(app))
        if (item.rfind("+&", 0) == 0)
            shown.push_back(item.substr(1, 2) + apptest::fs::path(item.substr(4)).filename().string());
    EXPECT_EQ(shown, (std::vector<std::string>{"&1f11.dru", "&2f10.dru", "&3f9.dru", "&4f8.dru", "&5f7.dru",
                                               "&6f6.dru", "&7f5.dru", "&8f4.dru", "&9f3.dru"}));
    EXPECT_EQ(app.GetRecentFileList()->GetCount(), 9);
    closeAndExit(app);
}

// A session with the main window, the Pan/Zoom bar following a selection,
// the Console bar, a layer dialog and the view's pop-up menus (the
// toolkit's own, opened by right clicks and answered with keys: Copy from
// the edit menu, Esc in the ordering menu) writes no GTK warning or
// critical message and fails no toolkit assertion.
TEST_F(AppUiTest, SessionWritesNoToolkitWarnings)
{
    apptest::StderrToFile captured((home() / "stderr.txt").string());
    {
        CKApp app;
        platform::DialogScript script;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = mainFrame(app);
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 900);
        pump(300);
        CDocument* doc = activeDocument(app);
        auto* kdoc = dynamic_cast<CKDoc*>(doc);
        ASSERT_NE(kdoc, nullptr);
        auto* path = new CKPath(CKRect(10, 10, 50, 40));
        kdoc->getRootCompound()->addChildElement(path);
        auto* wnd = dynamic_cast<CKViewWnd*>(mainFrame(app)->MDIGetActive()->GetActiveView());
        ASSERT_NE(wnd, nullptr);
        for (int i = 0; i < 3; ++i) {
            kdoc->addToSelection(path);
            wnd->getView()->updateAndRedraw();
            pump(30);
            kdoc->clearSelection();
            wnd->getView()->updateAndRedraw();
            pump(30);
        }
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(32813), 0), 0);
        pump(100);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(32813), 0), 0);
        frame->ShowControlBar(&frame->m_wndConsoleBar, FALSE, FALSE);
        pump(50);
        frame->ShowControlBar(&frame->m_wndConsoleBar, TRUE, FALSE);
        pump(50);

        // The pop-ups, on a right click in the middle of the view.
        wxWindow* panel = wnd->GetWx();
        wxUIActionSimulator sim;
        const wxPoint middle = panel->ClientToScreen(wxPoint(panel->GetClientSize().x / 2, panel->GetClientSize().y / 2));
        kdoc->addToSelection(path);
        apptest::ShownPopup edit, order;
        apptest::pickFromPopup(script, panel, 32994, edit);
        sim.MouseMove(middle);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(pump(5000, [&edit] { return edit.closed; })) << "no edit menu";
        EXPECT_EQ(edit.picked, 32994);
        CKView::clearClipboard();  // the copy is no other test's business
        wnd->getView()->setMode(CKView::MODE_ORDER);
        apptest::pickFromPopup(script, panel, 0, order);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(pump(5000, [&order] { return order.closed; })) << "no ordering menu";
        EXPECT_TRUE(order.opened);
        wnd->getView()->setMode(CKView::MODE_SELECT);
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        closeAndExit(app);
    }
    const std::string text = captured.restore();
    EXPECT_EQ(apptest::toolkitNoise(text), "") << text;
}
