// Addresses, threads and mutexes of the HawkNL layer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "network/hawknl/nl.h"

namespace {
TEST(NlAddressTest, LooksUpFormatsAndCarriesPorts) {
    ASSERT_TRUE(nlInit());
    NLaddress address;
    ASSERT_TRUE(nlGetAddrFromName("127.0.0.1", &address));
    EXPECT_TRUE(address.valid);
    EXPECT_EQ(nlGetPortFromAddr(&address), 0);
    ASSERT_TRUE(nlSetAddrPort(&address, 65535));
    char text[NL_MAX_ADDRESS_TEXT];
    EXPECT_STREQ(nlAddrToString(&address, text), "127.0.0.1:65535");
    ASSERT_TRUE(nlGetAddrFromName("localhost", &address));
    nlSetAddrPort(&address, 26000);
    EXPECT_STREQ(nlAddrToString(&address, text), "127.0.0.1:26000");
    EXPECT_FALSE(nlGetAddrFromName("", &address));
    EXPECT_EQ(nlGetError(), NL_BAD_ADDR);
    EXPECT_FALSE(address.valid);
    nlShutdown();
}

TEST(NlAddressTest, LocalAddressesCarryTheLastOpenedPort) {
    ASSERT_TRUE(nlInit());
    NLsocket probe = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_NE(probe, NL_INVALID);
    NLaddress local;
    ASSERT_TRUE(nlGetLocalAddr(probe, &local));
    NLushort port = nlGetPortFromAddr(&local);
    EXPECT_NE(port, 0);
    NLint count = 0;
    NLaddress* all = nlGetAllLocalAddr(&count);
    ASSERT_GT(count, 0);
    bool loopback = false;
    char text[NL_MAX_ADDRESS_TEXT];
    for (NLint i = 0; i < count; ++i) {
        EXPECT_EQ(nlGetPortFromAddr(&all[i]), port);
        loopback = loopback || std::string(nlAddrToString(&all[i], text)) ==
                                   "127.0.0.1:" + std::to_string(port);
    }
    EXPECT_TRUE(loopback);
    // A socket bound to every address names one of the machine's own.
    std::string mine = nlAddrToString(&local, text);
    bool listed = false;
    for (NLint i = 0; i < count; ++i) listed = listed || mine == nlAddrToString(&all[i], text);
    EXPECT_TRUE(listed) << mine;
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
