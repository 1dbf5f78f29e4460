// Tests of the program's windows. Starting the program (application object
// and main frame) is the slow part of a window test, so most tests share one
// running program, started once per test program on first use (SharedAppTest);
// tests of the start and the end themselves, and of what one run leaves to
// the next, start their own (AppUiTest: an empty device folder "ini/Device/0"
// in a fresh program folder, one default device, the program started and
// ended as it does).
#pragma once

#include "orvex/document/document.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/ui/app.h"
#include "orvex/shell/ui/main_frame.h"
#include "orvex/shell/window_resources.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/codepage.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"
#include "platform/ui/afxwin.h"
#include "platform/ui/model_dialog.h"
#include "platform/ui/wx_support.h"
#include "support/stderr_to_file.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace apptest {

namespace fs = std::filesystem;

inline fs::path home()
{
    return fs::path(platform::programFolder());
}

// The screen under a rectangle (screen coordinates) as the X server shows
// it. The toolkit's screen device context sees only the main window's own
// surface on some servers (dialogs above it are missing), so the X server's
// picture is read with ImageMagick's "import" where it is installed.
inline wxImage screenImage(const wxRect& rect)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    if (std::system("command -v import >/dev/null 2>&1") == 0) {
        const fs::path file = fs::temp_directory_path() / ("orvex-screen-" + std::to_string(::getpid()) + ".png");
        const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                    std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                    std::to_string(rect.y) + " +repage '" + file.string() + "' 2>/dev/null";
        wxImage image;
        if (std::system(command.c_str()) == 0 && image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) {
            std::error_code ec;
            fs::remove(file, ec);
            return image;
        }
    }
    wxScreenDC screen;
    wxBitmap shot(rect.width, rect.height);
    {
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

// The screen under a rectangle (screen coordinates), saved for people to
// look at as build/screenshots/<name>.png; a picture of the manual also
// goes into the folder $ORVEX_MANUAL_IMAGES names (the shipped pictures are
// refreshed so: ORVEX_MANUAL_IMAGES=orvex/res/manual/images).
inline bool saveScreenshot(const wxRect& rect, const std::string& name, bool forManual = false)
{
    const wxImage image = screenImage(rect);
    std::vector<fs::path> folders = {fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots"};
    const char* manual = std::getenv("ORVEX_MANUAL_IMAGES");
    if (forManual && manual != nullptr && *manual != 0)
        folders.emplace_back(manual);
    bool saved = image.IsOk();
    for (const fs::path& folder : folders) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        saved = image.SaveFile(wxString::FromUTF8((folder / (name + ".png")).string()), wxBITMAP_TYPE_PNG) && saved;
    }
    return saved;
}

using testsupport::StderrToFile;

// A dialog script's answer with this result.
inline platform::DialogAnswer answered(int result)
{
    platform::DialogAnswer answer;
    answer.result = result;
    return answer;
}

// The first line of a session's standard error that is a toolkit warning,
// critical message or failed assertion; empty when there is none.
inline std::string toolkitNoise(const std::string& text)
{
    for (const char* noise : {"Gtk-WARNING", "Gtk-CRITICAL", "GLib-GObject-WARNING", "GLib-GObject-CRITICAL",
                              "GLib-WARNING", "GLib-CRITICAL", "Gdk-WARNING", "Gdk-CRITICAL",
                              "wx assertion failed"}) {
        const size_t at = text.find(noise);
        if (at != std::string::npos)
            return text.substr(at, text.find('\n', at) - at);
    }
    return {};
}

// What the toolkit's own pop-up menu showed when it opened: its items'
// command ids, enabled ones and checked ones (in menu order, sub-menus
// walked), the labels of its enabled sub-menus, and what was picked.
struct ShownPopup {
    bool opened = false, closed = false;
    std::vector<int> items, enabled, checked;
    std::vector<std::string> subMenus;
    int picked = 0;
    bool offers(int id) const { return std::find(enabled.begin(), enabled.end(), id) != enabled.end(); }
    bool checks(int id) const { return std::find(checked.begin(), checked.end(), id) != checked.end(); }
};

// Answers the next pop-up menu with the toolkit's own menu, driven by real
// keys once it is open: Home, Down to the item of the command (the menu
// skips separators and grayed items as a person's keys do), Return; Esc
// for command 0 or a command the menu does not offer. What the menu showed
// goes to `seen`. A menu that never opens is closed with Esc after a while
// so that the test fails instead of waiting. With `held`, the last key
// (Return or Esc) is held as a hand holds it: its press closes the menu,
// its release follows at once, after the menu has gone.
inline void pickFromPopup(platform::DialogScript& script, wxWindow* invoker, int command, ShownPopup& seen,
                          bool held = false)
{
    script.answer(platform::DialogKind::PopupMenu, [invoker, command, &seen, held](platform::DialogRequest& r) {
        seen = ShownPopup{};
        // One simulator for the press and the release: a new one first
        // yields to the event loop (a long wait on a loaded machine, in
        // which the server's key repeat would press the held key again).
        auto keys = std::make_shared<wxUIActionSimulator>();
        auto onOpen = [command, &seen, held, keys](wxMenuEvent& e) {
            e.Skip();
            wxMenu* menu = e.GetMenu();
            if (seen.opened || menu == nullptr || !e.IsPopup())
                return;
            seen.opened = true;
            int stop = -1, target = -1;
            std::function<void(wxMenu*, bool)> walk = [&](wxMenu* m, bool top) {
                for (wxMenuItem* item : m->GetMenuItems()) {
                    if (item->IsSeparator())
                        continue;
                    if (top && item->IsEnabled())
                        ++stop;
                    if (item->IsSubMenu()) {
                        if (item->IsEnabled())
                            seen.subMenus.push_back(item->GetItemLabelText().utf8_string());
                        walk(item->GetSubMenu(), false);
                        continue;
                    }
                    const int id = static_cast<int>(platform::ui::fromWxId(item->GetId()));
                    seen.items.push_back(id);
                    if (item->IsEnabled())
                        seen.enabled.push_back(id);
                    if (item->IsCheckable() && item->IsChecked())
                        seen.checked.push_back(id);
                    if (top && id == command && item->IsEnabled())
                        target = stop;
                }
            };
            walk(menu, true);
            wxTheApp->CallAfter([target, held, keys] {
                auto last = [&keys, held](int key) {
                    if (held)
                        keys->KeyDown(key);
                    else
                        keys->Char(key);
                };
                if (target < 0) {
                    last(WXK_ESCAPE);
                    return;
                }
                keys->Char(WXK_HOME);
                for (int i = 0; i < target; ++i)
                    keys->Char(WXK_DOWN);
                last(WXK_RETURN);
            });
        };
        invoker->Bind(wxEVT_MENU_OPEN, onOpen);
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
        guard.StartOnce(20000);
        const int picked = r.runReal ? r.runReal() : 0;
        guard.Stop();
        invoker->Unbind(wxEVT_MENU_OPEN, onOpen);
        if (held && seen.opened)
            keys->KeyUp(picked != 0 ? WXK_RETURN : WXK_ESCAPE);
        seen.picked = picked;
        seen.closed = true;
        return answered(picked);
    });
}

// A function of a loaded library (RTLD_DEFAULT: of any library the process
// has loaded), or null.
template <class Function>
Function loadedFunction(void* library, const char* name)
{
    void* symbol = ::dlsym(library, name);
    Function function = nullptr;
    if (symbol != nullptr)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// Turns the mouse wheel where the pointer is, as a mouse does: X button
// events 4 (up) or 5 (down), one press and release a notch, through the X
// server's test extension (the one wxUIActionSimulator uses, which has no
// wheel). The libraries are looked up at run time; false without them.
inline bool turnWheel(int notches)
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    void* xtest = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (x11 == nullptr || xtest == nullptr)
        return false;
    auto open = loadedFunction<void* (*)(const char*)>(x11, "XOpenDisplay");
    auto close = loadedFunction<int (*)(void*)>(x11, "XCloseDisplay");
    auto sync = loadedFunction<int (*)(void*, int)>(x11, "XSync");
    auto fake = loadedFunction<int (*)(void*, unsigned, int, unsigned long)>(xtest, "XTestFakeButtonEvent");
    void* display = open != nullptr && close != nullptr && sync != nullptr && fake != nullptr ? open(nullptr) : nullptr;
    if (display == nullptr)
        return false;
    const unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        fake(display, button, 1, 0);
        fake(display, button, 0, 0);
    }
    sync(display, 0);
    close(display);
    return true;
}

