// Every dialog the program opens from its menus, shown as the windowed
// program shows it: each command of the menu bar and of the view's Debug menu
// is picked once on a drawing with a selection, each dialog it opens is shown
// on the screen, laid out and painted, then closed by its close button; none
// may write a toolkit warning, critical message or failed assertion, and none
// may be one the window answers without showing it. The dialogs the view asks
// the window for by id are each shown; Debug > Change Settings opens the
// tuning dialog from the real pop-up, and Machine > System Log is offered
// with an RD controller and asks for its password.
#include "app_ui_test_support.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/machine/ui/run_windows.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/main_menu.h"
#include "orvex/view/ui/setting_dlg.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/ui/view_wnd_job_hooks.h"
#include "orvex/view/view.h"
#include "orvex/view/view_job_hooks.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "support/toolkit_windows.h"

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using apptest::home;

namespace {

using testsupport::toolkitFunction;

// The toolkit's visible top-level windows (the program's dialogs and the
// desktop's pickers alike), through the GTK library the window layer loaded.
std::set<void*> visibleGtkWindows()
{
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    auto toplevels = toolkitFunction<List* (*)()>("gtk_window_list_toplevels");
    auto visible = toolkitFunction<int (*)(void*)>("gtk_widget_get_visible");
    auto mapped = toolkitFunction<int (*)(void*)>("gtk_widget_get_mapped");
    auto freeList = toolkitFunction<void (*)(List*)>("g_list_free");
    std::set<void*> out;
    if (toplevels == nullptr || visible == nullptr || mapped == nullptr || freeList == nullptr)
        return out;
    List* all = toplevels();
    for (List* at = all; at != nullptr; at = at->next)
        if (visible(at->data) != 0 && mapped(at->data) != 0)
            out.insert(at->data);
    freeList(all);
    return out;
}

// Whether the toolkit's window has the keyboard.
bool gtkWindowActive(void* gtkWindow)
{
    auto active = toolkitFunction<int (*)(void*)>("gtk_window_is_active");
    return active != nullptr && active(gtkWindow) != 0;
}

using testsupport::requestClose;

// Answers the program's dialogs one by one as the windowed program does,
// except that every window is closed again: a dialog model runs its window
// (whose own request follows); a window is shown on the screen, given time
// to lay itself out and paint, and then closed as its close button closes
// it (ended, should the close not end it); a message box is closed (No,
// Cancel); the desktop's own pickers are cancelled; a pop-up menu picks
// nothing. A dialog or menu the window would answer without showing
// anything is recorded as unseen.
class DialogWalker {
public:
    DialogWalker() : m_previous(platform::setDialogHook([this](platform::DialogRequest& r) { return answer(r); })) {}
    ~DialogWalker() { platform::setDialogHook(std::move(m_previous)); }
    DialogWalker(const DialogWalker&) = delete;
    DialogWalker& operator=(const DialogWalker&) = delete;

    // The command being walked (named in what is recorded).
    std::string command;
    // "<command>: <dialog id>" of each window shown, and of each request
    // answered unseen.
    std::vector<std::string> shown, unseen;
    // The texts of the message boxes answered, and the answer (closed
    // without a button unless set).
    std::vector<std::string> boxes;
    int boxAnswer = IDCANCEL;
    std::vector<UINT> shownIds;

private:
    platform::DialogAnswer answer(platform::DialogRequest& r)
    {
        switch (r.kind) {
        case platform::DialogKind::MessageBox:
            boxes.push_back(r.text.ToUtf8());
            return apptest::answered(boxAnswer);
        case platform::DialogKind::Modal:
            if (!r.runReal) {
                unseen.push_back(command + ": dialog " + std::to_string(r.resourceId));
                return apptest::answered(IDCANCEL);
            }
            // A dialog model: its window asks next.
            if (r.dialog == nullptr)
                return apptest::answered(r.runReal());
            shown.push_back(command + ": dialog " + std::to_string(r.resourceId));
            shownIds.push_back(r.resourceId);
            return apptest::answered(showAndClose(r));
        case platform::DialogKind::FileOpen:
        case platform::DialogKind::FileSave:
            // The program's own open dialog (with its preview) is a window
            // of the program; the desktop's picker is not.
            if (!r.runReal)
                return apptest::answered(IDCANCEL);
            shown.push_back(command + ": file dialog");
            return apptest::answered(showAndClose(r));
        case platform::DialogKind::PopupMenu:
            if (!r.runReal)
                unseen.push_back(command + ": pop-up menu " + std::to_string(r.resourceId));
            return apptest::answered(0);
        default: return apptest::answered(IDCANCEL);
        }
    }

