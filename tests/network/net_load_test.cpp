// Net games under load on loopback: a host that floods a joined machine,
// peers that stop reading while a host relays a flood to everybody, floods by
// many connections while the host has players of its own, a burst of texts
// from the host's own program, and a peer that announces players without
// end. The bounds only catch a machine that grows without limit or a game
// that freezes, but for how far the host's players are behind its program,
// which is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net_fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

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

// Ten connections that add four players, keep a 4 KB receive buffer and
// never read, and one that sends 7,000 texts of 1,000 bytes to everybody.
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
    s.sendall(message(1, 0, 0, struct.pack('<iiBB128s14x', -1, -1, 0, 0, b'stalled')) * 4)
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
    ASSERT_TRUE(Eventually([] { return COUNTPLAYERS() == 42.0; }));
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
    // The ten lost their connections once too much waited for them.
    EXPECT_TRUE(Eventually([] { return COUNTPLAYERS() == 2.0; }));
    EXPECT_EQ(b.Ask("quit"), "bye");
}

// Connections that each send numbered texts of 1,000 bytes to everybody as
// fast as the host takes them, beside a machine with one player that reads
// and counts every text: argv holds the port, the number of connections and
// the texts of each. Each connection has a machine entry; after its texts it
// asks for the count of players, whose answer comes once the host has served
// them all. Once the reader has them all too, or was dropped, the first
// sends "after the flood" to everybody, and the process prints what the
// reader got: the texts, the gaps in the numbers of each connection's texts,
// and whether it was dropped.
const char* const kFloodingConnections = R"(
import select, socket, struct, sys
port, connections, texts = (int(a) for a in sys.argv[1:4])
def message(kind, target, sender, payload=b''):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data
class Connection:
    def __init__(self, kind):
        self.s = socket.create_connection(('127.0.0.1', port))
        self.s.sendall(message(1, 0, 0, struct.pack('<iiBB128s14x', -1, -1, kind, 0, b'')))
        self.received = bytearray()
        self.id = next(self.take())[9:13]
        self.s.setblocking(False)
    def fileno(self):
        return self.s.fileno()
    def take(self):
        try:
            more = self.s.recv(1 << 20)
        except ConnectionError:
            more = b''
        self.closed = not more
        self.received += more
        at = 0
        while len(self.received) - at >= 4:
            end = at + 4 + (self.received[at + 2] << 8 | self.received[at + 3])
            if end > len(self.received):
                break
            yield self.received[at + 4:end]
            at = end
        del self.received[:at]
reader = Connection(0)
flooders = [Connection(1) for _ in range(connections)]
for n, f in enumerate(flooders):
    f.out = memoryview(b''.join(message(3, -1, 999, b'%06d %02d' % (i, n) + b'f' * 991) for i in range(texts)) +
                       message(101, 0, struct.unpack('<i', f.id)[0]))
    f.counted = False
print('ready')
sys.stdin.readline()
count = gaps = 0
last = {}
dropped = False
while not all(f.counted for f in flooders) or not (dropped or count == connections * texts):
    sending = [f for f in flooders if f.out]
    readable, writable, _ = select.select(flooders + ([] if dropped else [reader]), sending, [], 10)
    if not readable and not writable:
        break
    for f in writable:
        f.out = f.out[f.s.send(f.out[:65536]):]
    for c in readable:
        for data in c.take():
            if data[4] == 101:
                c.counted = True
            elif data[4] == 3:
                i, n = int(data[17:23]), int(data[24:26])
                gaps += n in last and i != last[n] + 1
                last[n] = i
                count += 1
        dropped = dropped or (c is reader and c.closed)
flooders[0].s.setblocking(True)
flooders[0].s.sendall(message(3, -1, struct.unpack('<i', flooders[0].id)[0], b'after the flood'))
print(count, gaps, int(dropped))
sys.stdin.readline()
)";