// Answers the request of a modal window the program opens: the window is
// shown on the screen and handed to `drive` (which works it with real input
// through the X server); then a window that has not ended is ended with the
// button `closing`, or, with `closing` 0 (the drive ends it), the test fails
// and the window is cancelled. The answer is the window's result.
inline platform::DialogAnswer driveShownWindow(platform::DialogRequest& r, const std::function<void(CDialog*)>& drive,
                                               int closing)
{
    if (r.dialog == nullptr || r.dialog->GetWx() == nullptr) {
        ADD_FAILURE() << "the dialog " << r.resourceId << " has no window";
        return answered(IDCANCEL);
    }
    wxWindow* w = r.dialog->GetWx();
    w->Show();
    w->Raise();
    platform::ui::pumpEvents(3000, [w] { return w->IsShownOnScreen(); });
    platform::ui::pumpEvents(200);
    drive(r.dialog);
    if (closing == 0 && !platform::ui::pumpEvents(5000, [&r] { return r.dialog->IsEnded(); })) {
        ADD_FAILURE() << "the dialog " << r.resourceId << " did not close";
        closing = IDCANCEL;
    }
    if (!r.dialog->IsEnded())
        r.dialog->ClickButton(closing);
    return answered(r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL);
}

// While it lives, the nested dialogs of models run as real windows (as in
// the program) when an answer calls the request's runReal.
class ModelWindowsShown {
public:
    ModelWindowsShown()
    {
        m_previous = platform::setModelWindowRunner({});
        platform::setModelWindowRunner(m_previous);
        platform::ui::installModelWindows();
    }
    ~ModelWindowsShown() { platform::setModelWindowRunner(m_previous); }
    ModelWindowsShown(const ModelWindowsShown&) = delete;
    ModelWindowsShown& operator=(const ModelWindowsShown&) = delete;

private:
    platform::ModelWindowRunner m_previous;
};

