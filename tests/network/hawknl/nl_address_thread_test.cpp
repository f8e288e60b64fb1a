// Addresses, threads and mutexes of the HawkNL layer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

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
