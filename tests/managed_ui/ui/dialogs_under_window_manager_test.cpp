// Every dialog the menus open, under a window manager: the program's windows
// are managed by openbox, started in the test's virtual X server, and every
// window a menu command opens (the nested dialogs of models too) is shown,
// dragged by its title bar to another place as a hand drags it, and closed
// in one of four ways: its OK button, its Cancel button, the Esc key or the
// close button of its frame. A window manager answers a window's close with
// events of its own (the frame's configure and unmap) that reach the
// program after the dialog has ended; nothing the program bound on a
// dialog's window may still act on the dialog then (run with the
// sanitizers, a handler reaching a dialog object that is gone stops the
// test program).
#include "app_ui/ui/menu_walk.h"
#include "managed_ui/ui/window_manager.h"

#include "orvex/lgp/lgp_grid_dialogs.h"

#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using menuwalk::gtkWindowActive;
using menuwalk::requestClose;
using menuwalk::toolkitFunction;
using menuwalk::visibleGtkWindows;

namespace {

// The four ways an operator closes a dialog.
enum class Way { Ok, Cancel, Escape, CloseButton };

const char* wayName(Way way)
{
    switch (way) {
    case Way::Ok:
        return "OK";
    case Way::Cancel:
        return "Cancel";
    case Way::Escape:
        return "Esc";
    case Way::CloseButton:
        return "the close button";
    }
    return "?";
}

// Where a toolkit window lies on the screen: its frame (with the window
// manager's decoration) and its client area.
struct Placement {
    wxRect frame, client;
};

bool placementOf(void* gtkWindow, Placement& out)
{
    auto gdkWindowOf = toolkitFunction<void* (*)(void*)>("gtk_widget_get_window");
    auto frameOf = toolkitFunction<void (*)(void*, int*)>("gdk_window_get_frame_extents");
    auto originOf = toolkitFunction<int (*)(void*, int*, int*)>("gdk_window_get_origin");
    auto widthOf = toolkitFunction<int (*)(void*)>("gdk_window_get_width");
    auto heightOf = toolkitFunction<int (*)(void*)>("gdk_window_get_height");
    void* gdk = gdkWindowOf != nullptr ? gdkWindowOf(gtkWindow) : nullptr;
    if (gdk == nullptr || frameOf == nullptr || originOf == nullptr || widthOf == nullptr || heightOf == nullptr)
        return false;
    int frame[4] = {0, 0, 0, 0}; // GdkRectangle: x, y, width, height
    frameOf(gdk, frame);
    int x = 0, y = 0;
    originOf(gdk, &x, &y);
    out.frame = wxRect(frame[0], frame[1], frame[2], frame[3]);
    out.client = wxRect(x, y, widthOf(gdk), heightOf(gdk));
    return true;
}

// Drives one window of the program, a tick at a time (every 20 ms of a
// timer): waits for it on the screen, drags it by its title bar (a window
// without a title bar with Alt and the mouse, the window manager's move),
// waits until the window manager has moved it, then closes it the given
// way; a way the window has no button for, or one the window did not end
// on (a value it refused), is followed by Cancel, then the close button.
// Each step it could not do is a test failure naming the window.
class WindowDriver {
public:
    WindowDriver(std::string name, Way way, CDialog* dialog, void* gtkWindow)
        : m_name(std::move(name)), m_way(way), m_pDialog(dialog), m_gtk(gtkWindow), m_before(visibleGtkWindows())
    {
        // Named as it comes (standard error is the walk's, caught per
        // command): a sanitizer stopping the program after a close leaves
        // the window's name last.
        std::printf("%s, closed with %s\n", m_name.c_str(), wayName(m_way));
        std::fflush(stdout);
    }
    bool done() const { return m_bDone; }
    bool moved() const { return m_bMoved; }

