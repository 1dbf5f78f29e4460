// A connected link to the in-process controller simulator, and the message
// boxes a model showed.
#pragma once

#include "armctl/armsim_fixture.h"
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "platform/message_box.h"

#include <memory>
#include <string>
#include <vector>

// Connects in its constructor. Members are destroyed in reverse order, so the sink goes before the
// reachability object and the simulator it depends on; keep the sink last.
struct SimLink {
    explicit SimLink(armsim::Options options = {}) : sim(std::move(options))
    {
        // Set before connect() so that it is in force when the link is opened.
        CKSocketIOJobExporter::setDefaultReachability(&reach);
        sink = std::make_unique<CKSocketIOJobExporter>(CString(L"127.0.0.1"), sim.port(), 2000);
        EXPECT_TRUE(sink->connect(false));
    }
    ~SimLink()
    {
        if (sink && sink->isConnected())
            sink->closeConnection();
        // The default points at a member of this object, so it must be cleared before that member
        // is gone.
        CKSocketIOJobExporter::setDefaultReachability(nullptr);
    }
    Sim sim;
    CKAlwaysReachable reach;
    std::unique_ptr<CKSocketIOJobExporter> sink;
};

// The boxes shown while it lives, answered by `answer`.
struct Boxes {
    explicit Boxes(int answer = IDOK)
    {
        // The list of shown boxes is shared by the program; clearing it keeps earlier boxes out of
        // texts().
        platform::clearShownMessageBoxes();
        // The answer is captured by value because the handler outlives the constructor call.
        m_previous = platform::setMessageBoxHandler([answer](const CString&, UINT) { return answer; });
    }
    ~Boxes() { platform::setMessageBoxHandler(m_previous); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& b : platform::shownMessageBoxes())
            out.push_back(b.text.ToUtf8());
        return out;
    }

private:
    platform::MessageBoxHandler m_previous;
};

inline armsim::Bytes bytesOf(const std::string& s)
{
    return armsim::Bytes(s.begin(), s.end());
}
