// Tests of the program's windows. Starting the program (application object
// and main frame) is the slow part of a window test, so most tests share one
// running program, started once per test program on first use (SharedAppTest);
// tests of the start and the end themselves, and of what one run leaves to
// the next, start their own (AppUiTest: an empty device folder "ini/Device/0"
// in a fresh program folder, one default device, the program started and
// ended as it does).
#pragma once

#include "orvex/app/module_folder.h"
#include "orvex/app/setting.h"
#include "orvex/app/ui/app.h"
#include "orvex/app/ui/main_frame.h"
#include "orvex/res/window_resources.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "platform/ui/afxwin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace apptest {

namespace fs = std::filesystem;

inline fs::path home()
{
    return fs::path(platform::programFolder());
}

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
    // Ends the shared program before the test program ends.
    struct Ender : ::testing::Environment {
        void TearDown() override { end(); }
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
