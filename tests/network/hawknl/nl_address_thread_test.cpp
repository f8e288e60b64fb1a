// Addresses, threads and mutexes of the HawkNL layer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "network/hawknl/nl.h"

namespace {
// A text is a host, a dotted address or a name, and a port after ':' that
// may be left out, each read as HawkNL 1.7 reads them; ports that 1.7 reads
// as some other number are refused. An address is written with its port
// unless the port is 0. A failed lookup leaves an address that nothing
// reaches; a text too long to look up leaves the address as it was.
TEST(NlAddressTest, LooksUpFormatsAndCarriesPorts) {
    ASSERT_TRUE(nlInit());
    const std::string dotted = "127.0.0.1";
    const struct {
        std::string name;
        const char* address;  // as nlAddrToString writes it; nullptr: not found
        NLenum error;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1:5000", "127.0.0.1:5000", NL_NO_ERROR},
        {"192.0.2.2:65535", "192.0.2.2:65535", NL_NO_ERROR},
        {"localhost", "127.0.0.1", NL_NO_ERROR},
        {"localhost:80", "127.0.0.1:80", NL_NO_ERROR},
        {"127.0.0.1:0", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1:", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1:0080", "127.0.0.1:80", NL_NO_ERROR},
        // Dotted numbers are decimal, after any blanks, and end the address.
        {"192.168.001.010", "192.168.1.10", NL_NO_ERROR},
        {"0127.0.0.1", "127.0.0.1", NL_NO_ERROR},
        {"  127.0.0.1", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1 ", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1\t:80", "127.0.0.1:80", NL_NO_ERROR},
        {"127. 0.\t0.\n1", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1abc", "127.0.0.1", NL_NO_ERROR},
        {"1.2.3.4.5", "1.2.3.4", NL_NO_ERROR},
        {dotted + std::string(255 - dotted.size(), ' '), "127.0.0.1", NL_NO_ERROR},
        // So is a port, with a sign.
        {"127.0.0.1:80abc", "127.0.0.1:80", NL_NO_ERROR},
        {"127.0.0.1:+80", "127.0.0.1:80", NL_NO_ERROR},
        {"127.0.0.1: 80", "127.0.0.1:80", NL_NO_ERROR},
        {"127.0.0.1:80:81", "127.0.0.1:80", NL_NO_ERROR},
        {"127.0.0.1:-0", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1:x", "127.0.0.1", NL_NO_ERROR},
        {"127.0.0.1:65536", nullptr, NL_BAD_ADDR},
        {"127.0.0.1:99999999999999999999", nullptr, NL_BAD_ADDR},
        {"127.0.0.1:-1", nullptr, NL_BAD_ADDR},
        {":-1", nullptr, NL_BAD_ADDR},
        // Anything else is a name.
        {"", nullptr, NL_SYSTEM_ERROR},
        {":80", nullptr, NL_SYSTEM_ERROR},
        {"0x7f000001:80", nullptr, NL_SYSTEM_ERROR},
        {"1.2.3.256", nullptr, NL_SYSTEM_ERROR},
        {"no-such-host.invalid:80", nullptr, NL_SYSTEM_ERROR},
        {dotted + std::string(256 - dotted.size(), ' '), nullptr, NL_STRING_OVER_RUN},
    };
    char text[NL_MAX_ADDRESS_TEXT];
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        NLaddress address, before;
        std::memset(&address, 0x5A, sizeof address);
        before = address;
        EXPECT_EQ(nlGetAddrFromName(c.name.c_str(), &address), c.address != nullptr);
        if (c.address != nullptr) {
            EXPECT_TRUE(address.valid);
            EXPECT_STREQ(nlAddrToString(&address, text), c.address);
            continue;
        }
        EXPECT_EQ(nlGetError(), c.error);
        if (c.error == NL_STRING_OVER_RUN) {
            EXPECT_EQ(std::memcmp(&address, &before, sizeof address), 0);
        } else {
            EXPECT_FALSE(address.valid);
            EXPECT_STREQ(nlAddrToString(&address, text), "255.255.255.255");
        }
    }
    NLaddress address;
    ASSERT_TRUE(nlGetAddrFromName("255.255.255.255", &address));
    ASSERT_TRUE(nlSetAddrPort(&address, 65535));
    EXPECT_EQ(nlGetPortFromAddr(&address), 65535);
    EXPECT_STREQ(nlAddrToString(&address, text), "255.255.255.255:65535");
    nlShutdown();
}

// Every address with port 0, whatever the sockets hold, so that each text
// names this machine as a person would type it.
TEST(NlAddressTest, LocalAddressesAreTheMachinesWithoutAPort) {
    ASSERT_TRUE(nlInit());
    NLsocket listener = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_NE(listener, NL_INVALID);
    ASSERT_TRUE(nlListen(listener));
    NLaddress local;
    ASSERT_TRUE(nlGetLocalAddr(listener, &local));
    ASSERT_NE(nlGetPortFromAddr(&local), 0);
    nlSetAddrPort(&local, 0);
    char text[NL_MAX_ADDRESS_TEXT];
    const std::string mine = nlAddrToString(&local, text);
    NLint count = 0;
    NLaddress* all = nlGetAllLocalAddr(&count);
    ASSERT_GT(count, 0);
    std::string list;
    for (NLint i = 0; i < count; ++i) {
        EXPECT_TRUE(all[i].valid);
        EXPECT_EQ(nlGetPortFromAddr(&all[i]), 0);
        list += std::string("|") + nlAddrToString(&all[i], text);
    }
    list += "|";
    EXPECT_NE(list.find("|127.0.0.1|"), std::string::npos) << list;
    // A socket bound to every address names one of the machine's own.
    EXPECT_NE(list.find("|" + mine + "|"), std::string::npos) << mine << " in " << list;
    nlShutdown();
}

// Addresses are equal when family, address and port are; valid is not
// looked at, so only a caller that checks its calls knows that an address
// was filled at all.
TEST(NlAddressTest, AddressesCompareByTheirBytesNotByValid) {
    ASSERT_TRUE(nlInit());
    NLaddress failed, failedToo;
    EXPECT_FALSE(nlGetAddrFromName("", &failed));
    EXPECT_FALSE(nlGetAddrFromName("", &failedToo));
    NLaddress real;
    ASSERT_TRUE(nlGetAddrFromName("127.0.0.1", &real));
    nlSetAddrPort(&real, 26000);
    NLaddress notValid = real;
    notValid.valid = NL_FALSE;
    NLaddress otherPort = real;
    nlSetAddrPort(&otherPort, 26001);
    NLaddress otherHost;
    ASSERT_TRUE(nlGetAddrFromName("127.0.0.2", &otherHost));
    nlSetAddrPort(&otherHost, 26000);
    auto withFamily = [](NLaddress address, sa_family_t family) {
        sockaddr_in system;
        std::memcpy(&system, address.addr, sizeof system);
        system.sin_family = family;
        std::memcpy(address.addr, &system, sizeof system);
        return address;
    };
    const NLaddress otherFamily = withFamily(real, AF_UNSPEC);
    // 0.0.0.0:0 of the family AF_INET is an address; a cleared one is not.
    const NLaddress anyAddress = withFamily(NLaddress{}, AF_INET);
    const struct {
        const char* name;
        NLaddress first, second;
        NLboolean equal;
    } cases[] = {
        {"two failed lookups", failed, failedToo, NL_TRUE},
        {"a failed lookup and a cleared address", failed, NLaddress{}, NL_FALSE},
        {"the same address", real, real, NL_TRUE},
        {"one marked not valid", real, notValid, NL_TRUE},
        {"another family", real, otherFamily, NL_FALSE},
        {"another port", real, otherPort, NL_FALSE},
        {"another host", real, otherHost, NL_FALSE},
        {"0.0.0.0:0 and a cleared address", anyAddress, NLaddress{}, NL_FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nlAddrCompare(&c.first, &c.second), c.equal) << c.name;
        EXPECT_EQ(nlAddrCompare(&c.second, &c.first), c.equal) << c.name;
    }
    EXPECT_FALSE(nlAddrCompare(&real, nullptr));
    EXPECT_EQ(nlGetError(), NL_NULL_POINTER);
    nlShutdown();
}

// Before nlInit and after nlShutdown the socket and address calls answer
// that there is no network, even when given nothing to fill, and fill
// nothing.
TEST(NlAddressTest, WithoutTheLibraryThereIsNoNetwork) {
    NLaddress real{};
    real.valid = NL_TRUE;
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "after nlShutdown" : "before nlInit");
        if (started) {
            ASSERT_TRUE(nlInit());
            nlShutdown();
        }
        EXPECT_FALSE(nlAddrCompare(&real, &real));
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
        EXPECT_FALSE(nlGetRemoteAddr(0, nullptr));
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
        NLaddress looked = real;
        EXPECT_FALSE(nlGetAddrFromName("127.0.0.1", &looked));
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
        EXPECT_EQ(std::memcmp(&looked, &real, sizeof looked), 0);
        char text[NL_MAX_ADDRESS_TEXT] = "unchanged";
        EXPECT_EQ(nlAddrToString(&real, text), nullptr);
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
        EXPECT_STREQ(text, "unchanged");
        NLint count = 5;
        EXPECT_EQ(nlGetAllLocalAddr(&count), nullptr);
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
        EXPECT_EQ(count, 0);
    }
}