// The host serves its own players through its own connection back to itself:
// however many texts to everybody come from however many connections, that
// connection stays and its players keep receiving. A machine that reads
// gets every text in order, or, when it cannot keep up with the flood, is
// dropped without a gap in what it got.
TEST_F(NetGameTest, AFloodNeverCostsTheHostItsOwnPlayers) {
    struct Case {
        int hostPlayers;
        int connections;
        int texts;  // of each connection
    };
    const Case cases[] = {{8, 9, 1200}, {4, 20, 700}, {2, 60, 300}, {1, 90, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hostPlayers) + " host players, " + std::to_string(c.connections) +
                     " connections");
        const int port = Host();
        for (int i = 0; i < c.hostPlayers; ++i)
            ASSERT_EQ(RuntimeString(ADDPLAYER(Text("p" + std::to_string(i)))).GetCString(),
                      std::to_string(kFirstPlayerId + i));
        PythonProcess flood(kFloodingConnections,
                            {std::to_string(port), std::to_string(c.connections), std::to_string(c.texts)});
        ASSERT_EQ(flood.ReadLine(), "ready");
        const long before = HeldKilobytes();
        flood.WriteLine("go");
        int received = -1, gaps = -1, dropped = -1;
        ASSERT_EQ(std::sscanf(flood.ReadLine().c_str(), "%d %d %d", &received, &gaps, &dropped), 3);
        EXPECT_EQ(gaps, 0);
        if (!dropped) {
            EXPECT_EQ(received, c.connections * c.texts);
        }
        EXPECT_LT(HeldKilobytes() - before, 32 * 1024);
        // They are all there.
        if (COUNTPLAYERS() != c.hostPlayers + 1.0 - dropped) {
            ADD_FAILURE() << "the host lost its players";
            continue;
        }
        // The host's players never read: each kept the newest texts (some may
        // come while it reads), up to the last one of the flood, and then
        // the one after it.
        char last[8];
        std::snprintf(last, sizeof last, "%06d", c.texts - 1);
        for (int i = 0; i < c.hostPlayers; ++i) {
            const std::string id = std::to_string(kFirstPlayerId + i);
            std::string newest;
            int kept = 0;
            for (std::string text; (text = Await(id)) != "after the flood"; ++kept) {
                ASSERT_FALSE(text.empty()) << id << " after " << kept;
                newest = text;
            }
            EXPECT_GE(kept, kNetTextQueueLimit - 1) << id;
            EXPECT_EQ(newest.substr(0, 6), last) << id;
        }
        // They talk to each other, and more can come.
        const std::string lastPlayer = std::to_string(kFirstPlayerId + c.hostPlayers - 1);
        ASSERT_EQ(SENDTEXT("101", Text(lastPlayer), "still here"), 1.0);
        EXPECT_EQ(Await(lastPlayer), "still here");
        // After the reader, the flooders' machine entries and this machine's.
        EXPECT_STREQ(ADDPLAYER("late").GetCString(),
                     std::to_string(kFirstPlayerId + c.hostPlayers + c.connections + 2).c_str());
    }
}

// A machine with a machine entry and no player, so that nothing but answers
// comes to it: it prints its id, and on a line of input sends a text to
// everybody and asks for the count of players, then prints the answer once
// it comes, or "none" after argv[2] seconds.
const char* const kAskingMachine = R"(
import select, socket, struct, sys, time
def message(kind, target, sender, payload=b''):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
received = b''
def answer(kind, deadline):
    global received
    while True:
        while len(received) >= 4 and len(received) >= 4 + struct.unpack('>H', received[2:4])[0]:
            size = 4 + struct.unpack('>H', received[2:4])[0]
            data, received = received[4:size], received[size:]
            if data[4] == kind:
                return struct.unpack('<i', data[9:13] if kind == 2 else data[17:21])[0]
        if not select.select([s], [], [], max(0, deadline - time.monotonic()))[0]:
            return 'none'
        more = s.recv(65536)
        if not more:
            return 'none'
        received += more
s.sendall(message(1, 0, -1, struct.pack('<iiBB128s14x', -1, -1, 1, 0, b'asks')))
me = answer(2, time.monotonic() + 10)
print(me, flush=True)
sys.stdin.readline()
s.sendall(message(3, -1, me, b'0') + message(101, 0, me))
print(answer(101, time.monotonic() + int(sys.argv[2])), flush=True)
sys.stdin.readline()
)";

