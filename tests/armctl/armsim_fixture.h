// The controller simulator run in-process on loopback for the link's
// tests, with the event lines it reported.
#pragma once

#include "tools/armsim/armsim_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The time-out of a link to the simulator in the tests: far beyond any
// answer of the simulator on loopback, however loaded the machine. Tests of
// a time-out itself run it on a simulated clock.
inline constexpr int kLinkTimeoutMs = 30000;

class Sim {
public:
    explicit Sim(armsim::Options options = {})
        : m_server(options, [this](const std::string& line) {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_lines.push_back(line);
          })
    {
        std::string error;
        EXPECT_TRUE(m_server.start(error)) << error;
    }
    int port() const { return m_server.port(); }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool saw(const std::string& line)
    {
        auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Waits for the line; whether it came. The deadline only ends a wait
    // for a line that never comes, so it is far beyond any loaded machine.
    bool waitFor(const std::string& line, int ms = 30000)
    {
        return waitUntil([&] { return saw(line); }, ms);
    }
    // How many event lines begin with the prefix.
    size_t count(const std::string& prefix)
    {
        auto l = lines();
        return static_cast<size_t>(
            std::count_if(l.begin(), l.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    // Waits until at least n event lines begin with the prefix; their count.
    size_t waitForCount(const std::string& prefix, size_t n, int ms = 30000)
    {
        waitUntil([&] { return count(prefix) >= n; }, ms);
        return count(prefix);
    }

private:
    bool waitUntil(const std::function<bool()>& done, int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    armsim::Server m_server;
};

inline armsim::Options withFaults(std::initializer_list<const char*> faults, int jobMs = 3000)
{
    armsim::Options o;
    o.jobMs = jobMs;
    for (const char* text : faults) {
        armsim::Fault f;
        std::string error;
        EXPECT_TRUE(armsim::parseFault(text, f, error)) << error;
        o.faults.push_back(f);
    }
    return o;
}

