// A wait box for the tests of the models: installed while it lives
// (platform/wait_box.h), it records every wait (text and poll period), the
// thread it ran on, and what it saw of the done flag. Each look at the flag
// is one poll; `onPoll` runs after each look that found the work not done
// (a test releases its worker there, so the box is known to have waited).
#pragma once

#include "platform/wait_box.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class WaitBoxRecorder {
public:
    struct Wait {
        std::string text;
        int pollMs = 0;
        int polls = 0;          // looks at the flag, the last one finding it set
        bool sawUnfinished = false;
        std::thread::id thread;
    };

    WaitBoxRecorder()
    {
        m_previous = platform::setWaitBox([this](const std::atomic<bool>& done, const CString& text, int pollMs) {
            Wait w;
            w.text = text.ToUtf8();
            w.pollMs = pollMs;
            w.thread = std::this_thread::get_id();
            for (;;) {
                ++w.polls;
                if (done.load())
                    break;
                w.sawUnfinished = true;
                if (onPoll)
                    onPoll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard lock(m_mutex);
            m_waits.push_back(w);
        });
    }
    ~WaitBoxRecorder() { platform::setWaitBox(std::move(m_previous)); }
    WaitBoxRecorder(const WaitBoxRecorder&) = delete;
    WaitBoxRecorder& operator=(const WaitBoxRecorder&) = delete;

    std::vector<Wait> waits() const
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Wait& w : waits())
            out.push_back(w.text);
        return out;
    }

    std::function<void()> onPoll;

private:
    mutable std::mutex m_mutex;
    std::vector<Wait> m_waits;
    platform::WaitBox m_previous;
};

} // namespace testsupport
