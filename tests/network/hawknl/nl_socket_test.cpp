// The HawkNL layer on real loopback sockets: framing checked against bytes
// that Python's struct writes and reads, pieces of packets, errors, ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "network/hawknl/nl.h"
#include "subprocess.h"

namespace {
using Clock = std::chrono::steady_clock;
// Generous: only a broken build waits this long.
constexpr auto kBudget = std::chrono::seconds(10);

class NlSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nlInit());
        ASSERT_TRUE(nlSelectNetwork(NL_IP));
    }
    // A hint outlives the library's restarts: no test leaves one to the next.
    void TearDown() override {
        nlInit();
        nlSelectNetwork(NL_IP);
        EXPECT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_FALSE));
        nlShutdown();
    }

    // A listening socket of type on a free port.
    NLsocket Listen(NLenum type, NLushort* port) {
        NLsocket listener = nlOpen(0, type);
        EXPECT_NE(listener, NL_INVALID);
        EXPECT_TRUE(nlListen(listener));
        NLaddress address;
        EXPECT_TRUE(nlGetLocalAddr(listener, &address));
        *port = nlGetPortFromAddr(&address);
        return listener;
    }

    static NLsocket Accept(NLsocket listener) {
        for (auto end = Clock::now() + kBudget; Clock::now() < end;) {
            NLsocket accepted = nlAcceptConnection(listener);
            if (accepted != NL_INVALID) return accepted;
            EXPECT_EQ(nlGetError(), NL_NO_PENDING);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return NL_INVALID;
    }

    static NLaddress Loopback(NLushort port) {
        NLaddress address;
        EXPECT_TRUE(nlGetAddrFromName("127.0.0.1", &address));
        nlSetAddrPort(&address, port);
        return address;
    }

    // A connection to listener at port in this process: {connecting, accepted}.
    static std::pair<NLsocket, NLsocket> Connect(NLsocket listener, NLushort port, NLenum type) {
        NLsocket client = nlOpen(0, type);
        NLaddress address = Loopback(port);
        EXPECT_TRUE(nlConnect(client, &address));
        return {client, Accept(listener)};
    }

    // Two connected sockets of type in this process: {connecting, accepted}.
    std::pair<NLsocket, NLsocket> Pair(NLenum type) {
        NLushort port;
        NLsocket listener = Listen(type, &port);
        std::pair<NLsocket, NLsocket> pair = Connect(listener, port, type);
        nlClose(listener);
        return pair;
    }

    // Reads until something other than "nothing yet" comes.
    static NLint ReadSome(NLsocket socket, void* buffer, NLint size) {
        for (auto end = Clock::now() + kBudget; Clock::now() < end;) {
            NLint got = nlRead(socket, buffer, size);
            if (got != 0) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

    static std::string ReadPacket(NLsocket socket) {
        std::vector<char> buffer(NL_MAX_PACKET_LENGTH);
        NLint got = ReadSome(socket, buffer.data(), NL_MAX_PACKET_LENGTH);
        return got > 0 ? std::string(buffer.data(), static_cast<size_t>(got)) : std::string();
    }
};

// Connects to the port given as the first argument, with Nagle's algorithm
// off so that every send goes out as it is written.
const char* const kPythonPeer = R"(
import socket, struct, sys, time
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
def frame(payload):
    return struct.pack('>2sH', b'NL', len(payload)) + payload
def pieces(data, cuts):
    last = 0
    for cut in cuts + [len(data)]:
        s.sendall(data[last:cut])
        last = cut
        time.sleep(0.02)
def read_exactly(n):
    data = b''
    while len(data) < n:
        more = s.recv(n - len(data))
        if not more:
            break
        data += more
    return data
)";

TEST_F(NlSocketTest, PacketsWrittenByPythonAreReadWholeWhateverTheirPieces) {
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    PythonProcess peer(std::string(kPythonPeer) + R"(
big = bytes(range(256)) * 64
pieces(frame(b'hello') + frame(b'') + frame(b'x' * 300), [1, 3, 6, 9, 15])
pieces(frame(big), [2, 4000, 9000])
s.sendall(frame(b'a') + frame(b'bc') + frame(b'def'))
s.close()
)",
                       {std::to_string(port)});
    NLsocket server = Accept(listener);
    ASSERT_NE(server, NL_INVALID);
    std::string big;
    for (int i = 0; i < 64; ++i)
        for (int b = 0; b < 256; ++b) big.push_back(static_cast<char>(b));
    EXPECT_EQ(ReadPacket(server), "hello");
    // An empty packet reads as 0 bytes, like "nothing yet"; the next one follows it.
    EXPECT_EQ(ReadPacket(server), std::string(300, 'x'));
    EXPECT_EQ(ReadPacket(server), big);
    EXPECT_EQ(ReadPacket(server), "a");
    EXPECT_EQ(ReadPacket(server), "bc");
    EXPECT_EQ(ReadPacket(server), "def");
    char buffer[16];
    EXPECT_EQ(ReadSome(server, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_MESSAGE_END);
    peer.Finish();
}

TEST_F(NlSocketTest, PacketsWrittenHereReadByPythonStruct) {
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    PythonProcess peer(std::string(kPythonPeer) + R"(
for _ in range(2):
    magic, length = struct.unpack('>2sH', read_exactly(4))
    payload = read_exactly(length)
    print(magic.decode(), length, len(payload), sum(payload) % 65536)
)",
                       {std::to_string(port)});
    NLsocket server = Accept(listener);
    ASSERT_NE(server, NL_INVALID);
    std::vector<unsigned char> big(NL_MAX_PACKET_LENGTH);
    int sum = 0;
    for (size_t i = 0; i < big.size(); ++i) sum += big[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(nlWrite(server, "abcde", 5), 5);
    // A write of 0 bytes writes nothing; the next packet follows directly.
    EXPECT_EQ(nlWrite(server, "", 0), 0);
    EXPECT_EQ(nlWrite(server, big.data(), NL_MAX_PACKET_LENGTH + 1), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_PACKET_SIZE);
    EXPECT_EQ(nlWrite(server, big.data(), NL_MAX_PACKET_LENGTH), NL_MAX_PACKET_LENGTH);
    nlClose(server);
    std::vector<std::string> lines = peer.Finish();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "NL 5 5 " + std::to_string('a' + 'b' + 'c' + 'd' + 'e'));
    EXPECT_EQ(lines[1], "NL 16384 16384 " + std::to_string(sum % 65536));
}

