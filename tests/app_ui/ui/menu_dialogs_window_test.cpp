// Every dialog the program opens from its menus, shown as the windowed
// program shows it: each command of the menu bar and of the view's Debug menu
// is picked once on a drawing with a selection, each dialog it opens is shown
// on the screen, laid out and painted, then closed by its close button; none
// may write a toolkit warning, critical message or failed assertion, and none
// may be one the window answers without showing it. The dialogs the view asks
// the window for by id are each shown; Debug > Change Settings opens the
// tuning dialog from the real pop-up, and Machine > System Log is offered
// with an RD controller and asks for its password.
#include "menu_walk.h"

#include "orvex/editing/input_dialogs.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/machine/ui/run_windows.h"
#include "orvex/view/ui/setting_dlg.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/ui/view_wnd_job_hooks.h"
#include "orvex/view/view_job_hooks.h"
#include "platform/codepage.h"

#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using apptest::home;
using menuwalk::DialogWalker;
using menuwalk::gtkWindowActive;
using menuwalk::requestClose;
using menuwalk::toolkitFunction;
using menuwalk::visibleGtkWindows;

class MenuDialogsTest : public menuwalk::MenuWalkTest {};

// Each command of the menu bar and of the Debug pop-up, on the drawing as
// three kinds of work meet it: the squares selected with the default ARM
// machine current, then with a light-guide-plate RD machine (each enabled
// command picked once in each), and a picture selected alone (the commands
// it enables that were not picked yet). The windows they open are shown
// without a toolkit warning and none is answered unseen.
TEST_F(MenuDialogsTest, EveryDialogTheMenusOpenShowsWithoutToolkitWarnings)
{
    apptest::ModelWindowsShown nestedWindows;
    DialogWalker walker;
    const std::string noise = walkEveryCommand(walker);

    EXPECT_EQ(noise, "");
    std::string unseen, shown;
    for (const std::string& u : walker.unseen)
        unseen += u + "\n";
    for (const std::string& w : walker.shown)
        shown += w + "\n";
    EXPECT_EQ(unseen, "");
    // Among them the dialogs the walk is known to reach: Batch Replicate,
    // the tuning dialog, Grid Setting, the RD system test and the password
    // of the RD System Log.
    for (UINT id : {IDD_BATCH_REPLICATE, IDD_TUNING, IDD_GRID, IDD_SYSTEM_TEST, IDD_INPUT_STRING})
        EXPECT_NE(std::find(walker.shownIds.begin(), walker.shownIds.end(), id), walker.shownIds.end())
            << "dialog " << id << " was not shown; shown:\n" << shown;
    std::printf("The windows the menus opened:\n%s", shown.c_str());
}

// Every dialog the view asks the window's hooks for by id (the run dialog,
// the controller's log, the speed curves, the RD system test, the hidden
// tuning dialog) is a window the program shows.
TEST_F(MenuDialogsTest, EveryDialogTheViewAsksForByIdIsShown)
{
    apptest::ModelWindowsShown nestedWindows;
    CKSetting* setting = m_app->getSetting();
    const int arm = setting->getCurrentDeviceIndex();
    const int rd = setting->addDevice(new CKDevice(53220000, CString(L"by-id RD")));
    CKViewWndJobHooks hooks(m_wnd);
    {
        DialogWalker walker;
        for (UINT id : VIEW_DIALOG_IDS) {
            walker.command = "dialog " + std::to_string(id);
            setting->setCurrentDevice(id == IDD_SYSTEM_TEST ? rd : arm);
            hooks.runDialog(id, m_doc, setting->getCurrentDevice());
        }
        EXPECT_EQ(walker.shownIds, std::vector<UINT>(std::begin(VIEW_DIALOG_IDS), std::end(VIEW_DIALOG_IDS)));
        for (const std::string& u : walker.unseen)
            ADD_FAILURE() << "answered unseen: " << u;
    }
    // The download of an RD job asks for the job's name in its window.
    setting->setCurrentDevice(rd);
    setting->m_iModifyName = 1;
    {
        DialogWalker walker;
        walker.command = "RD download";
        // A square inside the machine's work area, in place of the drawing.
        auto* all = new CKObList;
        for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;)
            all->AddTail(children()->GetNext(pos));
        m_doc->executeOperation(new CKOpDeleteElements(m_doc, m_view, all));
        auto* square = new CKObList;
        square->AddTail(new CKPath(CKRect(10, 10, 60, 60)));
        m_doc->executeOperation(new CKOpAddElements(m_doc, m_view, m_doc->getRootCompound(), nullptr, square));
        m_view->onDownload();
        EXPECT_NE(std::find(walker.shownIds.begin(), walker.shownIds.end(), IDD_INPUT_STRING), walker.shownIds.end())
            << "the job's name was not asked in a window; boxes: " << ::testing::PrintToString(walker.boxes);
        for (const std::string& u : walker.unseen)
            ADD_FAILURE() << "answered unseen: " << u;
    }
    setting->setCurrentDevice(arm);
}