// The host's program with 70 players of its own sends texts to everybody as
// fast as it can for a second, and another machine sends a text to everybody
// and asks for the count half-way through. What the host's program writes
// waits for its worker a few hundred messages at the most, not the tens of
// thousands that the system's buffers take: so its count right after the
// burst is answered, and the other machine's within seconds.
TEST_F(NetGameTest, ABurstOfTheHostsOwnTextsHoldsNeitherItsRequestsNorOtherMachines) {
    constexpr int kHostPlayers = 70;
    const int port = Host();
    for (int i = 0; i < kHostPlayers; ++i)
        ASSERT_EQ(RuntimeString(ADDPLAYER(Text("p" + std::to_string(i)))).GetCString(),
                  std::to_string(kFirstPlayerId + i));
    const auto budget = std::chrono::duration_cast<std::chrono::seconds>(kTestBudget).count();
    PythonProcess other(kAskingMachine, {std::to_string(port), std::to_string(budget)});
    ASSERT_EQ(other.ReadLine(), std::to_string(kFirstPlayerId + kHostPlayers));
    ASSERT_EQ(COUNTPLAYERS(), kHostPlayers);  // this machine's entry comes before the burst

    long sent = 0, failed = 0;
    bool asked = false;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&start] { return Clock::now() - start; };
    // A SENDTEXT can wait a while for room, so the burst goes on at least
    // until the other machine has asked.
    while (!asked || elapsed() < std::chrono::seconds(1)) {
        if (!asked && elapsed() >= std::chrono::milliseconds(500)) {
            other.WriteLine("ask");
            asked = true;
        }
        if (SENDTEXT("101", "0", Text(std::to_string(sent + 1))) == 1.0)
            ++sent;
        else
            ++failed;
    }
    // How far the host's last player is behind the program: the texts that
    // the program wrote and its worker has not passed on yet.
    long newest = 0;
    const std::string last = std::to_string(kFirstPlayerId + kHostPlayers - 1);
    for (std::string text; !(text = RECEIVETEXT(Text(last)).GetCString()).empty();)
        newest = std::max(newest, std::stol(text));
    EXPECT_LT(sent - newest, 1000)
        << "of " << sent << " texts sent (" << failed << " not) on their way";
    // A host that serves its own program answers at the first try, on a
    // loaded machine at a later one; one that let the burst fill the
    // system's buffers would not answer for minutes.
    EXPECT_TRUE(Eventually([] { return COUNTPLAYERS() == kHostPlayers; }))
        << "the host's count right after the burst";
    EXPECT_EQ(other.ReadLine(), std::to_string(kHostPlayers)) << "the other machine's count";
}

