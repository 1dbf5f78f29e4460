// The view's Import opens the toolkit's own file chooser, whose first
// filter ("All Files") takes a file of each format the program imports, as
// the chooser itself applies the filter (GTK's filter test, looked up at run
// time as the window layer looks up GTK), and nothing else.
#include "app_ui_test_support.h"

#include "orvex/settings/device.h"
#include "orvex/view/view.h"
#include "platform/ui/wx_support.h"

#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

using apptest::StartedAppTest;
using apptest::home;

namespace {

// GTK's description of a file for its filters.
struct GtkFilterInfo {
    int contains;
    const char* filename;
    const char* uri;
    const char* displayName;
    const char* mimeType;
};
constexpr int kFilterFilename = 1 << 0;
constexpr int kFilterDisplayName = 1 << 2;

template <class Function>
Function gtkFunction(const char* name)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, name);
    Function f = nullptr;
    if (symbol != nullptr)
        std::memcpy(&f, &symbol, sizeof f);
    return f;
}

// The toolkit's file chooser shown now (the toolkit keeps it out of its list
// of top windows); null when none is shown.
void* shownChooser()
{
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    using Toplevels = List* (*)();
    using FreeList = void (*)(List*);
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using Visible = int (*)(void*);
    auto toplevels = gtkFunction<Toplevels>("gtk_window_list_toplevels");
    auto freeList = gtkFunction<FreeList>("g_list_free");
    auto chooserType = gtkFunction<TypeOf>("gtk_file_chooser_get_type");
    auto isA = gtkFunction<IsA>("g_type_check_instance_is_a");
    auto visible = gtkFunction<Visible>("gtk_widget_get_visible");
    if (toplevels == nullptr || freeList == nullptr || chooserType == nullptr || isA == nullptr || visible == nullptr)
        return nullptr;
    void* found = nullptr;
    List* all = toplevels();
    for (List* node = all; node != nullptr && found == nullptr; node = node->next)
        if (isA(node->data, chooserType()) != 0 && visible(node->data) != 0)
            found = node->data;
    freeList(all);
    return found;
}

// What the chooser's current filter is called and which files of the
// folder it lets through, once the chooser shows that folder.
struct ChooserView {
    std::string filterName;
    std::set<std::string> shown;
};

ChooserView lookAt(void* chooser, const apptest::fs::path& folder)
{
    using SetFolder = int (*)(void*, const char*);
    using GetFilter = void* (*)(void*);
    using FilterName = const char* (*)(void*);
    using Filter = int (*)(void*, const GtkFilterInfo*);
    ChooserView view;
    auto setFolder = gtkFunction<SetFolder>("gtk_file_chooser_set_current_folder");
    auto getFilter = gtkFunction<GetFilter>("gtk_file_chooser_get_filter");
    auto filterName = gtkFunction<FilterName>("gtk_file_filter_get_name");
    auto filter = gtkFunction<Filter>("gtk_file_filter_filter");
    if (setFolder == nullptr || getFilter == nullptr || filterName == nullptr || filter == nullptr)
        return view;
    setFolder(chooser, folder.string().c_str());
    platform::ui::pumpEvents(500);
    void* current = getFilter(chooser);
    if (current == nullptr)
        return view;
    const char* name = filterName(current);
    view.filterName = name != nullptr ? name : "";
    for (const auto& entry : apptest::fs::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const std::string file = entry.path().filename().string();
        GtkFilterInfo info{kFilterFilename | kFilterDisplayName, path.c_str(), nullptr, file.c_str(), nullptr};
        if (filter(current, &info) != 0)
            view.shown.insert(file);
    }
    return view;
}

void cancelChooser(void* chooser)
{
    using Response = void (*)(void*, int);
    if (auto respond = gtkFunction<Response>("gtk_dialog_response"))
        respond(chooser, -6);  // GTK_RESPONSE_CANCEL
}

} // namespace

TEST_F(StartedAppTest, ImportDialogListsAFileOfEachFormat)
{
    ASSERT_TRUE(startProgram());
    CKApp& app = *m_app;
    platform::DialogScript& script = *m_script;
    CKDevice* device = app.getSetting()->getCurrentDevice();
    const CString filter = CKView::importFilter(device != nullptr ? device->getTypeCode() : 0);
    // One file of each extension the "All Files" entry names, and one that
    // the program does not import.
    const apptest::fs::path folder = home() / "drawings";
    apptest::fs::create_directories(folder);
    std::set<std::string> wanted;
    const std::string all = filter.ToUtf8().substr(0, filter.ToUtf8().find("|AutoCAD"));
    const std::regex extension(R"(\*\.([a-z]+))");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), extension); it != std::sregex_iterator(); ++it)
        wanted.insert("panel." + (*it)[1].str());
    for (const char* ext : {"dxf", "plt", "hpg", "bmp", "tap", "ai"})
        EXPECT_EQ(wanted.count(std::string("panel.") + ext), 1u) << ext;
    for (const std::string& name : wanted)
        std::ofstream(folder / name) << "x";
    std::ofstream(folder / "notes.txt") << "x";

    ChooserView seen;
    bool opened = false;
    script.answer(platform::DialogKind::FileOpen, [&](platform::DialogRequest& r) {
        // The chooser is looked at while it runs, then closed.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            void* chooser = shownChooser();
            if (chooser == nullptr)
                return;
            timer.Stop();
            opened = true;
            seen = lookAt(chooser, folder);
            const wxSize screen = wxGetDisplaySize();
            apptest::saveScreenshot(wxRect(0, 0, screen.x, screen.y), "import_dialog");
            cancelChooser(chooser);
        });
        timer.Start(100);
        return apptest::answered(r.runReal ? r.runReal() : IDCANCEL);
    });
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(32773, 0), 0);
    ASSERT_TRUE(opened) << "Import opened no file chooser";
    EXPECT_EQ(seen.filterName.rfind("All Files", 0), 0u) << seen.filterName;
    EXPECT_EQ(seen.shown, wanted);
}
