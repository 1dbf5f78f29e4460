// The controller simulator run in-process on loopback for the link's
// tests, with the event lines it reported.
#pragma once

#include "tools/armsim/armsim_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    // Waits up to `ms` for the line; whether it came.
    bool waitFor(const std::string& line, int ms = 2000)
    {
        for (int waited = 0; !saw(line); waited += 10) {
            if (waited >= ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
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

