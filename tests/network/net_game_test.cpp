// Net games on loopback: this process hosting or joining, Python peers
// speaking the wire format, and machines in processes of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net_fixture.h"
#include "network/http_download.h"
#include "support/temp_folder.h"

namespace {
using ::testing::ElementsAre;

// A machine written in Python: connects to the port in argv[1].
const char* const kPythonMachine = R"(
import socket, struct, sys, time
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
def packet(payload):
    s.sendall(struct.pack('>2sH', b'NL', len(payload)) + payload)
def message(kind, target, sender, payload=b'', length=None):
    length = len(payload) if length is None else length
    return struct.pack('<4sBIii', b'QVNN', kind, length, target, sender) + payload + bytes(3)
def record(kind, name):
    return struct.pack('<iiBB128s14x', -1, -1, kind, 0, name)
def read_exactly(n):
    data = b''
    while len(data) < n:
        more = s.recv(n - len(data))
        if not more:
            raise EOFError
        data += more
    return data
def receive():
    magic, length = struct.unpack('>2sH', read_exactly(4))
    assert magic == b'NL'
    return read_exactly(length)
def fields(data):
    return struct.unpack('<4sBIii', data[:17])
def add(kind, name):
    packet(message(1, 0, 0, record(kind, name)))
    data = receive()
    magic, kind, length, target, sender = fields(data)
    print('added', len(data), magic.decode(), kind, length, target, sender)
    return target
)";

TEST_F(NetGameTest, HostAnswersItsOwnMachine) {
    Host();
    EXPECT_STREQ(ADDPLAYER("alice").GetCString(), "101");
    EXPECT_STREQ(ADDPLAYER("bob").GetCString(), "102");
    // The first query gives the machine its entry (103), which is no player.
    EXPECT_EQ(COUNTPLAYERS(), 2.0);
    EXPECT_EQ(netGame->ownId, 103);
    EXPECT_STREQ(PLAYERIDBYINDEX(0).GetCString(), "101");
    EXPECT_STREQ(PLAYERIDBYINDEX(1).GetCString(), "102");
    EXPECT_STREQ(PLAYERIDBYINDEX(2).GetCString(), "0");
    EXPECT_STREQ(PLAYERIDBYINDEX(-5).GetCString(), "101");
    EXPECT_STREQ(NAMEOFPLAYER("102").GetCString(), "bob");
    // The machine entry has no name, and nobody has id 999: no answer.
    EXPECT_STREQ(NAMEOFPLAYER("103").GetCString(), "NO_DATA");
    EXPECT_STREQ(NAMEOFPLAYER("999").GetCString(), "NO_DATA");
    // Answers still match their requests after the waits that ran out.
    EXPECT_STREQ(NAMEOFPLAYER("101").GetCString(), "alice");

    EXPECT_EQ(SENDTEXT("101", "102", "hello"), 1.0);
    EXPECT_EQ(Await("102"), "hello");
    EXPECT_STREQ(LASTSENDERID().GetCString(), "101");
    EXPECT_STREQ(RECEIVETEXT("999").GetCString(), "");
    EXPECT_STREQ(LASTSENDERID().GetCString(), "101");

    // Target 0 is every player but the sender.
    EXPECT_EQ(SENDTEXT("102", "0", "to all"), 1.0);
    EXPECT_EQ(Await("101"), "to all");
    EXPECT_EQ(SENDTEXT("101", "102", "after"), 1.0);
    EXPECT_EQ(Await("102"), "after");

    std::string longest(kNetMessagePayloadMaximum, 'z');
    EXPECT_EQ(SENDTEXT("101", "102", Text(longest + "z")), 0.0);
    EXPECT_EQ(SENDTEXT("101", "102", Text(longest)), 1.0);
    EXPECT_EQ(Await("102"), longest);

    EXPECT_EQ(REMOVEPLAYER("102"), 1.0);
    EXPECT_TRUE(Eventually([] { return COUNTPLAYERS() == 1.0; }));
    EXPECT_STREQ(PLAYERIDBYINDEX(0).GetCString(), "101");
}

