// The window manager of the test program's X server, shared by the tests
// that run the program's windows under one.
#pragma once

#include "support/toolkit_windows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace managedtest {

using testsupport::toolkitFunction;

// The window manager of the test program's X server: openbox, started on
// first use and ended with the test program.
class WindowManager : public ::testing::Environment {
public:
    // True once a window manager runs on the display (started here when
    // none ran); false without a display or without openbox.
    static bool ensure()
    {
        static WindowManager* const manager = [] {
            auto* m = new WindowManager;
            ::testing::AddGlobalTestEnvironment(m);
            return m;
        }();
        return manager->start();
    }
    void TearDown() override
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    // Whether some client owns the window manager selection of screen 0.
    static bool managed()
    {
        auto open = toolkitFunction<Display* (*)(const char*)>("XOpenDisplay");
        auto close = toolkitFunction<int (*)(Display*)>("XCloseDisplay");
        auto internAtom = toolkitFunction<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
        auto owner = toolkitFunction<Window (*)(Display*, Atom)>("XGetSelectionOwner");
        if (open == nullptr || close == nullptr || internAtom == nullptr || owner == nullptr)
            return false;
        Display* display = open(nullptr);
        if (display == nullptr)
            return false;
        const bool owned = owner(display, internAtom(display, "WM_S0", False)) != None;
        close(display);
        return owned;
    }
    bool start()
    {
        if (std::getenv("DISPLAY") == nullptr)
            return false;
        if (managed())
            return true;
        if (m_pid > 0 || std::system("command -v openbox >/dev/null 2>&1") != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Its own messages (no menu file and the like) are not the
            // program's.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!managed()) {
            if (std::chrono::steady_clock::now() > until || ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    pid_t m_pid = -1;
};

} // namespace managedtest
