// The walk over every command of the program's menus, shared by the window
// tests that open every dialog the menus open: the program on a drawing of
// two squares (and a picture), each enabled command of the menu bar and of
// the view's Debug menu picked once for three kinds of work, and a
// DialogWalker answering every dialog the commands open as the windowed
// program shows it (each shown on the screen and closed again by the
// walker's own way); the modeless windows a command opens are closed after
// it.
#pragma once

#include "app_ui_test_support.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/main_menu.h"
#include "orvex/view/view.h"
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

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace menuwalk {

using testsupport::requestClose;
using testsupport::toolkitFunction;

// The toolkit's visible top-level windows (the program's dialogs and the
// desktop's pickers alike), through the GTK library the window layer loaded.
inline std::set<void*> visibleGtkWindows()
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
inline bool gtkWindowActive(void* gtkWindow)
{
    auto active = toolkitFunction<int (*)(void*)>("gtk_window_is_active");
    return active != nullptr && active(gtkWindow) != 0;
}

// The shown top-level windows of the program.
inline std::set<wxWindow*> shownWindows()
{
    std::set<wxWindow*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown())
            out.insert(w);
    return out;
}

// Every command of a menu (sub-menus walked), in menu order.
inline void commandsOf(wxMenu* menu, std::vector<UINT>& out)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            commandsOf(item->GetSubMenu(), out);
        else if (!item->IsSeparator())
            out.push_back(platform::ui::fromWxId(item->GetId()));
    }
}

// The Debug pop-up's commands (menu 168).
inline void commandsOf(const platform::MenuTemplate& menu, std::vector<UINT>& out)
{
    for (const platform::MenuTemplate& item : menu.items) {
        if (!item.items.empty())
            commandsOf(item, out);
        else if (item.id != 0)
            out.push_back(item.id);
    }
}

// The newest modal dialog of the toolkit (null when none runs).
inline wxDialog* newestModal()
{
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog != nullptr && dialog->IsModal())
            return dialog;
    return nullptr;
}

// Answers the program's dialogs one by one as the windowed program does,
// except that every window is closed again: a dialog model runs its window
// (whose own request follows); a window is shown on the screen and handed
// to showWindow, which closes it (by default: given time to lay itself out
// and paint, then closed as its close button closes it, ended should the
// close not end it); a message box is closed (No, Cancel); the desktop's
// own pickers are cancelled; a pop-up menu picks nothing. A dialog or menu
// the window would answer without showing anything is recorded as unseen.
class DialogWalker {
public:
    DialogWalker() : m_previous(platform::setDialogHook([this](platform::DialogRequest& r) { return answer(r); })) {}
    virtual ~DialogWalker() { platform::setDialogHook(std::move(m_previous)); }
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

protected:
    // Runs the window of the request (r.runReal) and closes it; answers the
    // run's result.
    virtual int showWindow(platform::DialogRequest& r) { return showAndClose(r); }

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
            return apptest::answered(showWindow(r));
        case platform::DialogKind::FileOpen:
        case platform::DialogKind::FileSave:
            // The program's own open dialog (with its preview) is a window
            // of the program; the desktop's picker is not.
            if (!r.runReal)
                return apptest::answered(IDCANCEL);
            shown.push_back(command + ": file dialog");
            return apptest::answered(showWindow(r));
        case platform::DialogKind::PopupMenu:
            if (!r.runReal)
                unseen.push_back(command + ": pop-up menu " + std::to_string(r.resourceId));
            return apptest::answered(0);
        default:
            return apptest::answered(IDCANCEL);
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

    platform::DialogHook m_previous;
};

