// The network on loopback: text relayed through a host to a second player
// (round trips, messages per second in bursts, and round trips while a third
// machine floods everybody, beside peers that stop reading), and
// DOWNLOADTOFILE of a 64 MB file from python3 -m http.server beside curl -o
// of the same file.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/http_download.h"
#include "network/net_game.h"
#include "network/net_game_commands.h"
#include "runtime/number_text.h"
#include "support/free_port.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

constexpr int kFloodTexts = 7000;

bool IsFlood(const RuntimeString& text) {
    return std::strncmp(text.GetCString(), "flood", 5) == 0;
}

// In a child process: joins the game at port once its host listens; the id
// of a new player named name.
RuntimeString JoinAs(int port, const char* name) {
    netGame = new NetGame;
    RuntimeString portText = NumberToText(static_cast<double>(port));
    auto end = Clock::now() + std::chrono::seconds(10);
    while (JOINNETGAME("", "127.0.0.1", portText) != 1.0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ADDPLAYER(name);
}

// The second player, in a process of its own: joins the game at port and
// sends every text back to its sender, but for flood texts, which it counts;
// "count" asks for their number, "quit" ends it. Its id goes to idOut.
[[noreturn]] void RunEcho(int port, int idOut) {
    RuntimeString id = JoinAs(port, "echo");
    std::string line = std::string(id.GetCString()) + "\n";
    if (write(idOut, line.data(), line.size()) < 0) _exit(1);
    int floods = 0;
    for (;;) {
        RuntimeString text = RECEIVETEXT(id);
        if (text.GetLength() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(10));
            continue;
        }
        if (text.Compare("quit") == 0) break;
        if (IsFlood(text))
            ++floods;
        else if (text.Compare("count") == 0)
            SENDTEXT(id, LASTSENDERID(), NumberToText(static_cast<double>(floods)));
        else
            SENDTEXT(id, LASTSENDERID(), text);
    }
    DestroyNetGame(netGame);
    _exit(0);
}

// A third machine, in a process of its own: joins the game at port and, once
// a byte comes on go, sends kFloodTexts texts of 1,000 bytes to everybody.
// It ends when go is closed.
[[noreturn]] void RunFlooder(int port, int go) {
    RuntimeString id = JoinAs(port, "flood");
    const RuntimeString text(("flood" + std::string(995, 'f')).c_str());
    char byte;
    if (read(go, &byte, 1) == 1) {
        for (int i = 0; i < kFloodTexts; ++i) SENDTEXT(id, "0", text);
        while (read(go, &byte, 1) > 0) {
        }
    }
    DestroyNetGame(netGame);
    _exit(0);
}

// This process hosts with one player; the echo player joins from a child,
// and with flood a flooding machine from another.
struct RelayGame {
    explicit RelayGame(bool flood = false) {
        int ids[2];
        if (pipe(ids) != 0) std::abort();
        port = FreePort();
        // The children start before this process has any thread.
        echo = fork();
        if (echo == 0) RunEcho(port, ids[1]);
        close(ids[1]);
        if (flood) {
            int go[2];
            if (pipe(go) != 0) std::abort();
            flooder = fork();
            if (flooder == 0) {
                close(go[1]);
                RunFlooder(port, go[0]);
            }
            close(go[0]);
            floodGo = go[1];
        }
        netGame = new NetGame;
        if (HOSTNETGAME("", NumberToText(static_cast<double>(port))) != 1.0) std::abort();
        me = ADDPLAYER("bench");
        FILE* in = fdopen(ids[0], "r");
        char line[32] = {};
        if (std::fgets(line, sizeof line, in) == nullptr) std::abort();
        std::fclose(in);
        other = RuntimeString(std::string(line, std::string(line).find('\n')).c_str());
    }
    ~RelayGame() {
        SENDTEXT(me, other, "quit");
        waitpid(echo, nullptr, 0);
        if (flooder > 0) {
            close(floodGo);
            waitpid(flooder, nullptr, 0);
        }
        DestroyNetGame(netGame);
        netGame = nullptr;
    }

    void Send(const char* text) { SENDTEXT(me, other, text); }
    void Receive() {
        while (RECEIVETEXT(me).GetLength() == 0) {
        }
    }
    // The first text that is no flood text; the flood texts before it are
    // counted in floods.
    std::string ReceiveReply(int* floods) {
        for (;;) {
            RuntimeString text = RECEIVETEXT(me);
            if (text.GetLength() == 0) continue;
            if (!IsFlood(text)) return text.GetCString();
            ++*floods;
        }
    }
    void StartFlood() {
        if (write(floodGo, "g", 1) != 1) std::abort();
    }

    int port;
    pid_t echo;
    pid_t flooder = -1;
    int floodGo = -1;
    RuntimeString me, other;
};

