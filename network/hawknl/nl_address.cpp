#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
// A text longer than this is not looked up.
constexpr size_t kLongestName = 255;

const char* SkipBlanks(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// Reads the decimal digits at text, moving it past them; false when their
// number is above limit. No digits read as 0.
bool ReadDigits(const char*& text, uint32_t limit, uint32_t* value) {
    uint32_t read = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        read = read * 10 + static_cast<uint32_t>(*text - '0');
        if (read > limit) return false;
    }
    *value = read;
    return true;
}

// The port of a text after its ':' as HawkNL 1.7 reads it: blanks, a sign
// and decimal digits, whatever follows them ignored; no digits are port 0.
// false for a number outside 0..65535, which 1.7 cuts to 16 bits.
bool PortFromText(const char* text, uint16_t* port) {
    text = SkipBlanks(text);
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint32_t value;
    if (!ReadDigits(text, 65535, &value) || (negative && value != 0)) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// Four decimal numbers up to 255 separated by '.', each after any blanks,
// as HawkNL 1.7 reads a dotted address: leading zeros are no octal, and
// whatever follows the fourth number is ignored.
bool DottedAddress(const char* text, in_addr* address) {
    uint32_t ip = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *text++ != '.') return false;
        text = SkipBlanks(text);
        const char* digits = text;
        uint32_t part;
        if (!ReadDigits(text, 255, &part) || text == digits) return false;
        ip = ip << 8 | part;
    }
    address->s_addr = htonl(ip);
    return true;
}

// The system's lookup of a host name, as HawkNL 1.7 does it on Linux: it
// reads numbers only in texts of digits and dots ("0x7f000001" is no
// address), where getaddrinfo would read hexadecimal and octal forms too.
bool LookUpName(const std::string& name, in_addr* address) {
    if (name.empty()) return false;
    std::vector<char> buffer(1024);
    hostent entry;
    hostent* found = nullptr;
    int error = 0;
    while (gethostbyname_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found, &error) ==
           ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_addr_list[0] == nullptr)
        return false;
    std::memcpy(address, found->h_addr_list[0], sizeof(*address));
    return true;
}
}  // namespace

NLboolean nlGetAddrFromName(const NLchar* name, NLaddress* address) {
    if (!NlInitialised()) return SetNlError(NL_NO_NETWORK);
    if (name == nullptr || address == nullptr) return SetNlError(NL_NULL_POINTER);
    if (strnlen(name, kLongestName + 1) > kLongestName) return SetNlError(NL_STRING_OVER_RUN);
    // What a failed lookup leaves: an address that nothing reaches.
    sockaddr_in found{};
    found.sin_family = AF_INET;
    found.sin_addr.s_addr = htonl(INADDR_NONE);
    AddressFromSystem(found, address);
    address->valid = NL_FALSE;
    std::string host = name;
    uint16_t port = 0;
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        if (!PortFromText(host.c_str() + colon + 1, &port)) return SetNlError(NL_BAD_ADDR);
        host.erase(colon);
    }
    if (!DottedAddress(host.c_str(), &found.sin_addr) && !LookUpName(host, &found.sin_addr))
        return SetNlError(NL_SYSTEM_ERROR);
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
    if (!NlInitialised()) {
        SetNlError(NL_NO_NETWORK);
        return nullptr;
    }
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