    int showAndClose(platform::DialogRequest& r)
    {
        const std::set<void*> before = visibleGtkWindows();
        void* window = nullptr;
        int ticks = 0, shownAt = -1;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ++ticks;
            if (window == nullptr) {
                for (void* w : visibleGtkWindows())
                    if (before.count(w) == 0)
                        window = w;
                if (window != nullptr) {
                    shownAt = ticks;
                } else if (ticks > 1000) {
                    ADD_FAILURE() << command << ": the window did not come up";
                    timer.Stop();
                    if (wxDialog* modal = newestModal())
                        modal->EndModal(wxID_CANCEL);
                }
                return;
            }
            // Laid out and painted a few rounds of the loop later, then
            // closed; a window busy with its controller (the run dialog
            // reading the machine's state) refuses to close until it is
            // done, so the close is asked again a while.
            if (ticks >= shownAt + 15 && (ticks - shownAt) % 25 == 15 && visibleGtkWindows().count(window) != 0)
                requestClose(window);
            if (ticks == shownAt + 3000) {
                ADD_FAILURE() << command << ": the window did not close on its close button";
                timer.Stop();
                if (wxDialog* modal = newestModal())
                    modal->EndModal(wxID_CANCEL);
            }
        });
        timer.Start(20);
        const int result = r.runReal();
        timer.Stop();
        return result;
    }

    static wxDialog* newestModal()
    {
        for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
            if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog != nullptr && dialog->IsModal())
                return dialog;
        return nullptr;
    }

    platform::DialogHook m_previous;
};

// The shown top-level windows of the program.
std::set<wxWindow*> shownWindows()
{
    std::set<wxWindow*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown())
            out.insert(w);
    return out;
}

// Every command of a menu (sub-menus walked), in menu order.
void commandsOf(wxMenu* menu, std::vector<UINT>& out)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            commandsOf(item->GetSubMenu(), out);
        else if (!item->IsSeparator())
            out.push_back(platform::ui::fromWxId(item->GetId()));
    }
}

// The Debug pop-up's commands (menu 168).
void commandsOf(const platform::MenuTemplate& menu, std::vector<UINT>& out)
{
    for (const platform::MenuTemplate& item : menu.items) {
        if (!item.items.empty())
            commandsOf(item, out);
        else if (item.id != 0)
            out.push_back(item.id);
    }
}

} // namespace

// The program on a drawing of two squares, both selected.
class MenuDialogsTest : public apptest::SquaresTest {
protected:
    void SetUp() override
    {
        SquaresTest::SetUp();
        if (IsSkipped())
            return;
        startOn({{CKRect(100, 100, 300, 300), RGB(255, 0, 0)}, {CKRect(500, 100, 700, 300), RGB(0, 0, 255)}});
        ASSERT_NE(m_wnd, nullptr);
        CMainFrame* frame = mainFrame(*m_app);
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1400, 1000);
        pump(300);
    }
    // The drawing for the next command: the two squares (back, as a step
    // of the history, after a command took them away) and a picture,
    // either the squares or the picture selected, in select mode.
    void prepare(bool bitmap)
    {
        auto* added = new CKObList;
        int squares = 0;
        bool picture = false;
        for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(children()->GetNext(pos));
            picture = picture || dynamic_cast<CKBitmap*>(e) != nullptr;
            squares += dynamic_cast<CKPath*>(e) != nullptr ? 1 : 0;
        }
        for (; squares < 2; ++squares) {
            auto* square = new CKPath(CKRect(100 + 400 * squares, 100, 300 + 400 * squares, 300));
            square->setColorIndex(m_doc->getColorPalette()->findOrAddColor(RGB(255, 0, 0)));
            added->AddTail(square);
        }
        if (!picture)
            if (CKRootCompound* imported = m_doc->importFile(picturePath())) {
                CKObList* inside = imported->getChildElementList();
                while (!inside->IsEmpty())
                    added->AddTail(inside->RemoveHead());
                delete imported;
            }
        if (added->IsEmpty())
            delete added;
        else
            m_doc->executeOperation(new CKOpAddElements(m_doc, m_view, m_doc->getRootCompound(), nullptr, added));
        m_view->setMode(CKView::MODE_SELECT);
        m_doc->clearSelection();
        for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(children()->GetNext(pos));
            if ((dynamic_cast<CKBitmap*>(e) != nullptr) == bitmap)
                m_doc->addToSelection(e);
        }
    }
    // A small picture in a BMP file of the program folder.
    static CString picturePath()
    {
        const std::string path = (home() / "picture.bmp").string();
        if (!std::filesystem::exists(path)) {
            wxImage image(40, 30);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const unsigned char v = (x / 5 + y / 5) % 2 == 0 ? 0 : 255;
                    image.SetRGB(x, y, v, v, v);
                }
            image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_BMP);
        }
        return CString(platform::fromUtf8(path).c_str());
    }
    // Picks the command as the toolkit's menu does (its menu event on the
    // main window), the drawing selected and the view in select mode first;
    // then closes the modeless windows it opened, once shown and painted.
    void pick(UINT id, DialogWalker& walker)
    {
        const std::set<wxWindow*> before = shownWindows();
        wxCommandEvent event(wxEVT_MENU, platform::ui::toWxId(id));
        event.SetEventObject(mainFrame(*m_app)->GetWx());
        mainFrame(*m_app)->GetWx()->ProcessWindowEvent(event);
        pump(100);
        for (wxWindow* w : shownWindows())
            if (before.count(w) == 0) {
                walker.shown.push_back(walker.command + ": window \"" + w->GetLabel().utf8_string() + "\"");
                pump(3000, [w] { return w->IsShownOnScreen(); });
                pump(300);
                void* gtk = w->GetHandle();
                if (gtk == nullptr || !requestClose(gtk))
                    w->Close();
                pump(3000, [w] { return !w->IsShown(); });
            }
    }
};

