#include "rdcam/virtual_controller.h"

#include "rdcam/rdcam.h"
#include "platform/local_time.h"

#include <cstring>
#include <mutex>

namespace {

struct Controller {
    std::mutex mutex;
    rdcam::VirtualState state;
    int failuresLeft = 0;
    uint32_t openDelay = 0;
};

Controller& controller()
{
    static Controller c;
    return c;
}

} // namespace

void rdcam::resetVirtualController()
{
    Controller& c = controller();
    std::lock_guard lock(c.mutex);
    c.state = VirtualState{};
    c.failuresLeft = 0;
    c.openDelay = 0;
}

void rdcam::failNextOpens(int count)
{
    Controller& c = controller();
    std::lock_guard lock(c.mutex);
    c.failuresLeft = count > 0 ? count : 0;
}

void rdcam::setOpenDelay(uint32_t milliseconds)
{
    Controller& c = controller();
    std::lock_guard lock(c.mutex);
    c.openDelay = milliseconds;
}

rdcam::VirtualState rdcam::virtualState()
{
    Controller& c = controller();
    std::lock_guard lock(c.mutex);
    return c.state;
}

RD_STATUS RD_Open(int linkType, int port, const char* address)
{
    Controller& c = controller();
    uint32_t delay = 0;
    {
        std::lock_guard lock(c.mutex);
        ++c.state.opens;
        c.state.address = address != nullptr ? address : "";
        if (c.state.open) {
            // One connection at a time: a new open drops the old one.
            c.state.open = false;
            ++c.state.closes;
        }
        if (address == nullptr)
            return RD_ERR_ARGUMENT;
        if (std::strcmp(address, rdcam::VIRTUAL_ADDRESS) != 0)
            return RD_ERR_CONNECT;
        delay = c.openDelay;
    }
    // The wait runs unlocked, so the controller can be inspected meanwhile.
    if (delay > 0)
        Sleep(delay);
    std::lock_guard lock(c.mutex);
    if (c.failuresLeft > 0) {
        --c.failuresLeft;
        return RD_ERR_CONNECT;
    }
    c.state.open = true;
    c.state.linkType = linkType;
    c.state.port = port;
    return RD_OK;
}

RD_STATUS RD_Close()
{
    Controller& c = controller();
    std::lock_guard lock(c.mutex);
    if (!c.state.open)
        return RD_ERR_NOT_OPEN;
    c.state.open = false;
    ++c.state.closes;
    return RD_OK;
}