TEST_F(NlSocketTest, BadFramesAreErrorsOfTheirConnectionOnly) {
    struct Case {
        const char* name;
        const char* send;  // Python expression of the bytes after one good packet
        NLenum error;
    };
    const Case cases[] = {
        {"wrong magic", "b'XL' + struct.pack('>H', 3) + b'abc'", NL_PACKET_SYNC},
        {"length above the largest packet", "struct.pack('>2sH', b'NL', 16385) + b'a' * 16385",
         NL_PACKET_SYNC},
        {"cut inside a packet", "struct.pack('>2sH', b'NL', 10) + b'abc'", NL_SOCK_DISCONNECT},
        {"cut inside a header", "b'N'", NL_SOCK_DISCONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NLushort port;
        NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
        PythonProcess peer(std::string(kPythonPeer) + "s.sendall(frame(b'ok') + " + c.send +
                               ")\ns.close()\n",
                           {std::to_string(port)});
        NLsocket server = Accept(listener);
        auto [other, otherServer] = Pair(NL_RELIABLE_PACKETS);
        EXPECT_EQ(ReadPacket(server), "ok");
        char buffer[NL_MAX_PACKET_LENGTH];
        EXPECT_EQ(ReadSome(server, buffer, sizeof buffer), NL_INVALID);
        EXPECT_EQ(nlGetError(), c.error);
        // The error stays with the socket; other sockets are untouched.
        EXPECT_EQ(nlRead(server, buffer, sizeof buffer), NL_INVALID);
        EXPECT_EQ(nlGetError(), c.error);
        EXPECT_EQ(nlWrite(other, "on", 2), 2);
        EXPECT_EQ(ReadPacket(otherServer), "on");
        peer.Finish();
    }
}

TEST_F(NlSocketTest, PacketLongerThanTheBufferIsDiscarded) {
    auto [client, server] = Pair(NL_RELIABLE_PACKETS);
    std::string longer(100, 'L');
    ASSERT_EQ(nlWrite(client, longer.data(), 100), 100);
    ASSERT_EQ(nlWrite(client, "next", 4), 4);
    char buffer[99];
    EXPECT_EQ(ReadSome(server, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_BUFFER_SIZE);
    EXPECT_EQ(ReadSome(server, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "next");
}

TEST_F(NlSocketTest, WritesToAStalledPeerAreAllOrNothingAndArriveWhole) {
    auto [writer, reader] = Pair(NL_RELIABLE_PACKETS);
    std::vector<unsigned char> packet(NL_MAX_PACKET_LENGTH);
    int accepted = 0;
    // The reader does not read: the system's buffers fill up, and then a
    // write takes nothing.
    for (;;) {
        for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<unsigned char>(accepted + i);
        NLint wrote = nlWrite(writer, packet.data(), NL_MAX_PACKET_LENGTH);
        ASSERT_TRUE(wrote == 0 || wrote == NL_MAX_PACKET_LENGTH) << wrote;
        if (wrote == 0) break;
        ++accepted;
        ASSERT_LT(accepted, 100000);
    }
    std::vector<unsigned char> got(NL_MAX_PACKET_LENGTH);
    for (int n = 0; n < accepted; ++n) {
        NLint length = 0;
        for (auto end = Clock::now() + kBudget; length == 0 && Clock::now() < end;) {
            length = nlRead(reader, got.data(), NL_MAX_PACKET_LENGTH);
            // The writer's reads move the rest of a packet that the system
            // took only in part.
            nlRead(writer, packet.data(), 1);
        }
        ASSERT_EQ(length, NL_MAX_PACKET_LENGTH) << "packet " << n;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], static_cast<unsigned char>(n + i)) << "packet " << n << " byte " << i;
    }
    EXPECT_EQ(nlWrite(writer, "more", 4), 4);
    EXPECT_EQ(ReadPacket(reader), "more");
}

TEST_F(NlSocketTest, StreamSocketsPassBytesUnframed) {
    auto [client, server] = Pair(NL_RELIABLE);
    EXPECT_EQ(nlWrite(client, "NL\0\3raw", 7), 7);
    char buffer[16];
    std::string got;
    while (got.size() < 7) {
        NLint n = ReadSome(server, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, std::string("NL\0\3raw", 7));
    nlClose(client);
    EXPECT_EQ(ReadSome(server, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_MESSAGE_END);
}

TEST_F(NlSocketTest, WritingToAPeerThatHasGoneIsAnErrorNotASignal) {
    auto [client, server] = Pair(NL_RELIABLE_PACKETS);
    nlClose(server);
    NLint wrote = 0;
    for (int i = 0; i < 1000 && wrote != NL_INVALID; ++i) {
        wrote = nlWrite(client, "ping", 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(wrote, NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_SOCK_DISCONNECT);
}

TEST_F(NlSocketTest, StaleIdsNeverReachANewSocket) {
    auto [client, server] = Pair(NL_RELIABLE_PACKETS);
    ASSERT_TRUE(nlClose(client));
    char buffer[8];
    EXPECT_EQ(nlRead(client, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_INVALID_SOCKET);
    EXPECT_EQ(nlWrite(client, "x", 1), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_INVALID_SOCKET);
    EXPECT_FALSE(nlClose(client));
    // Not even after the library starts again.
    nlShutdown();
    EXPECT_EQ(nlRead(server, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
    ASSERT_TRUE(nlInit());
    std::vector<NLsocket> seen{client, server};
    for (int i = 0; i < 5; ++i) {
        NLsocket fresh = nlOpen(0, NL_RELIABLE_PACKETS);
        for (NLsocket old : seen) EXPECT_NE(fresh, old);
        seen.push_back(fresh);
        NLint group = nlGroupCreate();
        for (NLsocket old : seen) EXPECT_NE(group, old);
        seen.push_back(group);
    }
    EXPECT_EQ(nlRead(server, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_INVALID_SOCKET);
}

TEST_F(NlSocketTest, ConnectAndAcceptReportWhyTheyFailed) {
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    EXPECT_EQ(nlAcceptConnection(listener), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_NO_PENDING);
    // A listener cannot connect, and goes on listening.
    NLushort otherPort;
    Listen(NL_RELIABLE_PACKETS, &otherPort);
    const NLaddress other = Loopback(otherPort);
    EXPECT_FALSE(nlConnect(listener, &other));
    EXPECT_EQ(nlGetError(), NL_SYSTEM_ERROR);
    EXPECT_NE(Connect(listener, port, NL_RELIABLE_PACKETS).second, NL_INVALID);
    NLsocket plain = nlOpen(0, NL_RELIABLE_PACKETS);
    EXPECT_EQ(nlAcceptConnection(plain), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_NOT_LISTEN);
    nlClose(listener);
    // Nobody listens on the port now.
    NLaddress address = Loopback(port);
    EXPECT_FALSE(nlConnect(plain, &address));
    EXPECT_EQ(nlGetError(), NL_CON_REFUSED);
    NLaddress bad;
    EXPECT_FALSE(nlGetAddrFromName("no such host.invalid", &bad));
    EXPECT_EQ(nlGetError(), NL_SYSTEM_ERROR);
    EXPECT_EQ(nlOpen(0, 0x1234), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_INVALID_ENUM);
}

// nlConnect goes to the address's bytes whatever valid says, and only once:
// a socket that is connected already, or was accepted, answers NL_CONNECTED,
// one whose nlConnect gave up waiting NL_CON_PENDING, and each keeps its
// peer.
TEST_F(NlSocketTest, ConnectGoesToTheAddressAsItIsAndOnlyOnce) {
    NLushort port, otherPort;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    NLsocket otherListener = Listen(NL_RELIABLE_PACKETS, &otherPort);
    NLaddress notValid = Loopback(port);
    notValid.valid = NL_FALSE;
    NLsocket connected = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_TRUE(nlConnect(connected, &notValid));
    NLsocket accepted = Accept(listener);
    ASSERT_NE(accepted, NL_INVALID);
    NLaddress connectedLocal;
    ASSERT_TRUE(nlGetLocalAddr(connected, &connectedLocal));
    char text[NL_MAX_ADDRESS_TEXT];
    const struct {
        const char* name;
        NLsocket socket, peer;
        std::string remote;
    } cases[] = {
        {"connected", connected, accepted, "127.0.0.1:" + std::to_string(port)},
        {"accepted", accepted, connected, nlAddrToString(&connectedLocal, text)},
    };
    const NLaddress elsewhere = Loopback(otherPort);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(nlConnect(c.socket, &elsewhere));
        EXPECT_EQ(nlGetError(), NL_CONNECTED);
        NLaddress remote;
        ASSERT_TRUE(nlGetRemoteAddr(c.socket, &remote));
        EXPECT_EQ(nlAddrToString(&remote, text), c.remote);
        const NLint length = static_cast<NLint>(std::strlen(c.name));
        EXPECT_EQ(nlWrite(c.socket, c.name, length), length);
        EXPECT_EQ(ReadPacket(c.peer), c.name);
    }
    // A listener whose queue is full leaves a connection unanswered, and the
    // system goes on trying after nlConnect gave up.
    PythonProcess full(R"(
import socket, sys
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(0)
queued = socket.create_connection(s.getsockname())
print(s.getsockname()[1])
sys.stdin.readline()
)",
                       {});
    const NLaddress busy = Loopback(static_cast<NLushort>(std::stoi(full.ReadLine())));
    NLsocket waiting = nlOpen(0, NL_RELIABLE_PACKETS);
    EXPECT_FALSE(nlConnect(waiting, &busy));
    EXPECT_EQ(nlGetError(), NL_TIMED_OUT);
    EXPECT_FALSE(nlConnect(waiting, &elsewhere));
    EXPECT_EQ(nlGetError(), NL_CON_PENDING);
    NLaddress remote;
    ASSERT_TRUE(nlGetRemoteAddr(waiting, &remote));
    EXPECT_TRUE(nlAddrCompare(&remote, &busy));
    EXPECT_EQ(nlAcceptConnection(otherListener), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_NO_PENDING);
}

// A refused nlConnect gives the socket back: it connects at the next try
// once somebody listens, and is bound then as at a first try, so that the
// system gives its port to no connection of another program.
TEST_F(NlSocketTest, ARefusedSocketConnectsAtItsNextTryOnAPortOfItsOwn) {
    NLushort port, otherPort;
    nlClose(Listen(NL_RELIABLE_PACKETS, &port));
    Listen(NL_RELIABLE_PACKETS, &otherPort);
    NLsocket client = nlOpen(0, NL_RELIABLE_PACKETS);
    const NLaddress address = Loopback(port);
    EXPECT_FALSE(nlConnect(client, &address));
    EXPECT_EQ(nlGetError(), NL_CON_REFUSED);
    NLsocket listener = nlOpen(port, NL_RELIABLE_PACKETS);
    ASSERT_NE(listener, NL_INVALID);
    ASSERT_TRUE(nlListen(listener));
    ASSERT_TRUE(nlConnect(client, &address)) << nlGetError();
    NLsocket accepted = Accept(listener);
    ASSERT_EQ(nlWrite(client, "again", 5), 5);
    EXPECT_EQ(ReadPacket(accepted), "again");
    NLaddress local;
    ASSERT_TRUE(nlGetLocalAddr(client, &local));
    char text[NL_MAX_ADDRESS_TEXT];
    AddressProbe stranger;
    const std::string answer = stranger.ConnectFrom(nlAddrToString(&local, text),
                                                    "127.0.0.1:" + std::to_string(otherPort));
    if (answer == "ENOPROTOOPT") GTEST_SKIP() << "the system cannot limit a connection's port";
    EXPECT_EQ(answer, "EADDRNOTAVAIL");
}

// Connects to the port given as the first argument and prints its own
// address; resets the connection once a line comes or its input ends.
const char* const kPythonResetter = R"(
import socket, struct, sys
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
print('%s:%d' % s.getsockname())
sys.stdin.readline()
s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
s.close()
print('reset')
)";

// How a host tells its own connection back to itself from the others: the
// accepted end's peer is the connecting socket's own address, as Python's
// socket sees it from outside. Each end keeps the peer as it last knew it,
// also once the connection is gone, and a socket without a peer names the
// address it is bound to: a socket opened on port 0 is bound only when it
// connects or listens. An id that names no socket clears the address.
TEST_F(NlSocketTest, EachEndNamesTheOtherEndsAddress) {
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    auto [mine, accepted] = Connect(listener, port, NL_RELIABLE_PACKETS);
    PythonProcess other(kPythonResetter, {std::to_string(port)});
    const std::string otherAddress = other.ReadLine();
    NLsocket otherAccepted = Accept(listener);
    NLaddress local, remote, otherRemote;
    ASSERT_TRUE(nlGetLocalAddr(mine, &local));
    ASSERT_TRUE(nlGetRemoteAddr(accepted, &remote));
    ASSERT_TRUE(nlGetRemoteAddr(otherAccepted, &otherRemote));
    EXPECT_TRUE(nlAddrCompare(&local, &remote));
    EXPECT_FALSE(nlAddrCompare(&local, &otherRemote));
    char text[NL_MAX_ADDRESS_TEXT];
    EXPECT_EQ(nlAddrToString(&otherRemote, text), otherAddress);
    // Another port of the same address is another address; two addresses
    // that hold nothing are equal.
    NLaddress moved = local;
    nlSetAddrPort(&moved, static_cast<NLushort>(nlGetPortFromAddr(&local) + 1));
    EXPECT_FALSE(nlAddrCompare(&local, &moved));
    NLaddress invalid{};
    EXPECT_TRUE(nlAddrCompare(&invalid, &invalid));

    ASSERT_EQ(other.Ask("now"), "reset");
    char buffer[8];
    EXPECT_EQ(ReadSome(otherAccepted, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_SOCK_DISCONNECT);
    NLushort closedPort;
    nlClose(Listen(NL_RELIABLE_PACKETS, &closedPort));
    NLsocket refused = nlOpen(0, NL_RELIABLE_PACKETS);
    NLaddress nobody = Loopback(closedPort);
    EXPECT_FALSE(nlConnect(refused, &nobody));
    EXPECT_EQ(nlGetError(), NL_CON_REFUSED);
    NLsocket opened = nlOpen(0, NL_RELIABLE);
    NLaddress openedLocal;
    ASSERT_TRUE(nlGetLocalAddr(opened, &openedLocal));
    EXPECT_EQ(nlGetPortFromAddr(&openedLocal), 0);
    EXPECT_NE(std::string(nlAddrToString(&openedLocal, text)), "0.0.0.0");
    const struct {
        const char* name;
        NLsocket socket;
        std::string address;
    } cases[] = {
        {"opened", opened, "0.0.0.0"},
        {"listening", listener, "0.0.0.0:" + std::to_string(port)},
        {"connected", mine, "127.0.0.1:" + std::to_string(port)},
        {"accepted", accepted, nlAddrToString(&local, text)},
        {"reset by its peer", otherAccepted, otherAddress},
        {"refused", refused, "127.0.0.1:" + std::to_string(closedPort)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NLaddress peer{};
        EXPECT_TRUE(nlGetRemoteAddr(c.socket, &peer));
        EXPECT_TRUE(peer.valid);
        EXPECT_EQ(nlAddrToString(&peer, text), c.address);
    }
    nlClose(opened);
    for (NLsocket id : {opened, 12345678}) {
        NLaddress peer;
        std::memset(&peer, 0x5A, sizeof peer);
        EXPECT_FALSE(nlGetRemoteAddr(id, &peer));
        EXPECT_EQ(nlGetError(), NL_INVALID_SOCKET);
        EXPECT_EQ(std::memcmp(&peer, &invalid, sizeof peer), 0);
    }
    EXPECT_FALSE(nlGetRemoteAddr(mine, nullptr));
    EXPECT_EQ(nlGetError(), NL_NULL_POINTER);
    other.Finish();
}

// Nobody else can bind a socket's address and port, once it has them,
// unless it was opened while NL_REUSE_ADDRESS was hinted; the hint lasts
// until it is taken back.
TEST_F(NlSocketTest, OthersTakeASocketsAddressOnlyWhenItWasOpenedToShare) {
    AddressProbe stranger;
    char text[NL_MAX_ADDRESS_TEXT];
    auto addressOf = [&](NLsocket socket) {
        NLaddress local;
        EXPECT_TRUE(nlGetLocalAddr(socket, &local));
        return std::string(nlAddrToString(&local, text));
    };
    auto everywhere = [&](NLsocket socket) {
        std::string address = addressOf(socket);
        return "0.0.0.0" + address.substr(address.find(':'));
    };
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    NLsocket client = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_TRUE));
    NLushort sharedPort;
    NLsocket sharingListener = Listen(NL_RELIABLE_PACKETS, &sharedPort);
    NLsocket sharing = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_FALSE));
    NLsocket hintTakenBack = nlOpen(0, NL_RELIABLE_PACKETS);
    NLaddress host;
    ASSERT_TRUE(nlGetLocalAddr(client, &host));
    nlSetAddrPort(&host, port);
    for (NLsocket socket : {client, sharing, hintTakenBack}) ASSERT_TRUE(nlConnect(socket, &host));
    const struct {
        const char* name;
        std::string address;
        const char* answer;
    } cases[] = {
        {"connected, every address", everywhere(client), "EADDRINUSE"},
        {"connected", addressOf(client), "EADDRINUSE"},
        {"listening", everywhere(listener), "EADDRINUSE"},
        {"listening, opened to share", everywhere(sharingListener), "EADDRINUSE"},
        {"connected, opened to share", addressOf(sharing), "bound"},
        {"connected, opened after the hint was taken back", addressOf(hintTakenBack), "EADDRINUSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stranger.Bind(c.address), c.answer) << c.name << " " << c.address;
}

// NL_REUSE_ADDRESS has HawkNL 1.7's value, and 1.7's other hints are not
// known here. A hint needs the library and its network, which nlShutdown
// forgets, and neither nlShutdown nor nlInit takes the hint back.
TEST_F(NlSocketTest, OnlyTheReuseHintIsKnownAndItOutlivesARestart) {
    const struct {
        NLenum name;
        NLboolean known;
    } hints[] = {{0x0060, NL_FALSE}, {0x0061, NL_FALSE}, {0x0062, NL_TRUE}, {0x0063, NL_FALSE}};
    for (const auto& hint : hints) {
        SCOPED_TRACE(hint.name);
        EXPECT_EQ(nlHint(hint.name, NL_FALSE), hint.known);
        if (!hint.known) {
            EXPECT_EQ(nlGetError(), NL_INVALID_ENUM);
        }
    }
    AddressProbe stranger;
    // What a stranger gets of the address of a socket opened now and
    // connected.
    auto strangerGets = [&] {
        NLushort port;
        Listen(NL_RELIABLE_PACKETS, &port);
        NLsocket client = nlOpen(0, NL_RELIABLE_PACKETS);
        NLaddress host = Loopback(port);
        EXPECT_TRUE(nlConnect(client, &host));
        NLaddress local;
        EXPECT_TRUE(nlGetLocalAddr(client, &local));
        char text[NL_MAX_ADDRESS_TEXT];
        return stranger.Bind(nlAddrToString(&local, text));
    };
    ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_TRUE));
    nlShutdown();
    EXPECT_FALSE(nlHint(NL_REUSE_ADDRESS, NL_FALSE));
    EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
    EXPECT_FALSE(nlSelectNetwork(NL_IP));
    EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
    ASSERT_TRUE(nlInit());
    EXPECT_FALSE(nlHint(NL_REUSE_ADDRESS, NL_FALSE));
    EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
    ASSERT_TRUE(nlSelectNetwork(NL_IP));
    EXPECT_EQ(strangerGets(), "bound");
    ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_FALSE));
    EXPECT_EQ(strangerGets(), "EADDRINUSE");
}

// Whether the system keeps the IPv4 connection between local port and
// remote port in a state of a close that is not over yet (/proc/net/tcp: hex
// "address:port" pairs and hex states), where it holds the local port.
bool Lingers(NLushort port, NLushort remotePort) {
    // FIN_WAIT1, FIN_WAIT2, TIME_WAIT, LAST_ACK, CLOSING
    const int lingering[] = {0x04, 0x05, 0x06, 0x09, 0x0b};
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    auto portOf = [](const std::string& address) {
        return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
    };
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state;
        in >> slot >> local >> remote >> state;
        if (portOf(local) == port && portOf(remote) == remotePort &&
            std::count(std::begin(lingering), std::end(lingering), std::stoi(state, nullptr, 16)))
            return true;
    }
    return false;
}

// A listener may take the port of connections of an earlier one that linger
// after the listening side closed them first, when both were opened with
// NL_REUSE_ADDRESS hinted. The system need not keep such a connection: on a
// loaded machine the peer's acknowledgement of the close can come after the
// peer has gone, the lingering connection answers it, the peer's system
// answers that with a reset, and the reset ends the connection (unless
// net.ipv4.tcp_rfc1337 is set). Only a connection that still lingers once
// both sockets have tried the port shows anything, else the scenario is
// tried again on a fresh port.
TEST_F(NlSocketTest, AListenerOpenedToShareTakesThePortOfLingeringConnections) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_TRUE));
        NLushort port;
        NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
        PythonProcess peer(R"(
import socket, sys
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
print(s.getsockname()[1], flush=True)
while s.recv(1):
    pass
s.close()
print('closed')
)",
                           {std::to_string(port)});
        const auto peerPort = static_cast<NLushort>(std::stoi(peer.ReadLine()));
        NLsocket accepted = Accept(listener);
        ASSERT_NE(accepted, NL_INVALID);
        nlClose(accepted);
        ASSERT_EQ(peer.ReadLine(), "closed");
        nlClose(listener);
        ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_FALSE));
        NLsocket unshared = nlOpen(port, NL_RELIABLE_PACKETS);
        if (unshared != NL_INVALID) nlClose(unshared);
        ASSERT_TRUE(nlHint(NL_REUSE_ADDRESS, NL_TRUE));
        NLsocket shared = nlOpen(port, NL_RELIABLE_PACKETS);
        const bool listens = shared != NL_INVALID && nlListen(shared);
        if (shared != NL_INVALID) nlClose(shared);
        peer.Finish();
        if (!Lingers(port, peerPort)) continue;
        EXPECT_EQ(unshared, NL_INVALID) << "a socket opened without the hint took the port";
        EXPECT_TRUE(listens) << "a socket opened with the hint could not listen on the port";
        return;
    }
    GTEST_SKIP() << "the system kept none of the connections lingering after its close";
}

