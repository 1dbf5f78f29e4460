/*
 * Builds the adapter list by joining three sources on the interface name: the sysfs entries, the
 * routing table and the interface addresses. listNetAdapters makes one adapter per sysfs entry,
 * sorts them, and then attaches addresses and gateway. The files are read below the root of the
 * current NetworkFacts, and the addresses come from its virtual methods. That source is a shared
 * pointer which is not owned, so an installed source must outlive every call that may still be
 * using it.
 */
#include "platform/net_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const platform::NetworkFacts& systemFacts()
{
    static const platform::NetworkFacts facts;
    return facts;
}

// Null stands for the system's own facts. The pointer is atomic, but the object behind it gets no
// protection from this.
std::atomic<const platform::NetworkFacts*> g_facts{nullptr};

const platform::NetworkFacts& facts()
{
    const platform::NetworkFacts* f = g_facts.load();
    return f != nullptr ? *f : systemFacts();
}

std::string dotted(const in_addr& a)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The first line of a small sysfs file, without its line end; empty when
// the file cannot be read.
std::string firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

unsigned number(const std::string& text, unsigned fallback)
{
    // Nine digits at most give 999999999, which fits 32 bits, so stoul cannot throw. A sign, a
    // space or a hex prefix gives the fallback.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return fallback;
    return static_cast<unsigned>(std::stoul(text));
}

// "aa:bb:..." as bytes; anything that is not pairs of hex digits gives none.
std::vector<uint8_t> macBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    if (text.empty())
        return bytes;
    // Each step covers two digits and the colon after them. "aa:b" fails at its second step,
    // because a lone digit is no pair, and the bytes already read are dropped.
    for (size_t i = 0; i < text.size(); i += 3) {
        if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])) || (i + 2 < text.size() && text[i + 2] != ':'))
            return {};
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

unsigned adapterType(const std::filesystem::path& dir)
{
    // An unreadable type file reads as 0, which falls through to ADAPTER_TYPE_OTHER.
    switch (number(firstLine(dir / "type"), 0)) {
    case 1: {
        std::error_code ec;
        // With the error code exists() does not throw; a failed look counts as no entry, so the
        // adapter is Ethernet.
        return std::filesystem::exists(dir / "wireless", ec) ? platform::ADAPTER_TYPE_WIRELESS
                                                             : platform::ADAPTER_TYPE_ETHERNET;
    }
    case 772:
        return platform::ADAPTER_TYPE_LOOPBACK;
    case 512:
        return platform::ADAPTER_TYPE_PPP;
    case 256:
        return platform::ADAPTER_TYPE_SLIP;
    default:
        return platform::ADAPTER_TYPE_OTHER;
    }
}

// The first non-zero gateway of each interface in the routing table. The
// table prints each address as the 32-bit number of its bytes in memory.
std::vector<std::pair<std::string, std::string>> gateways(const std::filesystem::path& routeFile)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(routeFile, std::ios::binary);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        // Exactly eight hex digits fit 32 bits, so the stoul below cannot throw. Lines of another
        // form are skipped.
        if (!(fields >> name >> destination >> gateway) || gateway.size() != 8 ||
            gateway.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            continue;
        in_addr a{};
        a.s_addr = static_cast<uint32_t>(std::stoul(gateway, nullptr, 16));
        if (a.s_addr == 0)
            continue;
        // Only the first gateway for a name is kept, so the order of the routing table decides.
        if (std::none_of(out.begin(), out.end(), [&](const auto& g) { return g.first == name; }))
            out.emplace_back(name, dotted(a));
    }
    return out;
}

} // namespace

std::vector<platform::InterfaceAddress> platform::NetworkFacts::interfaceAddresses() const
{
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, so the adapters are still listed, only without addresses.
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // getifaddrs may list an interface with a null address, and the family must be known
        // before the cast to sockaddr_in.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_name == nullptr)
            continue;
        InterfaceAddress a;
        a.interfaceName = i->ifa_name;
        a.address = dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
        a.mask = i->ifa_netmask != nullptr ? dotted(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr)
                                           : "0.0.0.0";
        out.push_back(a);
    }
    ::freeifaddrs(list);
    return out;
}

std::optional<std::vector<std::string>> platform::NetworkFacts::hostAddresses() const
{
    // The call gets one byte less than the array holds, so the last byte stays zero and ends the
    // name even if it was cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* results = nullptr;
    // A name that does not resolve is an empty list; nullopt is kept for a host whose name cannot
    // be read.
    if (::getaddrinfo(name, nullptr, &hints, &results) != 0)
        return out;
    for (const addrinfo* r = results; r != nullptr; r = r->ai_next) {
        if (r->ai_family == AF_INET && r->ai_addr != nullptr)
            out.push_back(dotted(reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr));
    }
    ::freeaddrinfo(results);
    return out;
}

void platform::setNetworkFacts(const NetworkFacts* f)
{
    g_facts.store(f);
}

std::optional<std::vector<platform::NetAdapter>> platform::listNetAdapters()
{
    const NetworkFacts& source = facts();
    const std::filesystem::path root(source.root());
    const std::filesystem::path netDir = root / "sys/class/net";
    std::error_code ec;
    // With the error code the constructor does not throw when the folder is missing.
    std::filesystem::directory_iterator it(netDir, ec);
    if (ec)
        return std::nullopt;
    std::vector<NetAdapter> adapters;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        const std::filesystem::path dir = it->path();
        NetAdapter a;
        a.name = dir.filename().string();
        a.index = number(firstLine(dir / "ifindex"), 0);
        a.type = adapterType(dir);
        a.up = firstLine(dir / "operstate") == "up";
        a.mac = macBytes(firstLine(dir / "address"));
        adapters.push_back(std::move(a));
    }
    std::sort(adapters.begin(), adapters.end(), [](const NetAdapter& x, const NetAdapter& y) {
        // Unreadable indices are all 0 and come first; the name then breaks the tie, so the order
        // does not depend on the directory's.
        return x.index != y.index ? x.index < y.index : x.name < y.name;
    });
    const auto routes = gateways(root / "proc/net/route");
    const auto addresses = source.interfaceAddresses();
    for (NetAdapter& a : adapters) {
        for (const InterfaceAddress& address : addresses) {
            if (address.interfaceName == a.name)
                a.addresses.push_back(address);
        }
        for (const auto& route : routes) {
            if (route.first == a.name) {
                a.gateway = route.second;
                break;
            }
        }
    }
    return adapters;
}

std::optional<std::vector<std::string>> platform::hostIpv4Addresses()
{
    return facts().hostAddresses();
}