TEST_F(NetGameTest, WhatTheHostSendsMatchesPythonStruct) {
    int port = Host();
    ASSERT_STREQ(ADDPLAYER("alice").GetCString(), "101");
    PythonProcess peer(std::string(kPythonMachine) + R"(
machine = add(1, b'')
player = add(0, b'py')
packet(message(3, 101, player, b'hi alice'))
data = receive()
magic, kind, length, target, sender = fields(data)
print('text', len(data), kind, length, target, sender, data[17:17 + length].decode(), data[17 + length:].hex())
)",
                       {std::to_string(port)});
    // kMsgPlayerAdded: 20 bytes, the new id as target, sender 0.
    EXPECT_EQ(peer.ReadLine(), "added 20 QVNN 2 0 102 0");
    EXPECT_EQ(peer.ReadLine(), "added 20 QVNN 2 0 103 0");
    EXPECT_EQ(Await("101"), "hi alice");
    EXPECT_STREQ(LASTSENDERID().GetCString(), "103");
    // The peer waits for the text below, so its entries are still there.
    EXPECT_THAT(RemoteEntries(), ElementsAre("101:0:alice", "102:1:", "103:0:py"));
    EXPECT_EQ(SENDTEXT("101", "103", "hello py"), 1.0);
    EXPECT_EQ(peer.ReadLine(), "text 28 3 8 103 101 hello py 000000");
}

TEST_F(NetGameTest, HostilePeerCannotCrashOrMisrouteAndOthersGoOn) {
    int port = Host();
    ASSERT_STREQ(ADDPLAYER("alice").GetCString(), "101");
    NetPeer good;
    ASSERT_EQ(good.Ask("join 127.0.0.1 " + std::to_string(port)), "1");  // machine 102
    ASSERT_EQ(good.Ask("add carol"), "103");
    PythonProcess hostile(std::string(kPythonMachine) + R"(
machine = add(1, b'')
mallory = add(0, b'mallory')
packet(message(3, 101, mallory, b'x')[:10])                      # short
packet(b'XXXX' + message(3, 101, mallory, b'bad magic')[4:])     # bad magic
packet(message(3, 101, mallory, b'huge', length=0xFFFFFFFF))     # length beyond the bytes
packet(message(1, 0, 0, b'short record'))                        # announcement too short
packet(message(102, 0, machine))                                 # request without its number
unterminated = add(0, b'A' * 128)                                # name without terminator
packet(message(4, 0, 103))                                       # carol's id: leave
packet(message(101, 0, 102))                                     # the good machine's id: count
packet(b'N' * 16384)                                             # a 16 KB packet
packet(message(3, 101, mallory, b'still here'))
data = receive()                                                 # the answer to the go-ahead
packet(b'')                                                      # an empty packet
s.sendall(b'XY\x00\x00')                                         # a frame that is no frame
try:
    while s.recv(100):
        pass
except ConnectionError:
    pass
print('closed')
)",
                             {std::to_string(port)});
    EXPECT_EQ(hostile.ReadLine(), "added 20 QVNN 2 0 104 0");
    EXPECT_EQ(hostile.ReadLine(), "added 20 QVNN 2 0 105 0");
    EXPECT_EQ(hostile.ReadLine(), "added 20 QVNN 2 0 106 0");
    EXPECT_EQ(Await("101"), "still here");
    // Carol stayed, the name was cut; the junk added nothing.
    EXPECT_THAT(RemoteEntries(), ElementsAre("101:0:alice", "102:1:", "103:0:carol", "104:1:",
                                             "105:0:mallory", "106:0:" + std::string(127, 'A')));
    EXPECT_EQ(good.Ask("count"), "4");
    EXPECT_EQ(good.Ask("name 103"), "carol");
    ASSERT_EQ(SENDTEXT("101", "105", "go"), 1.0);
    // The bad frame ends the hostile connection and every entry it announced.
    EXPECT_EQ(hostile.ReadLine(), "closed");
    EXPECT_TRUE(Eventually([] { return RemoteEntries().size() == 3; }));
    EXPECT_THAT(RemoteEntries(), ElementsAre("101:0:alice", "102:1:", "103:0:carol"));
    EXPECT_EQ(good.Ask("send 103 101 carol goes on"), "1");
    EXPECT_EQ(Await("101"), "carol goes on");
    EXPECT_EQ(good.Ask("count"), "2");
    EXPECT_EQ(good.Ask("quit"), "bye");
}

