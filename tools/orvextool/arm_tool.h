// What the `orvextool arm` commands share: the options before the command
// and the commands that run their own connections (download, jog).
#pragma once

#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "platform/message_box.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKDevice;
class CKSetting;

namespace orvextool {

// A progress listener that asks to cancel from a percentage on (-1: never);
// prints nothing.
class CancelAt : public CKProgress {
public:
    explicit CancelAt(long percent) : m_lPercent(percent) {}
    void setText(CString) override {}
    int setPercent(int percent) override
    {
        const bool cancel = m_lPercent >= 0 && percent >= m_lPercent;
        m_bCancelled = m_bCancelled || cancel;
        return cancel ? 1 : 0;
    }
    // Whether it has answered cancel.
    bool cancelled() const { return m_bCancelled; }

private:
    long m_lPercent;
    bool m_bCancelled = false;
};

struct ArmArgs {
    std::string host = "127.0.0.1";
    long port = -1;
    long timeout = 2000;
    long tries = 1;
    bool noPing = false;
    long device = -1;        // --device N; -1: the current device
    std::vector<char*> rest; // the command and its arguments
};

// download [--stored] JOB [--name NAME] [--params-ok] [--offline PATH] [--cancel-at PCT]
int armDownload(const ArmArgs& args);
// jog up|down|left|right [--mm D] [--hold MS] [--presses K]
int armJog(const ArmArgs& args);

// The device the commands work for: device N of the program's settings
// folder, else its current device, else the default ARM device (in memory
// only). `device` is null, after a message on standard error, for a device N
// that does not exist.
struct ArmToolDevice {
    std::unique_ptr<CKSetting> settings; // holds the loaded device list
    std::unique_ptr<CKDevice> owned;     // the default device
    CKDevice* device = nullptr;
    explicit ArmToolDevice(long index);
    ~ArmToolDevice();
};

// Answers the message boxes while it lives: `decide` picks the answer of a
// question (0: its default button); every box is printed on standard error
// as "box: TEXT", a question's line ending in its answer.
class BoxScript {
public:
    explicit BoxScript(std::function<int(const CString&)> decide);
    ~BoxScript();
    BoxScript(const BoxScript&) = delete;
    BoxScript& operator=(const BoxScript&) = delete;

private:
    platform::MessageBoxHandler m_previous;
};

// Sets the default reachability for the sinks made while it lives (always
// reachable when asked: no ping before connecting).
class ReachabilityScope {
public:
    explicit ReachabilityScope(bool always);
    ~ReachabilityScope();
    ReachabilityScope(const ReachabilityScope&) = delete;
    ReachabilityScope& operator=(const ReachabilityScope&) = delete;

private:
    CKAlwaysReachable m_always;
};

} // namespace orvextool