void BM_TextRoundTrip(benchmark::State& state) {
    RelayGame game;
    for (auto _ : state) {
        game.Send("ping");
        game.Receive();
    }
    state.SetLabel("send, relay, echo, relay, receive");
}
BENCHMARK(BM_TextRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TextRelayBurst(benchmark::State& state) {
    RelayGame game;
    const int burst = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) game.Send("a message of some forty bytes, relayed");
        for (int i = 0; i < burst; ++i) game.Receive();
    }
    // Every message passes the host twice: there and back.
    state.SetItemsProcessed(state.iterations() * burst * 2);
    state.SetLabel("relayed messages");
}
BENCHMARK(BM_TextRelayBurst)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connections to the host at port that add a player each, keep a 4 KB
// receive buffer and never read; their descriptors.
std::vector<int> ConnectStalledPeers(int port, int count) {
    PlayerEntry* entry = NewPlayerEntry(kPlayerKind, "stalled");
    NetMessage add;
    add.Start(kMsgAddPlayer);
    add.SetLength(kPlayerRecordWireSize);
    WritePlayerRecord(entry->record, add.Payload());
    delete entry;
    const int size = add.WireSize();
    uint8_t packet[4 + kNetMessageBufferSize] = {'N', 'L', static_cast<uint8_t>(size >> 8),
                                                 static_cast<uint8_t>(size)};
    std::memcpy(packet + 4, add.bytes, static_cast<size_t>(size));
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(static_cast<uint16_t>(port));
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> peers;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (connect(fd, reinterpret_cast<sockaddr*>(&host), sizeof host) != 0 ||
            write(fd, packet, static_cast<size_t>(4 + size)) != 4 + size)
            std::abort();
        peers.push_back(fd);
    }
    return peers;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Round trips between this player and the echo through the host while a
// third machine sends 7,000 texts of 1,000 bytes to everybody, beside as many
// peers that stop reading as the argument says. lost counts the flood texts
// that did not reach this player or the echo.
void BM_RoundTripsDuringAFlood(benchmark::State& state) {
    RelayGame game(true);
    std::vector<int> stalled = ConnectStalledPeers(game.port, static_cast<int>(state.range(0)));
    // Every player is known before the flood: this one, echo, flood and the stalled ones.
    const double players = 3.0 + static_cast<double>(stalled.size());
    for (auto end = Clock::now() + std::chrono::seconds(10); COUNTPLAYERS() != players;)
        if (Clock::now() > end) std::abort();
    std::vector<double> trips;
    int floods = 0, echoFloods = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        game.StartFlood();
        for (int ping = 0; floods < kFloodTexts && Clock::now() < start + std::chrono::seconds(60); ++ping) {
            const std::string sent = "ping " + std::to_string(ping);
            const Clock::time_point sentAt = Clock::now();
            game.Send(sent.c_str());
            if (game.ReceiveReply(&floods) != sent) state.SkipWithError("wrong echo");
            trips.push_back(Milliseconds(Clock::now() - sentAt));
        }
        game.Send("count");
        echoFloods = std::atoi(game.ReceiveReply(&floods).c_str());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    for (int fd : stalled) close(fd);
    std::sort(trips.begin(), trips.end());
    state.counters["p50_ms"] = trips[trips.size() / 2];
    state.counters["p99_ms"] = trips[trips.size() * 99 / 100];
    state.counters["max_ms"] = trips.back();
    state.counters["round_trips"] = static_cast<double>(trips.size());
    state.counters["lost"] = 2 * kFloodTexts - floods - echoFloods;
}
BENCHMARK(BM_RoundTripsDuringAFlood)
    ->ArgName("stalled")
    ->Arg(0)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A 64 MB file served by python3 -m http.server from a temporary folder.
struct ServedFile {
    ServedFile() {
        char pattern[] = "/tmp/network_bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder = pattern;
        std::string make = "head -c 67108864 /dev/urandom > '" + folder + "/big'";
        if (std::system(make.c_str()) != 0) std::abort();
        int out[2];
        if (pipe(out) != 0) std::abort();
        server = fork();
        if (server == 0) {
            dup2(out[1], 1);
            if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(1);
            execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                  "--directory", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, in) == nullptr) std::abort();
        std::fclose(in);
        const char* at = std::strstr(line, " port ");
        if (at == nullptr) std::abort();
        port = std::atoi(at + 6);
    }
    ~ServedFile() {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string folder;
    pid_t server;
    int port;
};

void BM_DownloadBesideCurl(benchmark::State& state) {
    ServedFile served;
    const std::string url = "http://127.0.0.1:" + std::to_string(served.port) + "/big";
    const std::string curl = "curl -s -o '" + served.folder + "/by_curl' " + url;
    const std::string ours = served.folder + "/by_engine";
    double engine = 0, peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (HttpGetToFile(nullptr, "127.0.0.1", "/big", served.port, ours.c_str()) != 1)
            state.SkipWithError("download failed");
        auto middle = Clock::now();
        if (std::system(curl.c_str()) != 0) state.SkipWithError("curl failed");
        auto end = Clock::now();
        engine += Seconds(middle - start);
        peer += Seconds(end - middle);
        state.SetIterationTime(Seconds(middle - start));
    }
    state.counters["engine_s"] = benchmark::Counter(engine / state.iterations());
    state.counters["curl_s"] = benchmark::Counter(peer / state.iterations());
    state.counters["engine/curl"] = benchmark::Counter(engine / peer);
    state.SetBytesProcessed(state.iterations() * 67108864LL);
}
BENCHMARK(BM_DownloadBesideCurl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