struct Counter {
    int count = 0;
    int marker = 0;
    NLmutex mutex = nullptr;
};

void* Add(void* data) {
    Counter* counter = static_cast<Counter*>(data);
    for (int i = 0; i < 10000; ++i) {
        nlMutexLock(&counter->mutex);
        ++counter->count;
        nlMutexUnlock(&counter->mutex);
    }
    return &counter->marker;
}

TEST(NlThreadTest, JoinableThreadsGiveTheirStatusAndMutexesExclude) {
    Counter shared;
    ASSERT_TRUE(nlMutexInit(&shared.mutex));
    NLthreadID first = nlThreadCreate(Add, &shared, NL_TRUE);
    NLthreadID second = nlThreadCreate(Add, &shared, NL_TRUE);
    ASSERT_NE(first, NL_INVALID);
    ASSERT_NE(second, first);
    void* status = nullptr;
    EXPECT_TRUE(nlThreadJoin(first, &status));
    EXPECT_EQ(status, &shared.marker);
    EXPECT_TRUE(nlThreadJoin(second, nullptr));
    EXPECT_FALSE(nlThreadJoin(second, nullptr));
    EXPECT_EQ(shared.count, 20000);
    EXPECT_TRUE(nlMutexDestroy(&shared.mutex));
    EXPECT_EQ(shared.mutex, nullptr);
    EXPECT_FALSE(nlMutexLock(&shared.mutex));
    EXPECT_EQ(nlGetError(), NL_NULL_POINTER);
}
}  // namespace
