#include "platform/ui/close_requests.h"

#include "platform/ui/winapp.h"

#include <wx/app.h>
#include <wx/window.h>

#include <dlfcn.h>

#include <cstring>

namespace {

// A function of the toolkit's libraries wx has loaded, or null (looked up,
// so the layer needs no GTK headers). An object pointer becomes a function
// pointer through its bytes.
template <typename Function>
Function toolkitFunction(const char* name)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// GTK's pop-up window type; the layout of one element of a GLib list.
constexpr int kGtkWindowPopup = 1;
struct ListNode {
    void* data;
    ListNode* next;
    ListNode* prev;
};

using DeleteHandler = int (*)(void*, void*, void*);

struct Toolkit {
    unsigned long (*windowType)() = nullptr;
    int (*isA)(void*, unsigned long) = nullptr;
    int (*windowKind)(void*) = nullptr;
    void* (*currentGrab)() = nullptr;
    void* (*objectOf)(const void*) = nullptr;
    void* (*dataOf)(void*, const char*) = nullptr;
    void (*setData)(void*, const char*, void*) = nullptr;
    unsigned long (*connect)(void*, const char*, DeleteHandler, void*, void*, int) = nullptr;
};

Toolkit g_toolkit;
const char* const kPassed = "platform-close-request-passed";

// The main window's close, as a request to the main window itself runs it.
void closeMainWindow()
{
    CWinApp* app = AfxGetApp();
    wxWindow* main = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetWx() : nullptr;
    if (main != nullptr && main->IsEnabled() && !main->IsBeingDeleted())
        main->Close();
}

// A helper's close request: the helper stays (true: handled), and unless a
// modal dialog, a box or a menu holds the program (it has the toolkit's
// grab) the main window's close runs once the toolkit's event is over.
int onHelperClose(void* /*widget*/, void* /*event*/, void* /*data*/)
{
    if (g_toolkit.currentGrab() == nullptr && wxTheApp != nullptr)
        wxTheApp->CallAfter([] { closeMainWindow(); });
    return 1;
}

// The toolkit's group leader: a window of the display with no widget, whose
// events the toolkit hands to the widget stored as its user data (and drops
// while there is none). An invisible widget, realized since only a realized
// widget takes events, becomes that widget and passes the leader's close
// requests on. The leader is never shown, moved or focused, and an
// invisible widget acts on nothing else. The widget's own window (unmapped,
// of the program's name) passes the requests that reach it on as well. On a
// display that is not X, or when the leader has a widget already, nothing
// changes.
void answerForLeader(const Toolkit& t)
{
    auto display = toolkitFunction<void* (*)()>("gdk_display_get_default");
    auto x11DisplayType = toolkitFunction<unsigned long (*)()>("gdk_x11_display_get_type");
    auto leaderOf = toolkitFunction<void* (*)(void*)>("gdk_display_get_default_group");
    auto widgetOf = toolkitFunction<void (*)(void*, void**)>("gdk_window_get_user_data");
    auto setWidget = toolkitFunction<void (*)(void*, void*)>("gdk_window_set_user_data");
    auto invisibleNew = toolkitFunction<void* (*)()>("gtk_invisible_new");
    auto realize = toolkitFunction<void (*)(void*)>("gtk_widget_realize");
    if (display == nullptr || x11DisplayType == nullptr || leaderOf == nullptr || widgetOf == nullptr ||
        setWidget == nullptr || invisibleNew == nullptr || realize == nullptr)
        return;
    void* shown = display();
    if (shown == nullptr || t.isA(shown, x11DisplayType()) == 0)
        return;
    void* leader = leaderOf(shown);
    void* widget = nullptr;
    if (leader != nullptr)
        widgetOf(leader, &widget);
    if (leader == nullptr || widget != nullptr)
        return;
    // Kept for the program's life, as the leader is.
    static void* const answering = invisibleNew();
    realize(answering);
    t.connect(answering, "delete-event", onHelperClose, nullptr, nullptr, 0);
    setWidget(leader, answering);
}

// A pop-up window of the toolkit (tooltip, menu, hidden helper) passes its
// close requests on; frames and dialogs, the toolkit's own dialogs
// included, answer theirs themselves.
void passOn(void* widget)
{
    const Toolkit& t = g_toolkit;
    if (widget == nullptr || t.isA(widget, t.windowType()) == 0 || t.windowKind(widget) != kGtkWindowPopup ||
        t.dataOf(widget, kPassed) != nullptr)
        return;
    t.connect(widget, "delete-event", onHelperClose, nullptr, nullptr, 0);
    t.setData(widget, kPassed, widget);
}

// Every widget's realize: a pop-up window made now passes its requests on.
int onRealize(void* /*hint*/, unsigned /*count*/, const void* values, void* /*data*/)
{
    passOn(g_toolkit.objectOf(values));
    return 1; // stays installed
}

} // namespace

namespace platform::ui {

void passHelperCloseRequests()
{
    static bool installed = false;
    if (installed)
        return;
    Toolkit t;
    t.windowType = toolkitFunction<unsigned long (*)()>("gtk_window_get_type");
    t.isA = toolkitFunction<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    t.windowKind = toolkitFunction<int (*)(void*)>("gtk_window_get_window_type");
    t.currentGrab = toolkitFunction<void* (*)()>("gtk_grab_get_current");
    t.objectOf = toolkitFunction<void* (*)(const void*)>("g_value_get_object");
    t.dataOf = toolkitFunction<void* (*)(void*, const char*)>("g_object_get_data");
    t.setData = toolkitFunction<void (*)(void*, const char*, void*)>("g_object_set_data");
    t.connect = toolkitFunction<unsigned long (*)(void*, const char*, DeleteHandler, void*, void*, int)>(
        "g_signal_connect_data");
    auto widgetType = toolkitFunction<unsigned long (*)()>("gtk_widget_get_type");
    auto lookup = toolkitFunction<unsigned (*)(const char*, unsigned long)>("g_signal_lookup");
    using Hook = int (*)(void*, unsigned, const void*, void*);
    auto addHook =
        toolkitFunction<unsigned long (*)(unsigned, unsigned, Hook, void*, void*)>("g_signal_add_emission_hook");
    auto toplevels = toolkitFunction<ListNode* (*)()>("gtk_window_list_toplevels");
    auto freeList = toolkitFunction<void (*)(ListNode*)>("g_list_free");
    if (t.windowType == nullptr || t.isA == nullptr || t.windowKind == nullptr || t.currentGrab == nullptr ||
        t.objectOf == nullptr || t.dataOf == nullptr || t.setData == nullptr || t.connect == nullptr ||
        widgetType == nullptr || lookup == nullptr || addHook == nullptr || toplevels == nullptr || freeList == nullptr)
        return;
    const unsigned realize = lookup("realize", widgetType());
    if (realize == 0)
        return;
    g_toolkit = t;
    addHook(realize, 0, onRealize, nullptr, nullptr);
    // The pop-ups made before (the toolkit's hidden helpers).
    ListNode* windows = toplevels();
    for (ListNode* n = windows; n != nullptr; n = n->next)
        passOn(n->data);
    freeList(windows);
    answerForLeader(t);
    installed = true;
}

} // namespace platform::ui