TEST_F(NetGameTest, MachinesInTheirOwnProcessesPlayTogether) {
    NetPeer host, ann, bob;
    int port = host.Host();
    ASSERT_EQ(host.Ask("add hal"), "101");
    const std::string join = "join 127.0.0.1 " + std::to_string(port);
    ASSERT_EQ(ann.Ask(join), "1");  // machine 102
    ASSERT_EQ(ann.Ask("add ann"), "103");
    ASSERT_EQ(bob.Ask(join), "1");  // machine 104
    ASSERT_EQ(bob.Ask("add bob"), "105");

    EXPECT_EQ(ann.Ask("count"), "3");
    EXPECT_EQ(ann.Ask("idat 0"), "101");
    EXPECT_EQ(ann.Ask("idat 2"), "105");
    EXPECT_EQ(ann.Ask("idat 3"), "0");
    EXPECT_EQ(ann.Ask("name 105"), "bob");

    EXPECT_EQ(ann.Ask("send 103 105 hi bob"), "1");
    EXPECT_EQ(bob.Ask("await 105"), "hi bob from 103");
    EXPECT_EQ(bob.Ask("send 105 0 hello all"), "1");
    EXPECT_EQ(ann.Ask("await 103"), "hello all from 105");
    EXPECT_EQ(host.Ask("await 101"), "hello all from 105");
    EXPECT_EQ(bob.Ask("receive 105"), "");  // not back to its sender

    EXPECT_EQ(ann.Ask("remove 103"), "1");
    EXPECT_TRUE(Eventually([&] { return host.Ask("count") == "2"; }));
    // Bob's machine says goodbye for both its entries when it ends.
    EXPECT_EQ(bob.Ask("quit"), "bye");
    EXPECT_TRUE(Eventually([&] { return host.Ask("count") == "1"; }));
    EXPECT_EQ(ann.Ask("idat 0"), "101");
    EXPECT_EQ(ann.Ask("send 102 101 still here"), "1");
    EXPECT_EQ(host.Ask("await 101"), "still here from 102");
    EXPECT_EQ(ann.Ask("quit"), "bye");
    EXPECT_EQ(host.Ask("quit"), "bye");
}

// A host whose process is stopped a while drops nobody: when it goes on,
// every machine is still in the game and what was sent meanwhile arrives.
TEST_F(NetGameTest, AHostThatWasStoppedDropsNobody) {
    NetPeer host, ann;
    const std::string port = std::to_string(host.Host());
    ASSERT_EQ(host.Ask("add hal"), "101");
    ASSERT_EQ(JOINNETGAME("", "127.0.0.1", Text(port)), 1.0);  // machine 102
    ASSERT_STREQ(ADDPLAYER("me").GetCString(), "103");
    ASSERT_EQ(ann.Ask("join 127.0.0.1 " + port), "1");  // machine 104
    ASSERT_EQ(ann.Ask("add ann"), "105");
    host.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(SENDTEXT("103", "105", "while it was stopped"), 1.0);
    host.Signal(SIGCONT);
    EXPECT_EQ(ann.Ask("await 105"), "while it was stopped from 103");
    EXPECT_EQ(ann.Ask("send 105 0 and after"), "1");
    EXPECT_EQ(Await("103"), "and after");
    EXPECT_EQ(host.Ask("await 101"), "and after from 105");
    EXPECT_EQ(COUNTPLAYERS(), 3.0);
    EXPECT_EQ(ann.Ask("quit"), "bye");
    EXPECT_EQ(host.Ask("quit"), "bye");
}

// A hosting machine that starts a download ends its game at once, and the
// other machines notice while the download still runs, instead of sending
// to a host that no longer relays.
TEST_F(NetGameTest, AHostThatDownloadsClosesItsPeersConnections) {
    int port = Host();
    ASSERT_STREQ(ADDPLAYER("hal").GetCString(), "101");
    NetPeer ann;
    ASSERT_EQ(ann.Ask("join 127.0.0.1 " + std::to_string(port)), "1");
    ASSERT_EQ(ann.Ask("add ann"), "103");
    ASSERT_EQ(ann.Ask("send 103 101 hello"), "1");
    ASSERT_EQ(Await("101"), "hello");
    // A server that keeps the download going with a header line now and
    // then until it is told to give up; then it closes without a body.
    PythonProcess server(R"(
import select, socket, sys
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen()
print(s.getsockname()[1])
c, _ = s.accept()
c.sendall(b'HTTP/1.0 200 OK\r\n')
while not select.select([sys.stdin], [], [], 0.05)[0]:
    c.sendall(b'X-Wait: 1\r\n')
c.close()
print('closed')
)",
                         {});
    const int serverPort = std::stoi(server.ReadLine());
    const std::string folder = MakeTempFolder("net-download-");
    const std::string target = folder + "/file";
    std::atomic<bool> downloading{true};
    std::thread download([&] {
        EXPECT_EQ(DOWNLOADTOFILE("127.0.0.1", "/", serverPort, target.c_str()), 0.0);
        downloading = false;
    });
    EXPECT_TRUE(Eventually([&] { return ann.Ask("send 103 101 anyone") == "0"; }));
    EXPECT_TRUE(downloading);
    EXPECT_EQ(server.Ask("stop"), "closed");
    download.join();
    EXPECT_EQ(rmdir(folder.c_str()), 0);  // nothing was left in it
    EXPECT_EQ(ann.Ask("quit"), "bye");
}

