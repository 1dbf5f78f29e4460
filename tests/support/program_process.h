// The program itself in a process of its own, as a user starts it, for the
// tests that drive it through the X server with xdotool: its start in a
// program folder of its own, its visible windows, their places and titles,
// and its end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace programtest {

namespace fs = std::filesystem;

// The standard output of a shell command.
inline std::string output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

inline bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0 && std::getenv("DISPLAY") != nullptr;
}

// Polls until the condition holds; false when it did not within the
// (generous) limit.
inline bool waitFor(const std::function<bool()>& done, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Whether a window (of any program on the display) is a tooltip: its type
// (_NET_WM_WINDOW_TYPE) says so. A program's tooltips carry its name as
// their title, as its message boxes do, and come and go as the pointer
// rests on a toolbar button. False for a window gone meanwhile, and without
// a display. The X library is the one the toolkit loaded, reached by name
// (its header's macros would clash with the test framework's names).
inline bool isTooltipWindow(unsigned long window)
{
    using Display = void;
    using ErrorHandler = int (*)(Display*, void*);
    using GetProperty = int (*)(Display*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                                int*, unsigned long*, unsigned long*, unsigned char**);
    // A loaded function by name (an object pointer becomes a function
    // pointer through its bytes).
    auto function = [](auto& f, const char* name) {
        void* symbol = ::dlsym(RTLD_DEFAULT, name);
        std::memcpy(&f, &symbol, sizeof f);
    };
    Display* (*open)(const char*) = nullptr;
    unsigned long (*internAtom)(Display*, const char*, int) = nullptr;
    GetProperty getProperty = nullptr;
    int (*freeData)(void*) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    ErrorHandler (*setHandler)(ErrorHandler) = nullptr;
    function(open, "XOpenDisplay");
    function(internAtom, "XInternAtom");
    function(getProperty, "XGetWindowProperty");
    function(freeData, "XFree");
    function(sync, "XSync");
    function(setHandler, "XSetErrorHandler");
    if (open == nullptr || internAtom == nullptr || getProperty == nullptr || freeData == nullptr || sync == nullptr ||
        setHandler == nullptr)
        return false;
    // One connection of the test's own for every question, kept open.
    static Display* const display = open(nullptr);
    if (display == nullptr)
        return false;
    constexpr unsigned long kAtomType = 4; // XA_ATOM
    static const unsigned long type = internAtom(display, "_NET_WM_WINDOW_TYPE", 0);
    static const unsigned long tooltip = internAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", 0);
    // A window gone meanwhile is no error of the test's (Xlib's own handler
    // would end the process).
    const ErrorHandler previous = setHandler([](Display*, void*) { return 0; });
    unsigned long actualType = 0, count = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    bool isTooltip = false;
    if (getProperty(display, window, type, 0, 8, 0, kAtomType, &actualType, &format, &count, &after, &data) == 0 &&
        data != nullptr) {
        // Format 32 data come as longs.
        if (actualType == kAtomType && format == 32) {
            const auto* types = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                isTooltip = isTooltip || types[i] == tooltip;
        }
        freeData(data);
    }
    sync(display, 0);
    setHandler(previous);
    return isTooltip;
}

// The program running in its own process, in a program folder of its own
// (an empty device folder, so one default machine), opening the file given
// on its command line; ended by the test if the test did not see it end.
class ProgramProcess {
public:
    // The program runs in `workFolder` when one is given, and is started
    // through `launcher` (a command that ends by running its last two
    // arguments, the program and the file, in its own process) when one is.
    // `environment` holds further "NAME=VALUE" settings of the program's.
    ProgramProcess(const fs::path& folder, const fs::path& file, const fs::path& workFolder = {},
                   const std::vector<std::string>& launcher = {}, const std::vector<std::string>& environment = {})
        : m_folder(folder)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (!workFolder.empty() && ::chdir(workFolder.c_str()) != 0)
                ::_exit(126);
            ::setenv("ORVEX_HOME", folder.c_str(), 1);
            for (const std::string& setting : environment) {
                const size_t eq = setting.find('=');
                if (eq != std::string::npos)
                    ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
            }
            // The toolkit's libraries keep their caches to the end, as in
            // every window test: their leaks at exit are not the program's.
            if (std::getenv("LSAN_OPTIONS") == nullptr) {
                const std::string supp = (fs::path(ORVEX_TEST_DATA).parent_path().parent_path() / "scripts" /
                                          "lsan-ui.supp").string();
                ::setenv("LSAN_OPTIONS", ("suppressions=" + supp + ":print_suppressions=0").c_str(), 1);
            }
            const std::string program = std::string(ORVEX_BIN_DIR) + "/Orvex";
            if (!launcher.empty()) {
                std::vector<std::string> args = launcher;
                args.push_back(program);
                args.push_back(file.string());
                std::vector<char*> argv;
                for (std::string& a : args)
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                ::execvp(argv[0], argv.data());
                ::_exit(127);
            }
            ::execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ProgramProcess()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The program's visible windows (the main window, its boxes and
    // dialogs, pop-up menus). Its tooltips are left out: they carry the
    // program's name as their title, as its boxes do, and come whenever the
    // pointer rests on a toolbar button, so a test that looks for a box or
    // counts the windows would take one for a box.
    std::vector<std::string> windows() const { return visibleWindows(false); }
    // The program's tooltips shown.
    std::vector<std::string> tooltips() const { return visibleWindows(true); }
    // Waits until the process has ended: true with its status.
    bool ended(int seconds, int& status)
    {
        const bool done = waitFor(
            [this] {
                int s = 0;
                if (::waitpid(m_pid, &s, WNOHANG) != m_pid)
                    return false;
                m_status = s;
                m_ended = true;
                return true;
            },
            seconds);
        status = m_status;
        return done;
    }

private:
    std::vector<std::string> visibleWindows(bool tooltips) const
    {
        std::istringstream in(output("xdotool search --onlyvisible --pid " + std::to_string(m_pid) + " 2>/dev/null"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && isTooltipWindow(std::stoul(line)) == tooltips)
                out.push_back(line);
        return out;
    }

    fs::path m_folder;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry geometryOf(const std::string& window)
{
    Geometry g;
    std::istringstream in(output("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

inline std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program's main window (its visible window wider than 400 pixels);
// empty when none showed.
inline std::string mainWindowOf(const ProgramProcess& program)
{
    std::string main;
    waitFor([&] {
        for (const std::string& w : program.windows())
            if (geometryOf(w).width > 400)
                main = w;
        return !main.empty();
    });
    return main;
}

} // namespace programtest
