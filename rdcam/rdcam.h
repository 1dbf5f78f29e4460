// The RD controller library: the calls the program makes to reach an RD
// controller. Every call answers a 16-bit status, 0 for success.
//
// This library drives no hardware: it talks to a virtual RD controller built
// into it (see virtual_controller.h), which answers at the network address
// "192.168.10.100" on any port and refuses every other address at once. The
// library holds one connection at a time.
#pragma once

#include <cstdint>

using RD_STATUS = uint16_t;

// Status codes.
inline constexpr RD_STATUS RD_OK = 0;
inline constexpr RD_STATUS RD_ERR_CONNECT = 1;    // no controller answered at the address
inline constexpr RD_STATUS RD_ERR_ARGUMENT = 2;   // no address given
inline constexpr RD_STATUS RD_ERR_NOT_OPEN = 3;   // no connection to close

extern "C" {

// Opens the connection to the controller at the address ("A.B.C.D") over
// the link type (1 network, others the USB link; the virtual controller
// answers on either) and port. An open connection is closed first.
RD_STATUS RD_Open(int linkType, int port, const char* address);
// Closes the connection.
RD_STATUS RD_Close();

}
