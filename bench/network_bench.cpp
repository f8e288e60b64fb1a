// The network on loopback: text relayed through a host to a second player
// (round trips, and messages per second in bursts), and DOWNLOADTOFILE of a
// 64 MB file from python3 -m http.server beside curl -o of the same file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

// The second player, in a process of its own: joins the game at port and
// sends every text back to its sender; "quit" ends it. Its id goes to idOut.
[[noreturn]] void RunEcho(int port, int idOut) {
    netGame = new NetGame;
    RuntimeString portText = NumberToText(static_cast<double>(port));
    auto end = Clock::now() + std::chrono::seconds(10);
    while (JOINNETGAME("", "127.0.0.1", portText) != 1.0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    RuntimeString id = ADDPLAYER("echo");
    std::string line = std::string(id.GetCString()) + "\n";
    if (write(idOut, line.data(), line.size()) < 0) _exit(1);
    for (;;) {
        RuntimeString text = RECEIVETEXT(id);
        if (text.GetLength() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(10));
            continue;
        }
        if (text.Compare("quit") == 0) break;
        SENDTEXT(id, LASTSENDERID(), text);
    }
    DestroyNetGame(netGame);
    _exit(0);
}

// This process hosts with one player; the echo player joins from a child.
struct RelayGame {
    RelayGame() {
        int ids[2];
        if (pipe(ids) != 0) std::abort();
        int port = FreePort();
        // The child starts before this process has any thread.
        echo = fork();
        if (echo == 0) RunEcho(port, ids[1]);
        close(ids[1]);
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
        DestroyNetGame(netGame);
        netGame = nullptr;
    }

    void Send(const char* text) { SENDTEXT(me, other, text); }
    void Receive() {
        while (RECEIVETEXT(me).GetLength() == 0) {
        }
    }

    pid_t echo;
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
