// The computer's network adapters and host addresses, as the system's
// adapter lists give them: one adapter per network interface, in interface
// index order, named by the interface name.
//
// Facts come from a NetworkFacts source: the system's reads the sysfs tree
// "sys/class/net" and the routing table "proc/net/route" under "/", the
// IPv4 addresses of the interfaces (getifaddrs) and the addresses the host's
// own name resolves to. Tests install a source with a folder of their own
// and their own addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Adapter types as the system's adapter lists number them.
inline constexpr unsigned ADAPTER_TYPE_OTHER = 1;
inline constexpr unsigned ADAPTER_TYPE_ETHERNET = 6;
inline constexpr unsigned ADAPTER_TYPE_PPP = 23;
inline constexpr unsigned ADAPTER_TYPE_LOOPBACK = 24;
inline constexpr unsigned ADAPTER_TYPE_SLIP = 28;
inline constexpr unsigned ADAPTER_TYPE_WIRELESS = 71;

struct InterfaceAddress {
    std::string interfaceName;
    std::string address;  // dotted IPv4
    std::string mask;     // dotted IPv4
};

struct NetAdapter {
    std::string name;                     // the interface name; also its description
    unsigned index = 0;                   // the interface index
    unsigned type = ADAPTER_TYPE_OTHER;
    bool up = false;                      // operational state "up"
    std::vector<uint8_t> mac;             // as long as the system gives it (none: empty)
    std::vector<InterfaceAddress> addresses;
    std::string gateway = "0.0.0.0";      // the interface's first gateway
};

class NetworkFacts {
public:
    virtual ~NetworkFacts() = default;
    // The folder holding "sys/class/net" and "proc/net/route".
    virtual std::string root() const { return "/"; }
    // Every IPv4 address of every interface.
    virtual std::vector<InterfaceAddress> interfaceAddresses() const;
    // The IPv4 addresses the host's own name resolves to (stream sockets,
    // TCP, any family asked, IPv4 kept); nullopt when the host has no name.
    virtual std::optional<std::vector<std::string>> hostAddresses() const;
};

// Installs a source (not owned); nullptr restores the system's.
void setNetworkFacts(const NetworkFacts* facts);

// The adapters in index order; nullopt when the interface list cannot be
// read. The type of an interface is its sysfs type read as follows: 1 is
// Ethernet, or wireless when the interface has a "wireless" entry; 772
// loopback, 512 PPP, 256 SLIP; any other is OTHER. The gateway is the first
// non-zero gateway of the interface's routes.
std::optional<std::vector<NetAdapter>> listNetAdapters();
std::optional<std::vector<std::string>> hostIpv4Addresses();

} // namespace platform
