// Tests of the program's windows: each test gets an empty device folder
// "ini/Device/0" in a fresh program folder (one default device), starts the
// application object as the program does and ends it the same way.
#pragma once

#include "orvex/app/module_folder.h"
#include "orvex/app/setting.h"
#include "orvex/app/ui/app.h"
#include "orvex/app/ui/main_frame.h"
#include "orvex/res/window_resources.h"
#include "platform/path_map.h"
#include "platform/ui/afxwin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace apptest {

namespace fs = std::filesystem;

inline fs::path home()
{
    return fs::path(platform::programFolder());
}

class AppUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::ui::startWx())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        m_asserts = platform::ui::wxAssertFailures();
        // A fresh program folder per test.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(home(), ec))
            fs::remove_all(entry.path(), ec);
        fs::create_directories(home() / "ini" / "Device" / "0");
        registerWindowResources();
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
    // Closes the main window as the user does and runs the exit.
    static void closeAndExit(CKApp& app)
    {
        if (app.m_pMainWnd != nullptr)
            app.m_pMainWnd->SendMessage(WM_CLOSE);
        app.ExitInstance();
    }

private:
    int m_asserts = 0;
};

} // namespace apptest