TEST_F(NlSocketTest, ErrorsAreKeptPerThread) {
    EXPECT_EQ(nlRead(12345678, nullptr, 0), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_NULL_POINTER);
    NLenum seenThere = NL_NO_ERROR;
    std::thread other([&] {
        char buffer[4];
        nlRead(12345678, buffer, sizeof buffer);
        seenThere = nlGetError();
    });
    other.join();
    EXPECT_EQ(seenThere, NL_INVALID_SOCKET);
    EXPECT_EQ(nlGetError(), NL_NULL_POINTER);
}

TEST_F(NlSocketTest, PollGroupReportsWholePacketsAndEndsOnly) {
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    PythonProcess peer(std::string(kPythonPeer) + R"(
s.sendall(frame(b'first')[:5])
print('half', flush=True)
sys.stdin.readline()
time.sleep(0.3)
s.sendall(frame(b'first')[5:])
time.sleep(0.3)
s.close()
)",
                       {std::to_string(port)});
    NLsocket server = Accept(listener);
    auto [quiet, quietServer] = Pair(NL_RELIABLE_PACKETS);
    NLint group = nlGroupCreate();
    ASSERT_TRUE(nlGroupAddSocket(group, server));
    ASSERT_TRUE(nlGroupAddSocket(group, quietServer));
    NLsocket ready[4];
    ASSERT_EQ(peer.ReadLine(), "half");
    EXPECT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 4, 0), 0);
    // Waits for the rest of the packet, which comes after a pause.
    peer.WriteLine("rest");
    ASSERT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 4, 10000), 1);
    EXPECT_EQ(ready[0], server);
    EXPECT_EQ(ReadPacket(server), "first");
    // The end of the stream counts as ready too.
    ASSERT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 4, 10000), 1);
    EXPECT_EQ(ready[0], server);
    char buffer[8];
    EXPECT_EQ(nlRead(server, buffer, sizeof buffer), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_MESSAGE_END);
    // A closed socket leaves its groups; a short time-out runs out.
    nlClose(server);
    auto start = Clock::now();
    EXPECT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 4, 50), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_TRUE(nlGroupDeleteSocket(group, quietServer));
    EXPECT_FALSE(nlGroupDeleteSocket(group, quietServer));
    EXPECT_EQ(nlPollGroup(group + 1000, NL_READ_STATUS, ready, 4, 0), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_INVALID_GROUP);
    peer.Finish();
}