namespace {

// Answers the next pop-up menu with the toolkit's own menu, driven by real
// keys once it is open: Home, Down to the sub-menu of this label, Right into
// it, Down to the item of the command, Return. What the menu showed goes to
// `seen`; a menu without the item is closed with Esc.
void pickFromSubMenu(platform::DialogScript& script, wxWindow* invoker, const std::string& subMenu, int command,
                     apptest::ShownPopup& seen)
{
    script.answer(platform::DialogKind::PopupMenu, [invoker, subMenu, command, &seen](platform::DialogRequest& r) {
        seen = apptest::ShownPopup{};
        auto onOpen = [subMenu, command, &seen](wxMenuEvent& e) {
            e.Skip();
            wxMenu* menu = e.GetMenu();
            if (seen.opened || menu == nullptr || !e.IsPopup())
                return;
            seen.opened = true;
            int top = -1, inner = -1;
            int stop = -1;
            for (wxMenuItem* item : menu->GetMenuItems()) {
                if (item->IsSeparator() || !item->IsEnabled())
                    continue;
                ++stop;
                if (!item->IsSubMenu() || item->GetItemLabelText().utf8_string() != subMenu)
                    continue;
                top = stop;
                int at = -1;
                for (wxMenuItem* in : item->GetSubMenu()->GetMenuItems()) {
                    if (in->IsSeparator() || !in->IsEnabled())
                        continue;
                    ++at;
                    if (static_cast<int>(platform::ui::fromWxId(in->GetId())) == command)
                        inner = at;
                }
            }
            wxTheApp->CallAfter([top, inner] {
                wxUIActionSimulator keys;
                if (top < 0 || inner < 0) {
                    keys.Char(WXK_ESCAPE);
                    return;
                }
                keys.Char(WXK_HOME);
                for (int i = 0; i < top; ++i)
                    keys.Char(WXK_DOWN);
                keys.Char(WXK_RIGHT);
                platform::ui::pumpEvents(200);
                for (int i = 0; i < inner; ++i)
                    keys.Char(WXK_DOWN);
                keys.Char(WXK_RETURN);
            });
        };
        invoker->Bind(wxEVT_MENU_OPEN, onOpen);
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
        guard.StartOnce(20000);
        const int picked = r.runReal ? r.runReal() : 0;
        guard.Stop();
        invoker->Unbind(wxEVT_MENU_OPEN, onOpen);
        seen.picked = picked;
        seen.closed = true;
        return apptest::answered(picked);
    });
}

} // namespace

// The Debug menu of the debug mode, opened by a real right click: Debug >
// Change Settings shows the tuning dialog, opened on "Low Accel", whose value
// reaches the settings once the operator leaves the edit; "Close" closes it.
TEST_F(MenuDialogsTest, DebugChangeSettingsOpensTheTuningDialog)
{
    CKSetting* setting = m_app->getSetting();
    setting->m_bDebug = true;
    const double lowAccel = setting->m_dLowAcceleration;
    m_doc->clearSelection();
    apptest::ShownPopup popup;
    pickFromSubMenu(*m_script, m_wnd->GetWx(), "Debug", ID_DEBUG_CHANGE_SETTINGS, popup);
    bool tuning = false;
    m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        tuning = dynamic_cast<CKSettingDlg*>(r.dialog) != nullptr;
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            wxWindow* close = d->GetWx()->FindWindow(platform::ui::toWxId(IDOK));
            ASSERT_NE(close, nullptr);
            m_sim.Char('a', wxMOD_CONTROL);
            m_sim.Text("77");
            m_sim.Char(WXK_TAB);
            EXPECT_TRUE(pump(3000, [setting] { return setting->m_dLowAcceleration == 77.0; }))
                << "leaving Low Accel did not reach the settings";
            m_sim.MouseMove(close->ClientToScreen(wxPoint(close->GetClientSize().x / 2, close->GetClientSize().y / 2)));
            pump(30);
            m_sim.MouseClick();
        }, 0);
    });
    wxWindow* panel = m_wnd->GetWx();
    m_sim.MouseMove(panel->ClientToScreen(wxPoint(panel->GetClientSize().x / 2, panel->GetClientSize().y * 3 / 4)));
    pump(30);
    m_sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(pump(10000, [this] { return m_script->pending() == 0; })) << "the tuning dialog did not open";
    pump(100);
    EXPECT_TRUE(popup.opened);
    EXPECT_EQ(popup.picked, static_cast<int>(ID_DEBUG_CHANGE_SETTINGS));
    EXPECT_TRUE(tuning) << "Change Settings opened another window";
    EXPECT_EQ(setting->m_dLowAcceleration, 77.0);
    setting->m_dLowAcceleration = lowAccel;
    setting->m_bDebug = false;
}