// A fresh program folder: an empty device folder "ini/Device/0" only.
inline void freshProgramFolder()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home(), ec))
        fs::remove_all(entry.path(), ec);
    fs::create_directories(home() / "ini" / "Device" / "0");
    registerWindowResources();
}

// Opens the file in the started program and answers its view window (null
// when it did not open), with the window's first events handled.
inline CKViewWnd* openView(CKApp& app, const std::string& file)
{
    CDocument* doc = app.OpenDocumentFile(platform::fromUtf8(file).c_str());
    if (doc == nullptr)
        return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    auto* wnd = dynamic_cast<CKViewWnd*>(doc->GetNextView(pos));
    if (wnd != nullptr)
        platform::ui::pumpEvents(300);
    return wnd;
}

// The program shared by the tests of one test program: started on first use
// in a fresh program folder, ended before a test that starts its own and at
// the end of the test program.
class SharedApp {
public:
    static CKApp& get()
    {
        std::unique_ptr<CKApp>& app = instance();
        if (app == nullptr) {
            freshProgramFolder();
            app = std::make_unique<CKApp>();
            platform::DialogScript script;
            if (!app->InitInstance())
                ADD_FAILURE() << "the shared program did not start";
        }
        return *app;
    }
    static bool running() { return instance() != nullptr; }
    // Closes the main window as the user does and runs the exit.
    static void end()
    {
        std::unique_ptr<CKApp>& app = instance();
        if (app == nullptr)
            return;
        if (app->m_pMainWnd != nullptr)
            app->m_pMainWnd->SendMessage(WM_CLOSE);
        app->ExitInstance();
        platform::ui::pumpEvents(10);
        app.reset();
    }

private:
    static std::unique_ptr<CKApp>& instance()
    {
        static std::unique_ptr<CKApp> app;
        return app;
    }
    // Ends the shared program before the test program ends, then wx, so
    // that its modules and image handlers are freed before the exit (the
    // leak check would otherwise find them, depending on what else the
    // process loaded).
    struct Ender : ::testing::Environment {
        void TearDown() override
        {
            end();
            platform::ui::stopWx();
        }
    };
    static inline ::testing::Environment* const s_ender = ::testing::AddGlobalTestEnvironment(new Ender);
};

// What every test of the program's windows has: wx started (skipped without
// a display), a failed wx assertion during the test fails it, and helpers.
class WindowTest : public ::testing::Test {
protected:
    // False when the test was skipped.
    bool startWindows()
    {
        if (!platform::ui::startWx())
            return false;
        m_asserts = platform::ui::wxAssertFailures();
        return true;
    }
    void TearDown() override
    {
        platform::ui::pumpEvents(10);
        EXPECT_EQ(platform::ui::wxAssertFailures(), m_asserts) << "wx assertion failed (see standard error)";
    }
    static bool pump(int ms = 30, const std::function<bool()>& done = {})
    {
        return platform::ui::pumpEvents(ms, done);
    }
    static CMainFrame* mainFrame(CKApp& app) { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }

private:
    int m_asserts = 0;
};

