#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "network/hawknl/nl_internal.h"

static_assert(sizeof(sockaddr_in) <= sizeof(NLaddress::addr), "an address holds a sockaddr_in");

void AddressFromSystem(const sockaddr_in& system, NLaddress* address) {
    std::memset(address, 0, sizeof(*address));
    std::memcpy(address->addr, &system, sizeof(system));
    address->valid = NL_TRUE;
}

sockaddr_in AddressToSystem(const NLaddress& address) {
    sockaddr_in system;
    std::memcpy(&system, address.addr, sizeof(system));
    system.sin_family = AF_INET;
    return system;
}

std::vector<sockaddr_in> LocalAddresses() {
    std::vector<sockaddr_in> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        sockaddr_in address;
        std::memcpy(&address, entry->ifa_addr, sizeof(address));
        address.sin_port = 0;
        found.push_back(address);
    }
    freeifaddrs(list);
    return found;
}

namespace {
// The port of a text after its ':': empty is 0, otherwise decimal digits
// only, up to 65535. false for anything else.
bool PortFromText(const char* text, uint16_t* port) {
    uint32_t value = 0;
    for (const char* c = text; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*c - '0');
        if (value > 65535) return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}
}  // namespace

NLboolean nlGetAddrFromName(const NLchar* name, NLaddress* address) {
    if (name == nullptr || address == nullptr) return SetNlError(NL_NULL_POINTER);
    std::memset(address, 0, sizeof(*address));
    std::string host = name;
    uint16_t port = 0;
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        if (!PortFromText(host.c_str() + colon + 1, &port)) return SetNlError(NL_BAD_ADDR);
        host.erase(colon);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return SetNlError(NL_BAD_ADDR);
    sockaddr_in found;
    std::memcpy(&found, result->ai_addr, sizeof(found));
    freeaddrinfo(result);
    found.sin_port = htons(port);
    AddressFromSystem(found, address);
    return NL_TRUE;
}

NLboolean nlSetAddrPort(NLaddress* address, NLushort port) {
    if (address == nullptr) return SetNlError(NL_NULL_POINTER);
    sockaddr_in system = AddressToSystem(*address);
    system.sin_port = htons(port);
    std::memcpy(address->addr, &system, sizeof(system));
    return NL_TRUE;
}

NLushort nlGetPortFromAddr(const NLaddress* address) {
    if (address == nullptr) {
        SetNlError(NL_NULL_POINTER);
        return 0;
    }
    return ntohs(AddressToSystem(*address).sin_port);
}

NLchar* nlAddrToString(const NLaddress* address, NLchar* string) {
    if (address == nullptr || string == nullptr) {
        SetNlError(NL_NULL_POINTER);
        return nullptr;
    }
    sockaddr_in system = AddressToSystem(*address);
    uint32_t ip = ntohl(system.sin_addr.s_addr);
    int length = std::snprintf(string, NL_MAX_ADDRESS_TEXT, "%u.%u.%u.%u", ip >> 24,
                               (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    if (system.sin_port != 0)
        std::snprintf(string + length, static_cast<size_t>(NL_MAX_ADDRESS_TEXT - length), ":%u",
                      ntohs(system.sin_port));
    return string;
}

NLboolean nlAddrCompare(const NLaddress* address1, const NLaddress* address2) {
    if (!NlInitialised()) return SetNlError(NL_NO_NETWORK);
    if (address1 == nullptr || address2 == nullptr) return SetNlError(NL_NULL_POINTER);
    // The bytes as they are: the family too, which AddressToSystem sets.
    sockaddr_in first, second;
    std::memcpy(&first, address1->addr, sizeof(first));
    std::memcpy(&second, address2->addr, sizeof(second));
    return first.sin_family == second.sin_family &&
           first.sin_addr.s_addr == second.sin_addr.s_addr && first.sin_port == second.sin_port;
}