// How far the host's players are behind its program, counted in texts, not
// in time. The program sends numbered texts to everybody from its first
// player as fast as SENDTEXT lets it and, after each, takes what its last
// player got. What that player lacks is on its way: the messages the worker
// has not read (at most the room a text to everybody is left, the smaller
// the more players it goes to), as many that the worker read in one pass and
// still serves, and on the host's connection back to itself the copies its
// worker holds (kNetOwnOutboxMessages, or one text's) and as many in the
// system's buffers. So the bound holds however fast either side runs.
//
// The worker's own announcements take places on that connection too: were
// they not counted, each player that came and went before the burst would
// leave the program one more place for good.
TEST_F(NetGameTest, TheHostsProgramIsNeverFurtherAheadOfItsPlayersThanItsQueuesHold) {
    struct Case {
        const char* name;
        // Players added and removed before the burst. Their entries stay on
        // this machine, but no text goes to them: the program has the room
        // of its players that are there.
        int passing;
        int players;  // of the host's own
        int texts;    // each player keeps a copy of about 1 KB of each
    };
    const Case cases[] = {
        {"after 300 players came and went", 300, 16, 600},
        {"with 400 players", 0, 400, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host();
        for (int i = 0; i < c.passing; ++i) {
            const std::string id = ADDPLAYER("passing").GetCString();
            ASSERT_NE(id, "-1");
            REMOVEPLAYER(Text(id));
        }
        std::vector<std::string> ids;
        for (int i = 0; i < c.players; ++i) {
            ids.push_back(ADDPLAYER(Text("p" + std::to_string(i))).GetCString());
            ASSERT_NE(ids.back(), "-1");
        }
        const RuntimeString first = Text(ids.front()), last = Text(ids.back());
        const int copies = c.players - 1;
        const int room = std::max(1, std::min(kNetOwnUnreadMessages, kNetOwnUnreadCopies / copies));
        // At most 2 x kNetOwnOutboxMessages + copies copies are on the
        // connection, and a text's lie together: n copies hold the last
        // player's copy of at most n / copies + 1 texts.
        const long bound =
            2 * room + (2 * static_cast<long>(kNetOwnOutboxMessages) + copies) / copies + 1;

        long sent = 0, newest = 0, furthest = 0;
        const auto take = [&] {
            for (std::string text; !(text = RECEIVETEXT(last).GetCString()).empty();)
                newest = std::max(newest, std::stol(text));
        };
        // Every text is sent: a SENDTEXT that gives up is tried again, for
        // as long as others still go through.
        for (auto end = Clock::now() + kTestBudget; sent < c.texts && Clock::now() < end;) {
            if (SENDTEXT(first, "0", Text(std::to_string(sent + 1))) == 1.0) {
                ++sent;
                end = Clock::now() + kTestBudget;
            }
            take();
            furthest = std::max(furthest, sent - newest);
        }
        EXPECT_EQ(sent, c.texts) << "texts sent";
        EXPECT_LE(furthest, bound) << "texts behind, of " << sent << " sent";
        // Every text that was written comes.
        const bool all = Eventually([&] {
            take();
            return newest == sent;
        });
        EXPECT_TRUE(all) << newest << " of " << sent;
    }
}

// The room a text to everybody from the host's program has: how many of the
// program's messages may wait unread on the host's connection back to
// itself before SENDTEXT waits. It shrinks with the players the text is
// copied for, so that a request waits behind a bounded number of copies:
// all 64 places up to 64 players, 4,096 / 399 = 10 with 400. Players that
// came and went get no copies and must not shrink it, or a game where
// players come and go would slow down for good. Unread messages are stood in
// for by adding to the game's count of them, so that what SENDTEXT sees does
// not depend on how fast the worker reads; a SENDTEXT that finds no room
// gives up after its second.
TEST_F(NetGameTest, PlayersThatLeftTakeNoRoomFromTheHostsTextsToEverybody) {
    const struct {
        int passing;  // players added and removed first
        int players;  // of the host's own, added after them
        int room;
    } cases[] = {{300, 16, 64}, {300, 400, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players");
        Host();
        for (int i = 0; i < c.passing; ++i) {
            const std::string id = ADDPLAYER("passing").GetCString();
            ASSERT_NE(id, "-1");
            REMOVEPLAYER(Text(id));
        }
        std::string sender;
        for (int i = 0; i < c.players; ++i) {
            sender = ADDPLAYER(Text("p" + std::to_string(i))).GetCString();
            ASSERT_NE(sender, "-1");
        }
        // The worker has read everything once the host counts the players
        // and nothing of the program's is unread.
        const auto unread = [] {
            NetGameLock lock(*netGame);
            return netGame->ownUnread;
        };
        const auto pretend = [](int32_t more) {
            NetGameLock lock(*netGame);
            netGame->ownUnread += more;
        };
        ASSERT_TRUE(Eventually([&] { return COUNTPLAYERS() == c.players && unread() == 0; }));
        pretend(c.room - 1);
        EXPECT_EQ(SENDTEXT(Text(sender), "0", "the last place"), 1.0);
        ASSERT_TRUE(Eventually([&] { return unread() == c.room - 1; }));
        pretend(1);
        EXPECT_EQ(SENDTEXT(Text(sender), "0", "no place"), 0.0);
        pretend(-c.room);
    }
}

// Connections that announce players far past what a host holds, reading
// the answers. Each first gets one id, then sends the announcements given in
// argv and a count request, whose answer comes behind those to all of them.
// One connection goes first, then argv[3] more; for each group it prints
// the ids they got, the most of one connection and the sum.
const char* const kAnnouncingConnections = R"(
import select, socket, struct, sys
port, announcements, connections = (int(a) for a in sys.argv[1:4])
def message(kind, sender, payload=b''):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), 0, sender) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data
announcement = message(1, -1, struct.pack('<iiBB128s14x', -1, -1, 0, 0, b'many'))
class Peer:
    def __init__(self):
        self.s = socket.create_connection(('127.0.0.1', port))
        self.s.setblocking(False)
        self.out, self.received, self.ids, self.counted = announcement, b'', [], False
    def take(self):
        self.received += self.s.recv(65536)
        while len(self.received) >= 4 and len(self.received) >= 4 + struct.unpack('>H', self.received[2:4])[0]:
            size = 4 + struct.unpack('>H', self.received[2:4])[0]
            data, self.received = self.received[4:size], self.received[size:]
            if data[4] == 2:
                self.ids.append(struct.unpack('<i', data[9:13])[0])
            elif data[4] == 101:
                self.counted = True
