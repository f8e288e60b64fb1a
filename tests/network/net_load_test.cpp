// Net games under load on loopback: a host that floods a joined machine, and
// peers that stop reading while a host relays a flood to everybody. The
// bounds only catch a machine that grows without limit or a game that
// freezes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net_fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

// This process's resident memory in KB.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A host written in Python with one machine: it gives ids from 101, answers a
// join with 1 and a count with 7, and on "flood N ID" sends N texts of 1,000
// bytes (numbered) to player ID, each followed by an answer nobody asked
// for, serving requests in between.
const char* const kFloodingHost = R"(
import select, socket, struct, sys
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen()
print(server.getsockname()[1])
c, _ = server.accept()
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
def message(kind, target, payload=b''):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, 0) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data
received = b''
next_id = 101
def serve():
    global received, next_id
    while select.select([c], [], [], 0)[0]:
        more = c.recv(65536)
        if not more:
            sys.exit()
        received += more
    while len(received) >= 4 and len(received) >= 4 + struct.unpack('>H', received[2:4])[0]:
        size = 4 + struct.unpack('>H', received[2:4])[0]
        data, received = received[4:size], received[size:]
        kind, sender = data[4], struct.unpack('<i', data[13:17])[0]
        if kind == 1:
            c.sendall(message(2, next_id))
            next_id += 1
        elif kind in (101, 104):
            c.sendall(message(kind, sender, struct.pack('<i', 7 if kind == 101 else 1)))
while True:
    if sys.stdin in select.select([c, sys.stdin], [], [])[0]:
        words = sys.stdin.readline().split()
        if not words:
            break
        count, target = int(words[1]), int(words[2])
        print('flooding')
        for i in range(count):
            c.sendall(message(3, target, b'%08d' % i + b'.' * 992) + message(200, 0))
            if i % 64 == 0:
                serve()
        print('flooded')
    serve()
)";

TEST_F(NetGameTest, AFloodingHostNeitherGrowsAJoinedMachineNorHoldsItsQueries) {
    PythonProcess host(kFloodingHost, {});
    ASSERT_EQ(JOINNETGAME("", "127.0.0.1", Text(host.ReadLine())), 1.0);  // the machine is 101
    ASSERT_STREQ(ADDPLAYER("idle").GetCString(), "102");
    const long before = ResidentKilobytes();
    // Kept whole, the texts and answers would take more than 100 MB.
    constexpr int kTexts = 50000;
    host.WriteLine("flood " + std::to_string(kTexts) + " 102");
    ASSERT_EQ(host.ReadLine(), "flooding");
    // Answered within the wait while the flood goes on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(COUNTPLAYERS(), 7.0) << i;
    ASSERT_EQ(host.ReadLine(), "flooded");
    // The answer comes behind the whole flood.
    EXPECT_EQ(COUNTPLAYERS(), 7.0);
    EXPECT_LT(ResidentKilobytes() - before, 24 * 1024);
    // The player who never read keeps the newest texts.
    std::vector<std::string> kept;
    for (std::string text; !(text = RECEIVETEXT("102").GetCString()).empty();) kept.push_back(text.substr(0, 8));
    ASSERT_EQ(kept.size(), static_cast<size_t>(kNetTextQueueLimit));
    char first[16];
    std::snprintf(first, sizeof first, "%08d", kTexts - kNetTextQueueLimit);
    EXPECT_EQ(kept.front(), first);
    std::snprintf(first, sizeof first, "%08d", kTexts - 1);
    EXPECT_EQ(kept.back(), first);
}

// Ten connections that add a player, keep a 4 KB receive buffer and never
// read, and one that sends 7,000 texts of 1,000 bytes to everybody.
const char* const kStalledCrowd = R"(
import socket, struct, sys
port = int(sys.argv[1])
def message(kind, target, sender, payload=b''):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data
stalled = []
for i in range(10):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(('127.0.0.1', port))
    s.sendall(message(1, 0, 0, struct.pack('<iiBB128s14x', -1, -1, 0, 0, b'stalled')))
    stalled.append(s)
flooder = socket.create_connection(('127.0.0.1', port))
print('ready')
sys.stdin.readline()
for i in range(7000):
    flooder.sendall(message(3, -1, 999, b'%04d' % i + b'f' * 996))
sys.stdin.readline()
)";

TEST_F(NetGameTest, PeersThatStopReadingCostOnlyThemselves) {
    const int port = Host();
    ASSERT_STREQ(ADDPLAYER("a").GetCString(), "101");
    NetPeer b;
    ASSERT_EQ(b.Ask("join 127.0.0.1 " + std::to_string(port)), "1");  // machine 102
    ASSERT_EQ(b.Ask("add b"), "103");
    PythonProcess crowd(kStalledCrowd, {std::to_string(port)});
    ASSERT_EQ(crowd.ReadLine(), "ready");
    ASSERT_TRUE(Eventually([] { return COUNTPLAYERS() == 12.0; }));
    b.WriteLine("echo 103");
    crowd.WriteLine("flood");
    // a pings b through the host until the whole flood has reached a.
    constexpr int kTexts = 7000;
    int texts = 0;
    std::vector<Clock::duration> trips;
    for (int ping = 0; texts < kTexts; ++ping) {
        const std::string sent = "ping " + std::to_string(ping);
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(SENDTEXT("101", "103", Text(sent)), 1.0);
        for (std::string text; (text = Await("101")) != sent; ++texts)
            ASSERT_FALSE(text.empty()) << "after " << texts << " texts";
        trips.push_back(Clock::now() - start);
    }
    EXPECT_EQ(texts, kTexts);
    ASSERT_EQ(SENDTEXT("101", "103", "stop"), 1.0);
    EXPECT_EQ(b.ReadLine(), std::to_string(kTexts));
    const auto slowest = *std::max_element(trips.begin(), trips.end());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count(), 2000)
        << "ms, the slowest of " << trips.size() << " round trips";
    // The ten lost their connections once their outboxes overflowed.
    EXPECT_TRUE(Eventually([] { return COUNTPLAYERS() == 2.0; }));
    EXPECT_EQ(b.Ask("quit"), "bye");
}
}  // namespace