// With an RD controller current, Machine > System Log is offered with a
// drawing open and asks for the password in its window; the right password
// and a folder export the support files. In a fresh program folder (no
// exchange with a controller yet, so no communication log) the other parts
// are written all the same and the box names the one missing.
TEST_F(MenuDialogsTest, SystemLogOfAnRdMachineAsksForThePasswordAndExports)
{
    CKSetting* setting = m_app->getSetting();
    const int arm = setting->getCurrentDeviceIndex();
    setting->setCurrentDevice(setting->addDevice(new CKDevice(53220000, CString(L"log RD"))));
    CMainFrame* frame = mainFrame(*m_app);
    frame->UpdateMenusAndBars();
    wxMenuItem* item = frame->GetMenu()->GetWxBar()->FindItem(platform::ui::toWxId(ID_SYSTEM_LOG));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsEnabled()) << "System Log is grayed with an RD controller";

    apptest::ModelWindowsShown nestedWindows;
    struct Case {
        const char* folder;
        bool logThere;
        const wchar_t* box;
    };
    const Case cases[] = {
        {"fresh", false,
         L"Saved, except:\nthe communication log \"log.tmp\": there is none yet (no exchange with a controller so "
         L"far)"},
        {"support", true, L"Save Success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::filesystem::remove(home() / "log.tmp");
        if (c.logThere)
            std::ofstream(home() / "log.tmp") << "link log\n";
        const std::filesystem::path folder = home() / c.folder;
        std::filesystem::create_directories(folder);
        m_script->answer(platform::DialogKind::Modal,
                         [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
        m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(r, [&](CDialog* d) {
                wxWindow* edit = d->GetWx()->FindWindow(platform::ui::toWxId(1087));
                ASSERT_NE(edit, nullptr);
                m_sim.MouseMove(edit->ClientToScreen(wxPoint(8, edit->GetClientSize().y / 2)));
                m_sim.MouseClick();
                pump(3000, [edit] { return wxWindow::FindFocus() == edit; });
                m_sim.Text("qv7153");
                pump(100);
                m_sim.Char(WXK_RETURN);
            }, 0);
        });
        m_script->answerPath(platform::DialogKind::Folder, CString(platform::fromUtf8(folder.string()).c_str()));
        m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
        wxCommandEvent event(wxEVT_MENU, platform::ui::toWxId(ID_SYSTEM_LOG));
        event.SetEventObject(frame->GetWx());
        frame->GetWx()->ProcessWindowEvent(event);
        EXPECT_EQ(m_script->pending(), 0u);
        ASSERT_FALSE(m_script->shown().empty());
        EXPECT_EQ(m_script->shown().back().text, CString(c.box));
        // Every part there is, written.
        const std::filesystem::path log = folder / "log";
        EXPECT_TRUE(std::filesystem::is_directory(log / "ini"));
        EXPECT_EQ(std::filesystem::exists(log / "log.tmp"), c.logThere);
        EXPECT_GT(std::filesystem::file_size(log / "hardInfo.tmp"), 0u);
        bool documentCopy = false;
        for (const auto& entry : std::filesystem::directory_iterator(log))
            documentCopy = documentCopy || entry.path().filename().string().ends_with(".dru");
        EXPECT_TRUE(documentCopy);
    }
    setting->setCurrentDevice(arm);
}

