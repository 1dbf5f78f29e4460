#include "platform/message_pump.h"

#include <utility>

namespace platform {

namespace {

MessagePump& installedPump()
{
    static MessagePump pump;
    return pump;
}

} // namespace

MessagePump setMessagePump(MessagePump pump)
{
    std::swap(installedPump(), pump);
    return pump;
}

void pumpMessages()
{
    // A copy: a handler the pump runs may install another pump.
    const MessagePump pump = installedPump();
    if (pump)
        pump();
}

} // namespace platform