TEST_F(NlSocketTest, BlockingSocketsWaitAndNlInitStartsNonBlocking) {
    ASSERT_TRUE(nlEnable(NL_BLOCKING_IO));
    NLushort port;
    NLsocket listener = Listen(NL_RELIABLE_PACKETS, &port);
    PythonProcess peer(std::string(kPythonPeer) + R"(
time.sleep(0.2)
s.sendall(frame(b'late'))
print(read_exactly(9)[4:].decode())
)",
                       {std::to_string(port)});
    NLsocket server = nlAcceptConnection(listener);  // waits for the peer
    ASSERT_NE(server, NL_INVALID);
    char buffer[16];
    ASSERT_EQ(nlRead(server, buffer, sizeof buffer), 4);  // waits for the packet
    EXPECT_EQ(std::string(buffer, 4), "late");
    EXPECT_EQ(nlWrite(server, "reply", 5), 5);
    EXPECT_EQ(peer.Finish(), std::vector<std::string>{"reply"});

    nlShutdown();
    ASSERT_TRUE(nlInit());
    listener = Listen(NL_RELIABLE_PACKETS, &port);
    EXPECT_EQ(nlAcceptConnection(listener), NL_INVALID);
    EXPECT_EQ(nlGetError(), NL_NO_PENDING);
}

TEST_F(NlSocketTest, ShutdownClosesEverySocketAndWakesABlockedReader) {
    // A loaded machine may leave the reader short of its read for the whole
    // pause; then it finds the library shut down, and a longer pause is
    // tried. A reader that shutdown does not wake never returns.
    NLenum error = NL_NO_NETWORK;
    for (int pauseMs = 50; error == NL_NO_NETWORK && pauseMs <= 3200; pauseMs *= 2) {
        ASSERT_TRUE(nlInit());
        ASSERT_TRUE(nlEnable(NL_BLOCKING_IO));
        auto [client, server] = Pair(NL_RELIABLE_PACKETS);
        NLint result = 0;
        std::thread reader([&, server = server] {
            char buffer[8];
            result = nlRead(server, buffer, sizeof buffer);
            error = nlGetError();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        nlShutdown();
        reader.join();
        EXPECT_EQ(result, NL_INVALID);
        EXPECT_EQ(nlWrite(client, "x", 1), NL_INVALID);
        EXPECT_EQ(nlGetError(), NL_NO_NETWORK);
    }
    EXPECT_TRUE(error == NL_MESSAGE_END || error == NL_SOCK_DISCONNECT) << error;
}
}  // namespace