namespace {

// Closes the next window of the toolkit (a message box) once it is up, as
// the operator closes it: Esc or Return once it has the keyboard, or the
// close button of its frame.
class BoxCloser {
public:
    enum How { EscapeKey, ReturnKey, CloseButton };
    explicit BoxCloser(How how) : m_before(visibleGtkWindows())
    {
        m_timer.Bind(wxEVT_TIMER, [this, how](wxTimerEvent&) {
            void* box = nullptr;
            for (void* w : visibleGtkWindows())
                if (m_before.count(w) == 0)
                    box = w;
            if (box == nullptr)
                return;
            if (how != CloseButton && !gtkWindowActive(box)) {
                // A window manager gives a new window the keyboard; without
                // one the box is handed it as the manager would.
                if (auto present = toolkitFunction<void (*)(void*)>("gtk_window_present"))
                    present(box);
                return;
            }
            m_timer.Stop();
            done = true;
            if (how == CloseButton)
                requestClose(box);
            else
                wxUIActionSimulator().Char(how == EscapeKey ? WXK_ESCAPE : WXK_RETURN);
        });
        m_timer.Start(20);
    }
    bool done = false;

private:
    std::set<void*> m_before;
    wxTimer m_timer;
};

} // namespace

// The program's questions shown as the real message boxes the program shows:
// Esc or the close button answers No. The drawing saved under a foreign
// name is not written as ".dru"; Additional Control's "RGD" loads nothing
// (Return, which answers the default Yes, does load).
TEST_F(MenuDialogsTest, EscOrTheCloseButtonOnAQuestionAnswersNo)
{
    apptest::ModelWindowsShown nestedWindows;
    const platform::DialogHook script = platform::setDialogHook({});
    platform::ui::installRealDialogs();

    for (BoxCloser::How how : {BoxCloser::EscapeKey, BoxCloser::CloseButton}) {
        platform::clearShownMessageBoxes();
        BoxCloser closer(how);
        EXPECT_FALSE(m_doc->OnSaveDocument(platform::fromUtf8((home() / "drawing.dxf").string()).c_str()));
        EXPECT_TRUE(closer.done);
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        EXPECT_EQ(platform::shownMessageBoxes()[0].answer, IDNO);
        EXPECT_FALSE(std::filesystem::exists(home() / "drawing.dxf.dru")) << "closing the question saved the drawing";
    }

    CKSetting* setting = m_app->getSetting();
    auto operations = [setting] { return setting->getPreOps().GetCount() + setting->getNextOps().GetCount(); };
    const auto before = operations();
    std::vector<std::pair<int, size_t>> answers;  // the answer and the operations after it
    CKExtendSettingWnd window(nullptr, setting);
    const BoxCloser::How hows[] = {BoxCloser::EscapeKey, BoxCloser::CloseButton, BoxCloser::ReturnKey};
    size_t step = 0;
    int ticks = 0;
    std::unique_ptr<BoxCloser> closer;
    platform::clearShownMessageBoxes();
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxWindow* w = window.GetWx();
        if (w == nullptr || !w->IsShownOnScreen())
            return;
        if (++ticks > 1500) {
            // A click that brought no question up fails the test; the
            // window is closed so that the test goes on.
            ADD_FAILURE() << "no question came up after the click " << step;
            driver.Stop();
            window.ClickButton(IDOK);
            return;
        }
        // The question asked by the last click answered (its answer is
        // recorded once its box is closed and the click's work done).
        if (closer != nullptr) {
            if (platform::shownMessageBoxes().size() < step)
                return;
            answers.emplace_back(platform::shownMessageBoxes().back().answer, operations());
            closer.reset();
        }
        if (step == std::size(hows)) {
            driver.Stop();
            window.ClickButton(IDOK);
            return;
        }
        closer = std::make_unique<BoxCloser>(hows[step++]);
        ticks = 0;
        wxWindow* rgd = w->FindWindow(platform::ui::toWxId(CKExtendSettingDlg::ID_LOAD_RGD));
        ASSERT_NE(rgd, nullptr);
        wxUIActionSimulator sim;
        sim.MouseMove(rgd->ClientToScreen(wxPoint(rgd->GetClientSize().x / 2, rgd->GetClientSize().y / 2)));
        platform::ui::pumpEvents(30);
        sim.MouseClick();
    });
    driver.Start(200);
    window.DoModal();
    driver.Stop();
    platform::setDialogHook(script);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], std::make_pair(IDNO, static_cast<size_t>(before))) << "Esc loaded the operations";
    EXPECT_EQ(answers[1], std::make_pair(IDNO, static_cast<size_t>(before))) << "the close button loaded them";
    EXPECT_EQ(answers[2].first, IDYES);
    EXPECT_GT(answers[2].second, static_cast<size_t>(before)) << "Return (Yes) loaded nothing";
    setting->getPreOps().DeleteAll();
    setting->getNextOps().DeleteAll();
}