// Nobody else can take the address of the host's connection back to
// itself, so no connection of another program can pose as it: neither by
// binding it nor by connecting from it to the host at another of its
// addresses, as the system's connect would let a connection do.
TEST_F(NetGameTest, NoOtherProgramCanTakeTheAddressOfTheHostsOwnConnection) {
    const int port = Host();
    NLaddress own;
    ASSERT_TRUE(nlGetLocalAddr(netGame->clientSocket, &own));
    char text[NL_MAX_ADDRESS_TEXT];
    const std::string ownAddress = nlAddrToString(&own, text);
    AddressProbe stranger;
    EXPECT_EQ(stranger.Bind(ownAddress), "EADDRINUSE");
    // The host's own connection goes to 127.0.0.1 or another address of
    // this machine, never to 127.0.0.2.
    const std::string answer = stranger.ConnectFrom(ownAddress, "127.0.0.2:" + std::to_string(port));
    if (answer == "ENOPROTOOPT") GTEST_SKIP() << "the system cannot limit a connection's port";
    EXPECT_EQ(answer, "EADDRNOTAVAIL");
}

// The host closes its side of a game's connections first, so they linger on
// the game's port a while; hosting again on that port at once works all the
// same.
TEST_F(NetGameTest, AGameCanBeHostedAgainAtOnceOnThePortOfTheOneThatEnded) {
    const std::string port = std::to_string(Host());
    NetPeer ann;
    ASSERT_EQ(ann.Ask("join 127.0.0.1 " + port), "1");  // machine 101
    ASSERT_EQ(ann.Ask("add ann"), "102");
    ASSERT_EQ(HOSTNETGAME("", Text(port)), 1.0);
    ASSERT_STREQ(ADDPLAYER("hal").GetCString(), "101");
    ASSERT_EQ(ann.Ask("join 127.0.0.1 " + port), "1");  // machine 102
    ASSERT_EQ(ann.Ask("add ann"), "103");
    EXPECT_EQ(ann.Ask("send 103 101 again"), "1");
    EXPECT_EQ(Await("101"), "again");
    EXPECT_EQ(ann.Ask("quit"), "bye");
}

TEST_F(NetGameTest, JoinEndsInBoundedTimeWithoutAHost) {
    // Nobody listens.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(JOINNETGAME("", "127.0.0.1", Text(std::to_string(FreePort()))), 0.0);
    // A listener that accepts and never answers.
    PythonProcess silent(R"(
import socket, time
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen()
print(s.getsockname()[1])
c, _ = s.accept()
time.sleep(60)
)",
                         {});
    std::string port = silent.ReadLine();
    EXPECT_EQ(JOINNETGAME("", "127.0.0.1", Text(port)), 0.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kNetIdWaitMs / 1000 + 5));
    EXPECT_EQ(netGame->clientSocket, kNoSocket);
    EXPECT_EQ(netGame->workerRunning, 0);
}

// Listens on 127.0.0.8 and 127.0.0.10 at one port, which it prints first,
// and passes what comes to 127.0.0.10 on to the host at the port in argv[1]
// and back: a host on each address. Each line on its input is answered with
// the addresses that connections came to, in their order.
const char* const kTwoHosts = R"(
import select, socket, sys
def listen(address, port):
    s = socket.socket()
    s.bind((address, port))
    s.listen()
    return s
wrong = listen('127.0.0.8', 0)
port = wrong.getsockname()[1]
right = listen('127.0.0.10', port)
print(port)
reached, other = [], {}
while True:
    for r in select.select([sys.stdin, wrong, right] + list(other), [], [])[0]:
        if r is sys.stdin:
            if not sys.stdin.readline():
                sys.exit()
            print(' '.join(reached))
        elif r in (wrong, right):
            c, _ = r.accept()
            reached.append(r.getsockname()[0])
            if r is right:
                h = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
                other[c], other[h] = h, c
            else:
                c.close()
        else:
            data = r.recv(65536)
            if data:
                other[r].sendall(data)
            else:
                for s in (r, other.pop(r)):
                    other.pop(s, None)
                    s.close()
)";

