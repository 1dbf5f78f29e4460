// The message boxes of the real dialog hook, shown by the toolkit and closed
// as an operator closes them, through the X server: Esc and the window's
// close button (the window manager's close request) never answer Yes. A
// Yes/No question closed so answers No, a Yes/No/Cancel question Cancel;
// Return still answers the default button.
#include "ui_test_support.h"

#include "platform/dialog_model.h"
#include "platform/message_box.h"
#include "platform/ui/winapp.h"
#include "support/toolkit_windows.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

using uitest::UiTest;

namespace {

using testsupport::toolkitFunction;

// The toolkit's shown top-level window of this title (null while there is
// none); `active` tells whether it has the keyboard. The functions are
// those of the GTK library the window layer loaded.
void* shownGtkWindow(const std::string& title, bool& isActive, wxRect& frame)
{
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    auto toplevels = toolkitFunction<List* (*)()>("gtk_window_list_toplevels");
    auto titleOf = toolkitFunction<const char* (*)(void*)>("gtk_window_get_title");
    auto visible = toolkitFunction<int (*)(void*)>("gtk_widget_get_visible");
    auto active = toolkitFunction<int (*)(void*)>("gtk_window_is_active");
    auto freeList = toolkitFunction<void (*)(List*)>("g_list_free");
    auto gdkWindowOf = toolkitFunction<void* (*)(void*)>("gtk_widget_get_window");
    auto origin = toolkitFunction<int (*)(void*, int*, int*)>("gdk_window_get_origin");
    auto width = toolkitFunction<int (*)(void*)>("gdk_window_get_width");
    auto height = toolkitFunction<int (*)(void*)>("gdk_window_get_height");
    if (toplevels == nullptr || titleOf == nullptr || visible == nullptr || active == nullptr || freeList == nullptr ||
        gdkWindowOf == nullptr || origin == nullptr || width == nullptr || height == nullptr)
        return nullptr;
    void* found = nullptr;
    List* all = toplevels();
    for (List* at = all; at != nullptr; at = at->next) {
        const char* text = titleOf(at->data);
        void* gdkWindow = gdkWindowOf(at->data);
        if (text == nullptr || title != text || visible(at->data) == 0 || gdkWindow == nullptr)
            continue;
        found = at->data;
        isActive = active(found) != 0;
        int x = 0, y = 0;
        origin(gdkWindow, &x, &y);
        frame = wxRect(x, y, width(gdkWindow), height(gdkWindow));
    }
    freeList(all);
    return found;
}

using testsupport::requestClose;

enum class Closing { EscapeKey, CloseButton, ReturnKey };

} // namespace

TEST_F(UiTest, AQuestionClosedWithoutAButtonAnswersNoOrCancel)
{
    platform::DialogHook previous = platform::setDialogHook({});
    const platform::ModelWindowRunner previousRunner = platform::setModelWindowRunner({});
    platform::ui::installRealDialogs();
    struct Case {
        UINT type;
        Closing closing;
        int answer;
    };
    const Case cases[] = {
        {MB_YESNO, Closing::EscapeKey, IDNO},
        {MB_YESNO | MB_ICONQUESTION, Closing::CloseButton, IDNO},
        {MB_YESNOCANCEL, Closing::EscapeKey, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, Closing::CloseButton, IDCANCEL},
        {MB_OKCANCEL, Closing::EscapeKey, IDCANCEL},
        {MB_OK, Closing::CloseButton, IDOK},
        // Return presses the default button: the keys reach the box.
        {MB_YESNO, Closing::ReturnKey, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, Closing::ReturnKey, IDNO},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string caption = "Question " + std::to_string(++n);
        bool shown = false, closed = false;
        int polls = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            bool active = false;
            wxRect frame;
            void* box = shownGtkWindow(caption, active, frame);
            if (++polls > 1500) {
                // A box that never takes the keyboard fails the test; it is
                // closed so that the test goes on.
                timer.Stop();
                if (box != nullptr)
                    requestClose(box);
                return;
            }
            if (box == nullptr || frame.IsEmpty())
                return;
            if (!active) {
                // Without a window manager the keyboard goes where the
                // pointer is: the operator moves it onto the box.
                wxUIActionSimulator().MouseMove(frame.GetPosition() + wxPoint(frame.width / 2, 8));
                return;
            }
            timer.Stop();
            shown = true;
            if (c.closing == Closing::CloseButton)
                closed = requestClose(box);
            else
                wxUIActionSimulator().Char(c.closing == Closing::EscapeKey ? WXK_ESCAPE : WXK_RETURN);
        });
        timer.Start(20);
        const int answer = MessageBox(nullptr, L"Go on?", CString(caption.c_str()), c.type);
        timer.Stop();
        EXPECT_TRUE(shown) << caption;
        if (c.closing == Closing::CloseButton) {
            EXPECT_TRUE(closed) << caption << ": no close request could be sent";
        }
        EXPECT_EQ(answer, c.answer) << caption;
        EXPECT_EQ(platform::shownMessageBoxes().back().answer, c.answer) << caption;
    }
    platform::setDialogHook(std::move(previous));
    platform::setModelWindowRunner(previousRunner);
}