    void tick()
    {
        if (m_bDone)
            return;
        ++m_ticks;
        if (m_gtk == nullptr) {
            for (void* w : visibleGtkWindows())
                if (m_before.count(w) == 0)
                    m_gtk = w;
            if (m_gtk == nullptr && m_ticks > 1000)
                giveUp("did not come up");
            m_start = m_ticks;
            return;
        }
        if (visibleGtkWindows().count(m_gtk) == 0) {
            if (m_step < Closing)
                giveUp("went before it was closed");
            m_bDone = true;
            return;
        }
        const int t = m_ticks - m_start;
        switch (m_step) {
        case Showing:
            // Decorated by the window manager, laid out and painted.
            if (t >= 8 && placementOf(m_gtk, m_placed)) {
                m_step = Dragging;
                m_start = m_ticks;
            } else if (t > 500) {
                giveUp("has no place on the screen");
            }
            return;
        case Dragging:
            drag(t);
            return;
        case Moving: {
            Placement now;
            if (placementOf(m_gtk, now) && now.frame.GetPosition() != m_placed.frame.GetPosition()) {
                m_bMoved = true;
                m_step = Closing;
                m_start = m_ticks;
            } else if (t > 500) {
                ADD_FAILURE() << m_name << ": the window manager did not move the window";
                m_step = Closing;
                m_start = m_ticks;
            }
            return;
        }
        case Closing:
            // The way once the window has settled at its new place; asked
            // again (and then the other ways) while the window stays.
            if (t % 50 == 5)
                close(t < 100 ? m_way : t < 200 ? Way::Cancel : Way::CloseButton);
            if (t > 3000)
                giveUp("did not close");
            return;
        }
    }

private:
    enum Step { Showing, Dragging, Moving, Closing };

    void giveUp(const std::string& what)
    {
        ADD_FAILURE() << m_name << ": the window " << what;
        m_bDone = true;
        if (wxDialog* modal = menuwalk::newestModal())
            modal->EndModal(wxID_CANCEL);
    }

    // Title bar (the band of the frame above the client area) or, without
    // one, Alt and the middle of the window; pressed, moved in steps and
    // let go.
    void drag(int t)
    {
        const bool titled = m_placed.client.y - m_placed.frame.y >= 8;
        const wxPoint from =
            titled ? wxPoint(m_placed.client.x + m_placed.client.width / 2, (m_placed.frame.y + m_placed.client.y) / 2)
                   : wxPoint(m_placed.client.x + m_placed.client.width / 2,
                             m_placed.client.y + m_placed.client.height / 2);
        switch (t) {
        case 1:
            m_sim.MouseMove(from);
            return;
        case 2:
            if (!titled)
                m_sim.KeyDown(WXK_ALT);
            m_sim.MouseDown();
            return;
        case 3:
        case 4:
        case 5:
        case 6:
            m_sim.MouseMove(from + wxPoint(15 * (t - 2), 10 * (t - 2)));
            return;
        case 7:
            m_sim.MouseUp();
            if (!titled)
                m_sim.KeyUp(WXK_ALT);
            m_step = Moving;
            m_start = m_ticks;
            return;
        default:
            return;
        }
    }

    // A button of the dialog by id, shown and enabled; null when there is none.
    wxWindow* button(int id) const
    {
        wxWindow* w = m_pDialog != nullptr && m_pDialog->GetWx() != nullptr
                          ? m_pDialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)))
                          : nullptr;
        return w != nullptr && w->IsShownOnScreen() && w->IsEnabled() ? w : nullptr;
    }

    void click(wxWindow* w)
    {
        m_sim.MouseMove(w->ClientToScreen(wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2)));
        m_sim.MouseClick();
    }

    void close(Way way)
    {
        if (way == Way::Ok) {
            if (wxWindow* ok = button(IDOK)) {
                click(ok);
                return;
            }
            way = Way::Cancel;
        }
        if (way == Way::Cancel) {
            if (wxWindow* cancel = button(IDCANCEL)) {
                click(cancel);
                return;
            }
            way = Way::CloseButton;
        }
        if (way == Way::Escape) {
            if (!gtkWindowActive(m_gtk)) {
                // The window manager gives a new window the keyboard; should
                // it not have it, it is handed it as a click would.
                if (auto present = toolkitFunction<void (*)(void*)>("gtk_window_present"))
                    present(m_gtk);
                return; // Esc on the next attempt
            }
            m_sim.Char(WXK_ESCAPE);
            return;
        }
        if (!requestClose(m_gtk))
            giveUp("could not be asked to close");
    }

    std::string m_name;
    Way m_way;
    CDialog* m_pDialog;
    void* m_gtk;
    std::set<void*> m_before;
    Step m_step = Showing;
    int m_ticks = 0, m_start = 0;
    Placement m_placed;
    bool m_bMoved = false, m_bDone = false;
    wxUIActionSimulator m_sim;
};

