// A fresh net game for every test, and the waits the tests share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "network/net_game.h"
#include "network/net_game_commands.h"
#include "subprocess.h"
#include "support/free_port.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HELD_BY_SANITIZER 1
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// This process's resident memory in KB.
inline long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// What this process holds in KB where blocks are freed on one thread after
// many were taken on another. The sanitizers keep freed blocks for a while
// and shadow all memory touched, so under them their count of the blocks in
// use stands in for the resident memory.
inline long HeldKilobytes() {
#ifdef HELD_BY_SANITIZER
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return ResidentKilobytes();
#endif
}

// Generous: only a broken build waits this long.
constexpr auto kTestBudget = std::chrono::seconds(20);

// Checks condition until it holds, or until progress, how far what it waits
// for has come, has not changed for the budget; whether it held. A loaded
// machine only slows what comes, so a wait for much runs out only when
// nothing moves any longer.
template <typename Condition, typename Progress>
bool WhileMoving(Condition condition, Progress progress) {
    auto seen = progress();
    for (auto end = std::chrono::steady_clock::now() + kTestBudget; std::chrono::steady_clock::now() < end;) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = progress();
        if (now != seen) end = std::chrono::steady_clock::now() + kTestBudget;
        seen = now;
    }
    return condition();
}

// Checks condition until it holds or the budget ends; whether it held.
template <typename Condition>
bool Eventually(Condition condition) {
    return WhileMoving(condition, [] { return 0; });
}

inline RuntimeString Text(const std::string& s) {
    return RuntimeString(s.c_str());
}

// A net game machine in a process of its own (tests/network/peer).
class NetPeer : public Subprocess {
  public:
    NetPeer() : Subprocess({NET_PEER}) {}

    // Hosts on a free port; the port.
    int Host() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            int port = FreePort();
            if (Ask("host " + std::to_string(port)) == "1") return port;
        }
        ADD_FAILURE() << "cannot host";
        return 0;
    }
};

class NetGameTest : public ::testing::Test {
  protected:
    void SetUp() override { netGame = new NetGame; }
    void TearDown() override {
        DestroyNetGame(netGame);
        netGame = nullptr;
    }

    // Hosts in this process on a free port; the port.
    static int Host() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            int port = FreePort();
            if (HOSTNETGAME("", Text(std::to_string(port))) == 1.0) return port;
        }
        ADD_FAILURE() << "cannot host";
        return 0;
    }

    // Waits for text for the local player id.
    static std::string Await(const std::string& id) {
        std::string text;
        Eventually([&] { return !(text = RECEIVETEXT(Text(id)).GetCString()).empty(); });
        return text;
    }

    // The host's entries of other machines as "id:kind:name".
    static std::vector<std::string> RemoteEntries() {
        std::vector<std::string> entries;
        NetGameLock lock(*netGame);
        for (PlayerEntry* e = netGame->remotePlayers.head; e != nullptr; e = e->next)
            entries.push_back(std::to_string(e->record.id) + ":" + std::to_string(e->record.kind) + ":" +
                              e->record.name);
        return entries;
    }
};