// Each command of the menu bar and of the Debug pop-up, on the drawing as
// three kinds of work meet it: the squares selected with the default ARM
// machine current, then with a light-guide-plate RD machine (each enabled
// command picked once in each), and a picture selected alone (the commands
// it enables that were not picked yet). The windows they open are shown
// without a toolkit warning and none is answered unseen.
TEST_F(MenuDialogsTest, EveryDialogTheMenusOpenShowsWithoutToolkitWarnings)
{
    apptest::ModelWindowsShown nestedWindows;
    CMainFrame* frame = mainFrame(*m_app);
    std::vector<UINT> commands;
    wxMenuBar* bar = frame->GetMenu()->GetWxBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        commandsOf(bar->GetMenu(i), commands);
    const platform::MenuTemplate* debug = platform::findMenuTemplate(CKView::MENU_DEBUG);
    ASSERT_NE(debug, nullptr);
    std::vector<UINT> debugCommands;
    commandsOf(*debug, debugCommands);
    commands.insert(commands.end(), debugCommands.begin(), debugCommands.end());
    // Not walked: the end of the program, new and recent documents (no
    // dialog, another view), the outside manual viewer, the two commands
    // that send the job to the machine and the preview, which draws the
    // job into the view at the preview's pace.
    const std::set<UINT> skipped = {ID_APP_EXIT,     ID_FILE_NEW, ID_HELP_MANUAL,
                                    ID_JOB_DOWNLOAD, ID_JOB_START, ID_JOB_PREVIEW};

    DialogWalker walker;
    std::string noise;
    std::set<UINT> everPicked;
    // A walk with `onlyNew` picks only the commands no walk before picked.
    auto walk = [&](const std::string& work, bool bitmap, bool onlyNew) {
        std::set<UINT> walked;
        for (UINT id : commands) {
            if (skipped.count(id) != 0 || (id >= kRecentFileFirst && id < kRecentFileFirst + 16) ||
                !walked.insert(id).second || (onlyNew && everPicked.count(id) != 0))
                continue;
            prepare(bitmap);
            // A grayed menu item is not picked; the Debug pop-up offers all.
            frame->UpdateMenusAndBars();
            wxMenuItem* item = bar->FindItem(platform::ui::toWxId(id));
            const bool popup = std::find(debugCommands.begin(), debugCommands.end(), id) != debugCommands.end();
            if (!popup && (item == nullptr || !item->IsEnabled()))
                continue;
            everPicked.insert(id);
            walker.command = work + ", command " + std::to_string(id);
            apptest::StderrToFile captured((home() / "stderr.txt").string());
            pick(id, walker);
            const std::string line = apptest::toolkitNoise(captured.restore());
            if (!line.empty())
                noise += walker.command + ": " + line + "\n";
        }
    };
    walk("squares, ARM", false, false);
    CKSetting* setting = m_app->getSetting();
    setting->setCurrentDevice(setting->addDevice(new CKDevice(69220000, CString(L"walk LGP RD"))));
    frame->m_wndConsoleBar.onBusMessage(1130);
    walk("squares, LGP RD", false, false);
    walk("picture, LGP RD", true, true);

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
