#include "platform/message_pump.h"

#include <atomic>
#include <thread>
#include <utility>

namespace platform {

namespace {

MessagePump& installedPump()
{
    static MessagePump pump;
    return pump;
}

// The thread that installed the pump: window events are that thread's
// alone, so a worker's call runs no pump.
std::atomic<std::thread::id>& pumpThread()
{
    static std::atomic<std::thread::id> id;
    return id;
}

} // namespace

MessagePump setMessagePump(MessagePump pump)
{
    pumpThread() = std::this_thread::get_id();
    std::swap(installedPump(), pump);
    return pump;
}

void pumpMessages()
{
    if (pumpThread().load() != std::this_thread::get_id())
        return;
    // A copy: a handler the pump runs may install another pump.
    const MessagePump pump = installedPump();
    if (pump)
        pump();
}

} // namespace platform
