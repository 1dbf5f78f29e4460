// Window tests: wx is started once per test executable (under the virtual
// X server the test script runs); every window test derives from UiTest,
// which fails a test during which wx reported a failed assertion (the layer
// prints each one to standard error).
#pragma once

#include "platform/dialog_hook.h"
#include "platform/ui/afxwin.h"

#include <gtest/gtest.h>

namespace uitest {

// Ends wx once every test has run, so that its modules and image handlers
// are freed before the program exits.
class WxEnvironment : public ::testing::Environment {
public:
    void TearDown() override { platform::ui::stopWx(); }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!platform::ui::startWx())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        if (!registered) {
            registered = true;
            ::testing::AddGlobalTestEnvironment(new WxEnvironment);
        }
        m_asserts = platform::ui::wxAssertFailures();
    }
    void TearDown() override
    {
        pump(10);
        EXPECT_EQ(platform::ui::wxAssertFailures(), m_asserts) << "wx assertion failed (see standard error)";
    }

    // Handles events for a while, or until done answers true.
    static bool pump(int ms = 30, const std::function<bool()>& done = {})
    {
        return platform::ui::pumpEvents(ms, done);
    }

private:
    int m_asserts = 0;
};

} // namespace uitest