// The address text is read as HawkNL reads it, and the port text then
// replaces any port it names. A text that names no address joins nothing,
// not even a game that this machine hosts.
TEST_F(NetGameTest, JoinTakesAnAddressWithOrWithoutAPortAndNothingElse) {
    NetPeer host;
    const std::string port = std::to_string(host.Host());
    const struct {
        std::string address;
        double joined;
    } cases[] = {
        {"127.0.0.1", 1.0},
        {"127.0.0.1:" + port, 1.0},
        {"localhost:" + port, 1.0},
        {"127.0.0.1:1", 1.0},
        {" 127.0.0.1 ", 1.0},
        {"", 1.0},
        {"no-such-host.invalid", 0.0},
        {"127.0.0.1:65536", 0.0},
        // Too long to look up: its address stays cleared.
        {std::string(300, '1'), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(JOINNETGAME("", Text(c.address), Text(port)), c.joined);
        EXPECT_EQ(netGame->clientSocket == kNoSocket, c.joined == 0.0);
    }
    // Leading zeros are decimal: 010 is 10, not 8.
    PythonProcess twoHosts(kTwoHosts, {port});
    const std::string twoHostsPort = twoHosts.ReadLine();
    EXPECT_EQ(JOINNETGAME("", "127.0.0.010", Text(twoHostsPort)), 1.0);
    EXPECT_EQ(twoHosts.Ask("reached"), "127.0.0.10");
    EXPECT_EQ(host.Ask("quit"), "bye");
}

TEST_F(NetGameTest, DownloadEndsARunningGameWithItsGoodbyes) {
    NetPeer host;
    int port = host.Host();
    ASSERT_EQ(host.Ask("add hal"), "101");
    ASSERT_EQ(JOINNETGAME("", "127.0.0.1", Text(std::to_string(port))), 1.0);
    ASSERT_STREQ(ADDPLAYER("dl").GetCString(), "103");
    ASSERT_EQ(host.Ask("count"), "2");
    ASSERT_EQ(host.Ask("send 101 103 before"), "1");
    ASSERT_EQ(Await("103"), "before");
    ASSERT_EQ(host.Ask("send 101 103 unread"), "1");
    ASSERT_TRUE(Eventually([] {
        NetGameLock lock(*netGame);
        return netGame->localPlayers.tail->record.queue.count == 1;
    }));
    // Nobody listens on the download's port: it fails, and the game is over.
    EXPECT_EQ(DOWNLOADTOFILE("127.0.0.1", "/", FreePort(), "unused"), 0.0);
    EXPECT_EQ(netGame->clientSocket, kNoSocket);
    EXPECT_EQ(netGame->workerRunning, 0);
    EXPECT_TRUE(Eventually([&] { return host.Ask("count") == "1"; }));
    // Text that had arrived is still there to read.
    EXPECT_STREQ(RECEIVETEXT("103").GetCString(), "unread");
    EXPECT_EQ(SENDTEXT("103", "101", "gone"), 0.0);
    EXPECT_EQ(host.Ask("quit"), "bye");
}
}  // namespace

namespace {
// Right after a game on the default port, whose connections still linger
// there. Each address is listed as a person types it to join a game that
// this machine hosts.
TEST_F(NetGameTest, LocalAddressesEndTheGameAndNameThisMachine) {
    if (HOSTNETGAME("", "0") != 1.0) GTEST_SKIP() << "another program uses port 26000";
    ASSERT_STREQ(ADDPLAYER("alice").GetCString(), "101");
    std::string list = LISTLOCALADDRESSES().GetCString();
    EXPECT_EQ(netGame->localPlayers.count, 0);
    EXPECT_EQ(netGame->listenSocket, kNoSocket);
    EXPECT_EQ(netGame->workerRunning, 0);
    EXPECT_NE(("|" + list + "|").find("|127.0.0.1|"), std::string::npos) << list;
    NetPeer host;
    const std::string port = std::to_string(host.Host());
    std::istringstream entries(list);
    for (std::string entry; std::getline(entries, entry, '|');)
        EXPECT_EQ(JOINNETGAME("", Text(entry), Text(port)), 1.0) << entry;
    EXPECT_EQ(host.Ask("quit"), "bye");
}
}  // namespace
