// The toolkit's own windows reached from a window test through the GTK and
// X libraries the window layer loaded (the tests are not linked to them):
// a function of those libraries by name, and the close request a window
// manager sends when the close button of a window's frame is clicked.
#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

namespace testsupport {

// A function of the libraries already loaded, by name; null when none has it.
template <class Function>
Function toolkitFunction(const char* name)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// What the close button of a window's frame does: the window manager sends
// the window the WM_DELETE_WINDOW request through the X server. False when
// the request could not be sent.
inline bool sendCloseRequest(Display* display, Window window)
{
    auto internAtom = toolkitFunction<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
    auto sendEvent = toolkitFunction<Status (*)(Display*, Window, Bool, long, XEvent*)>("XSendEvent");
    auto flush = toolkitFunction<int (*)(Display*)>("XFlush");
    if (display == nullptr || internAtom == nullptr || sendEvent == nullptr || flush == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = sendEvent(display, window, False, NoEventMask, &event) != 0;
    flush(display);
    return sent;
}

// The request to a window of this process's toolkit.
inline bool requestClose(void* gtkWindow)
{
    auto gdkWindowOf = toolkitFunction<void* (*)(void*)>("gtk_widget_get_window");
    auto xidOf = toolkitFunction<unsigned long (*)(void*)>("gdk_x11_window_get_xid");
    auto displayOf = toolkitFunction<void* (*)(void*)>("gdk_window_get_display");
    auto xDisplayOf = toolkitFunction<Display* (*)(void*)>("gdk_x11_display_get_xdisplay");
    if (gdkWindowOf == nullptr || xidOf == nullptr || displayOf == nullptr || xDisplayOf == nullptr)
        return false;
    void* gdkWindow = gdkWindowOf(gtkWindow);
    Display* display = gdkWindow != nullptr ? xDisplayOf(displayOf(gdkWindow)) : nullptr;
    return display != nullptr && sendCloseRequest(display, xidOf(gdkWindow));
}

// The request to a window of another program, by its X window. A window
// gone meanwhile is no error of the caller's: false, and the test goes on
// (Xlib's own handler would end the process).
inline bool requestCloseOfXWindow(unsigned long xWindow)
{
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    auto open = toolkitFunction<Display* (*)(const char*)>("XOpenDisplay");
    auto close = toolkitFunction<int (*)(Display*)>("XCloseDisplay");
    auto sync = toolkitFunction<int (*)(Display*, Bool)>("XSync");
    auto setHandler = toolkitFunction<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler");
    if (open == nullptr || close == nullptr || sync == nullptr || setHandler == nullptr)
        return false;
    Display* display = open(nullptr);
    if (display == nullptr)
        return false;
    static bool failed = false;
    failed = false;
    const ErrorHandler previous = setHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    const bool sent = sendCloseRequest(display, static_cast<Window>(xWindow));
    sync(display, False);
    setHandler(previous);
    close(display);
    return sent && !failed;
}

} // namespace testsupport
