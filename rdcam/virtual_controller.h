// Control of the virtual RD controller inside the RD library, for tests and
// the developers' tools; the program itself never calls these. Delays are
// spent through the platform's Sleep, so a test that installs a virtual
// clock (platform/local_time.h) spends no real time.
#pragma once

#include <cstdint>
#include <string>

namespace rdcam {

// The address the virtual controller answers at (any port).
inline constexpr const char* VIRTUAL_ADDRESS = "192.168.10.100";

// What the controller has seen since the last reset.
struct VirtualState {
    bool open = false;      // a connection is open
    int opens = 0;          // RD_Open calls, whatever their result
    int closes = 0;         // RD_Close calls that closed a connection
    int linkType = 0;       // of the last open that succeeded
    int port = 0;
    std::string address;    // of the last RD_Open call
};

// Back to the start: closed, no failures planned, no delay, counts zero.
void resetVirtualController();
// The next `count` opens at the controller's address fail after their delay.
void failNextOpens(int count);
// Each open at the controller's address spends this many milliseconds
// before it answers (a refused address answers at once).
void setOpenDelay(uint32_t milliseconds);
VirtualState virtualState();

} // namespace rdcam