// A test that starts the program itself, in a fresh program folder.
class AppUiTest : public WindowTest {
protected:
    void SetUp() override
    {
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        // Only one program runs at a time: the shared one ends first.
        SharedApp::end();
        freshProgramFolder();
    }
    // Closes the main window as the user does and runs the exit.
    static void closeAndExit(CKApp& app)
    {
        if (app.m_pMainWnd != nullptr)
            app.m_pMainWnd->SendMessage(WM_CLOSE);
        if (app.m_pMainWnd != nullptr)
            pump(20);
        // A frame still open here refused to close (a question nobody
        // answered): the program would tear its documents down under it.
        if (app.m_pMainWnd != nullptr) {
            ADD_FAILURE() << "the main frame did not close: was a question left unanswered?";
            app.m_pMainWnd->DestroyWindow();
            pump(20);
        }
        app.ExitInstance();
    }
};

// A test that starts the program on a drawing of squares, saved as
// "squares.dru" in the program folder and opened in a view; each square's
// box with the layer of its colour (startOn answers the layer indexes, in
// the order given). The opened drawing's question on closing is answered
// No.
class SquaresTest : public AppUiTest {
protected:
    std::vector<int> startOn(const std::vector<std::pair<CKRect, COLORREF>>& squares)
    {
        std::vector<int> layers;
        const std::string file = (home() / "squares.dru").string();
        {
            CKDoc source;
            for (const auto& [box, colour] : squares) {
                layers.push_back(source.getColorPalette()->findOrAddColor(colour));
                auto* square = new CKPath(box);
                square->setColorIndex(layers.back());
                source.getRootCompound()->addChildElement(square);
            }
            EXPECT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
        }
        m_app = std::make_unique<CKApp>();
        m_script = std::make_unique<platform::DialogScript>();
        EXPECT_TRUE(m_app->InitInstance());
        m_wnd = openView(*m_app, file);
        EXPECT_NE(m_wnd, nullptr);
        if (m_wnd != nullptr) {
            m_doc = dynamic_cast<CKDoc*>(m_wnd->GetDocument());
            m_view = m_wnd->getView();
        }
        return layers;
    }
    void TearDown() override
    {
        if (m_app) {
            m_script->answerButton(platform::DialogKind::MessageBox, IDNO);
            closeAndExit(*m_app);
        }
        m_script.reset();
        m_app.reset();
        AppUiTest::TearDown();
    }
    // A document point on the screen, through the view's transformer.
    wxPoint onScreen(double x, double y) const
    {
        CKPoint p(x, y);
        m_view->transformer().transform(p);
        return m_wnd->GetWx()->ClientToScreen(wxPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
    }
    CKObList* children() { return m_doc->getRootCompound()->getChildElementList(); }

    std::unique_ptr<CKApp> m_app;
    std::unique_ptr<platform::DialogScript> m_script;
    CKViewWnd* m_wnd = nullptr;
    CKDoc* m_doc = nullptr;
    CKView* m_view = nullptr;
    wxUIActionSimulator m_sim;
};

// A test that starts the program itself (startProgram) and ends it with
// endProgram, as the user closes it, drawings left unsaved; a program still
// running when the test ends (an assertion failed) is ended the same way.
class StartedAppTest : public AppUiTest {
protected:
    bool startProgram()
    {
        m_script = std::make_unique<platform::DialogScript>();
        m_app = std::make_unique<CKApp>();
        return m_app->InitInstance() != FALSE;
    }
    void endProgram()
    {
        if (m_app == nullptr)
            return;
        m_script->answerButton(platform::DialogKind::MessageBox, IDNO);
        closeAndExit(*m_app);
        m_app.reset();
    }
    void TearDown() override
    {
        endProgram();
        m_script.reset();
        AppUiTest::TearDown();
    }
    std::unique_ptr<platform::DialogScript> m_script;
    std::unique_ptr<CKApp> m_app;
};

// A test of the shared program: it finds the program running with its main
// frame restored and shown; documents it opened are closed after it, and
// whatever else it changes (bars, the window's place, settings) it puts
// back itself.
class SharedAppTest : public WindowTest {
protected:
    void SetUp() override
    {
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        CKApp& running = SharedApp::get();
        ASSERT_NE(mainFrame(running), nullptr) << "the shared program has no main frame";
        mainFrame(running)->ShowWindow(SW_RESTORE);
        pump(10);
    }
    void TearDown() override
    {
        if (SharedApp::running())
            SharedApp::get().CloseAllDocuments(FALSE);
        WindowTest::TearDown();
    }
};

} // namespace apptest