// Runs each window the walk meets through a WindowDriver.
class MovingWalker : public menuwalk::DialogWalker {
public:
    explicit MovingWalker(Way way) : m_way(way) {}
    // The windows the window manager moved.
    int moved = 0;

    // Drives the modeless window to its end (the loop runs here).
    void driveModeless(wxWindow* w)
    {
        WindowDriver driver(command + ": window \"" + w->GetLabel().utf8_string() + "\"", m_way,
                            dynamic_cast<CDialog*>(platform::ui::windowOf(w)), w->GetHandle());
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { driver.tick(); });
        timer.Start(20);
        platform::ui::pumpEvents(90000, [&driver] { return driver.done(); });
        timer.Stop();
        moved += driver.moved() ? 1 : 0;
    }

protected:
    int showWindow(platform::DialogRequest& r) override
    {
        WindowDriver driver(
            command + ": " +
                (r.dialog != nullptr ? "dialog " + std::to_string(r.resourceId) : std::string("file dialog")),
            m_way, r.dialog, nullptr);
        // Only the innermost window moves on: a window's OK may open
        // another, which is driven to its end first.
        const int depth = ++m_depth;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (m_depth == depth)
                driver.tick();
        });
        timer.Start(20);
        const int result = r.runReal();
        timer.Stop();
        --m_depth;
        moved += driver.moved() ? 1 : 0;
        return result;
    }

private:
    Way m_way;
    int m_depth = 0;
};

class ManagedDialogsTest : public menuwalk::MenuWalkTest {
protected:
    void SetUp() override
    {
        if (!managedtest::WindowManager::ensure())
            GTEST_SKIP() << "needs a display with openbox (run under xvfb-run with openbox installed)";
        MenuWalkTest::SetUp();
    }
    void closeModeless(wxWindow* w) override
    {
        if (m_pWalker != nullptr)
            m_pWalker->driveModeless(w);
        else
            MenuWalkTest::closeModeless(w);
    }
    MovingWalker* m_pWalker = nullptr;
};

} // namespace

// Every window the menus open is shown, moved by the window manager and
// closed, each way in turn: the first walk picks every command, the others
// the commands that opened a window in it. The program lives on with its
// drawing; among the windows are the light-guide-plate grid dialogs, whose
// window follows its own moves.
TEST_F(ManagedDialogsTest, EveryDialogOfTheMenusIsMovedAndClosedEachWay)
{
    apptest::ModelWindowsShown nestedWindows;
    std::set<std::string> opening;
    for (Way way : {Way::Cancel, Way::Ok, Way::Escape, Way::CloseButton}) {
        SCOPED_TRACE(wayName(way));
        MovingWalker walker(way);
        m_pWalker = &walker;
        const std::string noise = walkEveryCommand(walker, opening.empty() ? nullptr : &opening);
        m_pWalker = nullptr;
        EXPECT_EQ(noise, "");
        for (const std::string& u : walker.unseen)
            ADD_FAILURE() << "answered unseen: " << u;
        EXPECT_EQ(walker.moved, static_cast<int>(walker.shown.size())) << "windows the window manager did not move";
        for (UINT id : {IDD_LGP_DOT_GRID_DLG, IDD_LGP_LINE_GRID_DLG})
            EXPECT_NE(std::find(walker.shownIds.begin(), walker.shownIds.end(), id), walker.shownIds.end())
                << "the grid dialog " << id << " was not reached";
        // The program is whole: its main window is there, and so is the
        // drawing.
        ASSERT_NE(m_app->m_pMainWnd, nullptr);
        EXPECT_NE(m_doc->getRootCompound()->getChildElementList()->GetCount(), 0);
        for (const std::string& w : walker.shown)
            opening.insert(w.substr(0, w.find(": ")));
    }
}