def pump(peers, done):
    while not done():
        readable, writable, _ = select.select(peers, [p for p in peers if p.out], [], 10)
        for p in readable:
            p.take()
        for p in writable:
            p.out = p.out[p.s.send(p.out[:65536]):]
def group(count):
    peers = [Peer() for _ in range(count)]
    pump(peers, lambda: all(p.ids for p in peers))
    for p in peers:
        p.out = memoryview(announcement * announcements + message(101, p.ids[0]))
    pump(peers, lambda: all(p.counted for p in peers))
    print(max(len(p.ids) for p in peers), sum(len(p.ids) for p in peers))
    return peers
Peer.fileno = lambda self: self.s.fileno()
everybody = group(1) + group(connections)
sys.stdin.readline()
)";

TEST_F(NetGameTest, OnePeerCannotMakeTheHostHoldAnyNumberOfPlayers) {
    const int port = Host();
    ASSERT_STREQ(ADDPLAYER("a").GetCString(), "101");
    ASSERT_STREQ(ADDPLAYER("b").GetCString(), "102");
    ASSERT_EQ(COUNTPLAYERS(), 2.0);  // the machine entry is 103
    const long before = HeldKilobytes();
    // Without the bounds the host would hold 153,050 more entries, about 30 MB.
    PythonProcess peer(kAnnouncingConnections, {std::to_string(port), "3000", "50"});
    const std::string one = std::to_string(kNetEntriesPerConnection);
    EXPECT_EQ(peer.ReadLine(), one + " " + one);
    int most = 0, sum = 0;
    ASSERT_EQ(std::sscanf(peer.ReadLine().c_str(), "%d %d", &most, &sum), 2);
    EXPECT_LE(most, kNetEntriesPerConnection);
    // The host's own entries count against neither bound.
    EXPECT_EQ(sum, kNetEntriesPerGame - kNetEntriesPerConnection);
    EXPECT_LT(HeldKilobytes() - before, 16 * 1024);
    EXPECT_EQ(COUNTPLAYERS(), kNetEntriesPerGame + 2.0);
    ASSERT_EQ(SENDTEXT("101", "102", "still here"), 1.0);
    EXPECT_EQ(Await("102"), "still here");
    // The game is full for other machines only.
    const std::string mine = std::to_string(kFirstPlayerId + 3 + kNetEntriesPerGame);
    EXPECT_STREQ(ADDPLAYER("mine").GetCString(), mine.c_str());
    peer.WriteLine("leave");
    EXPECT_TRUE(Eventually([] { return COUNTPLAYERS() == 3.0; }));
    EXPECT_EQ(SENDTEXT("102", "0", "welcome"), 1.0);
    EXPECT_EQ(Await(mine), "welcome");
}
}  // namespace
