// The message boxes of the real dialog hook, shown by the toolkit and closed
// as an operator closes them, through the X server: Esc and the window's
// close button (the window manager's close request) never answer Yes. A
// Yes/No question closed so answers No, a Yes/No/Cancel question Cancel;
// Return still answers the default button.
#include "ui_test_support.h"

#include "platform/dialog_model.h"
#include "platform/message_box.h"
#include "platform/ui/winapp.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

using uitest::UiTest;

namespace {

template <class Function>
Function loaded(void* library, const char* name)
{
    void* symbol = ::dlsym(library, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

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
    auto toplevels = loaded<List* (*)()>(RTLD_DEFAULT, "gtk_window_list_toplevels");
    auto titleOf = loaded<const char* (*)(void*)>(RTLD_DEFAULT, "gtk_window_get_title");
    auto visible = loaded<int (*)(void*)>(RTLD_DEFAULT, "gtk_widget_get_visible");
    auto active = loaded<int (*)(void*)>(RTLD_DEFAULT, "gtk_window_is_active");
    auto freeList = loaded<void (*)(List*)>(RTLD_DEFAULT, "g_list_free");
    auto gdkWindowOf = loaded<void* (*)(void*)>(RTLD_DEFAULT, "gtk_widget_get_window");
    auto origin = loaded<int (*)(void*, int*, int*)>(RTLD_DEFAULT, "gdk_window_get_origin");
    auto width = loaded<int (*)(void*)>(RTLD_DEFAULT, "gdk_window_get_width");
    auto height = loaded<int (*)(void*)>(RTLD_DEFAULT, "gdk_window_get_height");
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

// What the close button of the window's frame does: the window manager
// sends the window the WM_DELETE_WINDOW request through the X server.
bool requestClose(void* gtkWindow)
{
    auto gdkWindowOf = loaded<void* (*)(void*)>(RTLD_DEFAULT, "gtk_widget_get_window");
    auto xidOf = loaded<unsigned long (*)(void*)>(RTLD_DEFAULT, "gdk_x11_window_get_xid");
    auto displayOf = loaded<void* (*)(void*)>(RTLD_DEFAULT, "gdk_window_get_display");
    auto xDisplayOf = loaded<Display* (*)(void*)>(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay");
    auto internAtom = loaded<Atom (*)(Display*, const char*, Bool)>(RTLD_DEFAULT, "XInternAtom");
    auto sendEvent = loaded<Status (*)(Display*, Window, Bool, long, XEvent*)>(RTLD_DEFAULT, "XSendEvent");
    auto flush = loaded<int (*)(Display*)>(RTLD_DEFAULT, "XFlush");
    if (gdkWindowOf == nullptr || xidOf == nullptr || displayOf == nullptr || xDisplayOf == nullptr ||
        internAtom == nullptr || sendEvent == nullptr || flush == nullptr)
        return false;
    void* gdkWindow = gdkWindowOf(gtkWindow);
    Display* display = gdkWindow != nullptr ? xDisplayOf(displayOf(gdkWindow)) : nullptr;
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xidOf(gdkWindow);
    event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = sendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
    flush(display);
    return sent;
}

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