// The program on a drawing of two squares, both selected.
class MenuWalkTest : public apptest::SquaresTest {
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
    // The drawing for the next command: the two squares and a picture
    // (back, as steps of the history, after a command took them away;
    // whatever a command added taken away, so that the drawing does not
    // grow from command to command), either the squares or the picture
    // selected, in select mode.
    void prepare(bool bitmap)
    {
        auto* added = new CKObList;
        auto* extra = new CKObList;
        int squares = 0;
        bool picture = false;
        for (POSITION pos = children()->GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(children()->GetNext(pos));
            if (dynamic_cast<CKBitmap*>(e) != nullptr && !picture)
                picture = true;
            else if (dynamic_cast<CKPath*>(e) != nullptr && squares < 2)
                ++squares;
            else
                extra->AddTail(e);
        }
        if (extra->IsEmpty())
            delete extra;
        else
            m_doc->executeOperation(new CKOpDeleteElements(m_doc, m_view, extra));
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
        const std::string path = (apptest::home() / "picture.bmp").string();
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
    // Closes a modeless window a command opened, once it is shown and
    // painted; by default as its close button closes it.
    virtual void closeModeless(wxWindow* w)
    {
        pump(300);
        void* gtk = w->GetHandle();
        if (gtk == nullptr || !requestClose(gtk))
            w->Close();
    }
    // Picks the command as the toolkit's menu does (its menu event on the
    // main window), the drawing selected and the view in select mode first;
    // then closes the modeless windows it opened, once shown.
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
                closeModeless(w);
                pump(3000, [w] { return !w->IsShown(); });
            }
    }
    // The commands of the menu bar, then those of the Debug pop-up.
    std::vector<UINT> menuCommands(std::vector<UINT>* debugOnly = nullptr)
    {
        std::vector<UINT> commands;
        wxMenuBar* bar = mainFrame(*m_app)->GetMenu()->GetWxBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            commandsOf(bar->GetMenu(i), commands);
        std::vector<UINT> debugCommands;
        if (const platform::MenuTemplate* debug = platform::findMenuTemplate(CKView::MENU_DEBUG))
            commandsOf(*debug, debugCommands);
        else
            ADD_FAILURE() << "no Debug menu";
        commands.insert(commands.end(), debugCommands.begin(), debugCommands.end());
        if (debugOnly != nullptr)
            *debugOnly = debugCommands;
        return commands;
    }
    // Each command of the menu bar and of the Debug pop-up, on the drawing
    // as three kinds of work meet it: the squares selected with the default
    // ARM machine current, then with a light-guide-plate RD machine (each
    // enabled command picked once in each), and a picture selected alone
    // (the commands it enables that were not picked yet). Not walked: the
    // end of the program, new and recent documents (no dialog, another
    // view), the outside manual viewer, the two commands that send the job
    // to the machine and the preview, which draws the job into the view at
    // the preview's pace. Answers the toolkit warnings, critical messages
    // and failed assertions written while a command ran, one line each.
    // With `only`, the commands picked are those of the set, by the name
    // the walker records them with ("<work>, command <id>").
    std::string walkEveryCommand(DialogWalker& walker, const std::set<std::string>* only = nullptr)
    {
        CMainFrame* frame = mainFrame(*m_app);
        std::vector<UINT> debugCommands;
        const std::vector<UINT> commands = menuCommands(&debugCommands);
        const std::set<UINT> skipped = {ID_APP_EXIT,     ID_FILE_NEW,  ID_HELP_MANUAL,
                                        ID_JOB_DOWNLOAD, ID_JOB_START, ID_JOB_PREVIEW};
        wxMenuBar* bar = frame->GetMenu()->GetWxBar();
        std::string noise;
        std::set<UINT> everPicked;
        // A walk with `onlyNew` picks only the commands no walk before picked.
        auto walk = [&](const std::string& work, bool bitmap, bool onlyNew) {
            std::set<UINT> walked;
            for (UINT id : commands) {
                if (skipped.count(id) != 0 || (id >= kRecentFileFirst && id < kRecentFileFirst + 16) ||
                    !walked.insert(id).second || (onlyNew && everPicked.count(id) != 0))
                    continue;
                const std::string name = work + ", command " + std::to_string(id);
                if (only != nullptr && only->count(name) == 0)
                    continue;
                prepare(bitmap);
                // A grayed menu item is not picked; the Debug pop-up offers all.
                frame->UpdateMenusAndBars();
                wxMenuItem* item = bar->FindItem(platform::ui::toWxId(id));
                const bool popup = std::find(debugCommands.begin(), debugCommands.end(), id) != debugCommands.end();
                if (!popup && (item == nullptr || !item->IsEnabled()))
                    continue;
                everPicked.insert(id);
                walker.command = name;
                apptest::StderrToFile captured((apptest::home() / "stderr.txt").string());
                pick(id, walker);
                const std::string line = apptest::toolkitNoise(captured.restore());
                if (!line.empty())
                    noise += walker.command + ": " + line + "\n";
            }
        };
        CKSetting* setting = m_app->getSetting();
        if (m_iArmDevice < 0) {
            m_iArmDevice = setting->getCurrentDeviceIndex();
        } else {
            setting->setCurrentDevice(m_iArmDevice);
            frame->m_wndConsoleBar.onBusMessage(1130);
        }
        walk("squares, ARM", false, false);
        if (m_iLgpDevice < 0)
            m_iLgpDevice = setting->addDevice(new CKDevice(69220000, CString(L"walk LGP RD")));
        setting->setCurrentDevice(m_iLgpDevice);
        frame->m_wndConsoleBar.onBusMessage(1130);
        walk("squares, LGP RD", false, false);
        walk("picture, LGP RD", true, true);
        return noise;
    }

private:
    // The default ARM machine and the light-guide-plate RD machine the walk
    // adds (-1 before the first walk).
    int m_iArmDevice = -1, m_iLgpDevice = -1;
};

} // namespace menuwalk
