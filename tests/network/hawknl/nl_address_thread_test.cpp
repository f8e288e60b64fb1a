// Addresses, threads and mutexes of the HawkNL layer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "network/hawknl/nl.h"

namespace {
// A text is a host, a dotted address or a name, and a port after ':' that
// may be left out; ports that HawkNL 1.7 reads as some other number are
// refused. An address is written with its port unless the port is 0.
TEST(NlAddressTest, LooksUpFormatsAndCarriesPorts) {
    ASSERT_TRUE(nlInit());
    const struct {
        const char* name;
        NLboolean found;
        const char* address;  // as nlAddrToString writes it
    } cases[] = {
        {"127.0.0.1", NL_TRUE, "127.0.0.1"},
        {"127.0.0.1:5000", NL_TRUE, "127.0.0.1:5000"},
        {"192.0.2.2:65535", NL_TRUE, "192.0.2.2:65535"},
        {"localhost", NL_TRUE, "127.0.0.1"},
        {"localhost:80", NL_TRUE, "127.0.0.1:80"},
        {"127.0.0.1:0", NL_TRUE, "127.0.0.1"},
        {"127.0.0.1:", NL_TRUE, "127.0.0.1"},
        {"127.0.0.1:0080", NL_TRUE, "127.0.0.1:80"},
        {"", NL_FALSE, nullptr},
        {":80", NL_FALSE, nullptr},
        {"127.0.0.1:65536", NL_FALSE, nullptr},
        {"127.0.0.1:99999999999999999999", NL_FALSE, nullptr},
        {":-1", NL_FALSE, nullptr},
        {"127.0.0.1:-1", NL_FALSE, nullptr},
        {"127.0.0.1:+80", NL_FALSE, nullptr},
        {"127.0.0.1: 80", NL_FALSE, nullptr},
        {"x:80abc", NL_FALSE, nullptr},
        {"127.0.0.1:80a", NL_FALSE, nullptr},
        {"127.0.0.1:80:81", NL_FALSE, nullptr},
        {"no-such-host.invalid:80", NL_FALSE, nullptr},
    };
    char text[NL_MAX_ADDRESS_TEXT];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NLaddress address;
        std::memset(&address, 0x5A, sizeof address);
        EXPECT_EQ(nlGetAddrFromName(c.name, &address), c.found);
        EXPECT_EQ(address.valid, c.found);
        if (c.found)
            EXPECT_STREQ(nlAddrToString(&address, text), c.address);
        else
            EXPECT_EQ(nlGetError(), NL_BAD_ADDR);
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
        {"a failed lookup and a cleared address", failed, NLaddress{}, NL_TRUE},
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
// that there is no network, even when given nothing to fill.
TEST(NlAddressTest, WithoutTheLibraryThereIsNoNetwork) {
    NLaddress real{};
    real.valid = NL_TRUE;
    for (bool started : {false, true}) {
        if (started) {
            ASSERT_TRUE(nlInit());
            nlShutdown();
        }
        EXPECT_FALSE(nlAddrCompare(&real, &real)) << started;
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK) << started;
        EXPECT_FALSE(nlGetRemoteAddr(0, nullptr)) << started;
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK) << started;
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
