// The network on loopback: text relayed through a host to a second player
// (round trips, messages per second in bursts, round trips while a third
// machine floods everybody, beside peers that stop reading, and while many
// connections flood everybody and the host has players of its own), a game
// of four machines, a burst of texts from the host's own program, the host's
// own texts to everybody after players came and went, and
// DOWNLOADTOFILE of a 64 MB file from python3 -m http.server beside curl -o
// of the same file. Every wait for another process or for the relay is
// bounded: a case whose text, answer or child does not come in time is
// reported as an error, or as a figure that says so, instead of hanging.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// How long the benchmark waits for a text, an answer or a child process
// before it gives up on it: far beyond any latency a case measures, so a
// wait that runs out means that something was lost.
constexpr std::chrono::seconds kReplyWait{10};

// What did not happen in kReplyWait, in words.
std::string Within(const std::string& what) {
    return what + " within " + std::to_string(kReplyWait.count()) + " s";
}

constexpr int kFloodTexts = 7000;

bool IsFlood(const RuntimeString& text) {
    return std::strncmp(text.GetCString(), "flood", 5) == 0;
}

// Waits kReplyWait at most for child to end, then kills it.
void AwaitChild(pid_t child) {
    for (const Clock::time_point end = Clock::now() + kReplyWait; Clock::now() < end;) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Writes all of text to fd; false when it could not.
bool WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// What fd gives until its writer closes it, which must happen within
// within; nothing when it does not. Closes fd.
std::optional<std::string> ReadUntilClosed(int fd, Clock::duration within) {
    const Clock::time_point end = Clock::now() + within;
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd wait{fd, POLLIN, 0};
        ssize_t got = -1;
        if (left.count() > 0 && poll(&wait, 1, static_cast<int>(left.count())) == 1)
            got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            close(fd);
            if (got < 0) return std::nullopt;
            return text;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

// In a child process: joins the game at port once its host listens; the id
// of a new player named name, -1 when it could not join.
RuntimeString JoinAs(int port, const char* name) {
    netGame = new NetGame;
    RuntimeString portText = NumberToText(static_cast<double>(port));
    auto end = Clock::now() + kReplyWait;
    while (JOINNETGAME("", "127.0.0.1", portText) != 1.0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ADDPLAYER(name);
}

// This process hosts the game at port; the id of its player named name.
RuntimeString Host(int port, const char* name) {
    netGame = new NetGame;
    if (HOSTNETGAME("", NumberToText(static_cast<double>(port))) != 1.0) std::abort();
    return ADDPLAYER(name);
}

void EndGame() {
    DestroyNetGame(netGame);
    netGame = nullptr;
}

// Waits kReplyWait at most until the host counts players; else the case fails.
bool AwaitPlayers(benchmark::State& state, double players) {
    for (auto end = Clock::now() + kReplyWait; COUNTPLAYERS() != players;) {
        if (Clock::now() > end) {
            state.SkipWithError(Within("the host did not count " +
                                       std::to_string(static_cast<int>(players)) + " players")
                                    .c_str());
            return false;
        }
    }
    return true;
}

// The second player, in a process of its own: joins the game at port and
// sends every text back to its sender, but for flood texts, which it counts;
// "count" asks how many texts it got, "quit" ends it. Its id goes to idOut,
// which it then closes.
[[noreturn]] void RunEcho(int port, int idOut) {
    RuntimeString id = JoinAs(port, "echo");
    if (!WriteAll(idOut, std::string(id.GetCString()) + "\n")) _exit(1);
    close(idOut);
    int floods = 0, others = 0;
    for (;;) {
        RuntimeString text = RECEIVETEXT(id);
        if (text.GetLength() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(10));
            continue;
        }
        if (text.Compare("quit") == 0) break;
        if (IsFlood(text)) {
            ++floods;
            continue;
        }
        ++others;
        if (text.Compare("count") == 0)
            text =
                (std::to_string(floods) + " floods and " + std::to_string(others) + " other texts")
                    .c_str();
        SENDTEXT(id, LASTSENDERID(), text);
    }
    EndGame();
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
    EndGame();
    _exit(0);
}

// The packet of a text of 1,000 bytes to everybody, as a peer writes it.
std::string FloodPacket() {
    NetMessage text;
    text.Start(kMsgText);
    text.SetTarget(kEveryPlayer);
    text.SetSender(999);
    const std::string payload = "flood" + std::string(995, 'f');
    text.SetLength(static_cast<uint32_t>(payload.size()));
    std::memcpy(text.Payload(), payload.data(), payload.size());
    const int size = text.WireSize();
    return std::string{'N', 'L', static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)} +
           std::string(reinterpret_cast<const char*>(text.bytes), static_cast<size_t>(size));
}

// A connection to the host at port on loopback, with a receive buffer of
// that many bytes when it is not 0; -1 when there is none.
int ConnectToHost(int port, int receiveBuffer = 0) {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = htons(static_cast<uint16_t>(port));
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (connect(fd, reinterpret_cast<sockaddr*>(&host), sizeof host) == 0) return fd;
    close(fd);
    return -1;
}

// In a child process: once a byte comes on go, opens connections to the host
// at port and sends texts of 1,000 bytes to everybody on each, as fast as
// the host takes them. It ends when go is closed.
[[noreturn]] void RunFloodingConnections(int port, int connections, int texts, int go) {
    std::string flood;
    const std::string packet = FloodPacket();
    for (int i = 0; i < texts; ++i) flood += packet;
    char byte;
    if (read(go, &byte, 1) == 1) {
        std::vector<pollfd> waits;
        for (int i = 0; i < connections; ++i) {
            int fd = ConnectToHost(port);
            if (fd < 0) _exit(1);
            waits.push_back({fd, POLLOUT, 0});
        }
        std::vector<size_t> sent(waits.size(), 0);
        for (size_t done = 0; done < waits.size();) {
            if (poll(waits.data(), waits.size(), -1) < 0) _exit(1);
            for (size_t i = 0; i < waits.size(); ++i) {
                if ((waits[i].revents & POLLOUT) == 0) continue;
                ssize_t wrote =
                    send(waits[i].fd, flood.data() + sent[i], flood.size() - sent[i], MSG_DONTWAIT);
                if (wrote < 0) _exit(1);
                sent[i] += static_cast<size_t>(wrote);
                if (sent[i] == flood.size()) {
                    waits[i].events = 0;
                    ++done;
                }
            }
        }
        while (read(go, &byte, 1) > 0) {
        }
    }
    _exit(0);
}

// Who floods in a RelayGame.
struct Flood {
    int machines = 0;     // joined machines that send kFloodTexts texts
    int connections = 0;  // or plain connections
    int texts = 0;        // of each connection
};

// This process hosts with one player; the echo player joins from a child,
// and the flooders come from another. failure says why the game could not
// start, when it could not.
struct RelayGame {
    explicit RelayGame(Flood flood = {}) {
        int ids[2];
        if (pipe(ids) != 0) std::abort();
        port = FreePort();
        // The children start before this process has any thread.
        echo = fork();
        if (echo == 0) RunEcho(port, ids[1]);
        close(ids[1]);
        if (flood.machines > 0 || flood.connections > 0) {
            int go[2];
            if (pipe(go) != 0) std::abort();
            flooder = fork();
            if (flooder == 0) {
                close(go[1]);
                if (flood.machines > 0) RunFlooder(port, go[0]);
                RunFloodingConnections(port, flood.connections, flood.texts, go[0]);
            }
            close(go[0]);
            floodGo = go[1];
        }
        me = Host(port, "bench");
        // The echo gives up joining after kReplyWait and adding its player
        // after the host's 3 s.
        std::optional<std::string> id = ReadUntilClosed(ids[0], 2 * kReplyWait);
        if (!id || std::atoi(id->c_str()) <= 0)
            failure = "the echo did not join";
        else
            other = RuntimeString(id->substr(0, id->find('\n')).c_str());
    }
    ~RelayGame() {
        SENDTEXT(me, other, "quit");
        AwaitChild(echo);
        if (flooder > 0) {
            close(floodGo);
            AwaitChild(flooder);
        }
        EndGame();
    }

    bool Send(const char* text) {
        ++sent;
        return SENDTEXT(me, other, text) == 1.0;
    }
    // The first text that is no flood text, if one comes within kReplyWait;
    // the flood texts before it are counted in floods.
    std::optional<std::string> ReceiveReply(int& floods) {
        for (const Clock::time_point end = Clock::now() + kReplyWait; Clock::now() < end;) {
            RuntimeString text = RECEIVETEXT(me);
            if (text.GetLength() == 0) continue;
            if (!IsFlood(text)) return std::string(text.GetCString());
            ++floods;
        }
        return std::nullopt;
    }
    // The echo's answer to "count", if it comes within kReplyWait.
    std::optional<std::string> Count(int& floods) {
        if (!Send("count")) return std::nullopt;
        return ReceiveReply(floods);
    }
    // Why an echo did not come, as far as the echo can tell: how many of the
    // texts sent to it arrived, which says whether a text or its echo was
    // lost.
    std::string WhereLost(int& floods) {
        std::optional<std::string> count = Count(floods);
        if (!count) return Within(", nor an answer to \"count\"");
        return "; the echo got " + *count + ", of " + std::to_string(sent) + " sent to it";
    }
    void StartFlood() {
        if (write(floodGo, "g", 1) != 1) std::abort();
    }
    // Whether the echo is there to play with; else the case fails.
    bool Ready(benchmark::State& state) {
        if (!failure.empty()) state.SkipWithError(failure.c_str());
        return failure.empty();
    }

    int port;
    pid_t echo;
    pid_t flooder = -1;
    int floodGo = -1;
    RuntimeString me, other;
    int sent = 0;  // texts to the echo
    std::string failure;
};

// Sends text to the echo and receives its echo; else the case fails, with
// why. The flood texts that come before the echo are counted in floods.
bool RoundTrip(benchmark::State& state, RelayGame& game, const std::string& text, int& floods) {
    std::string failure;
    if (!game.Send(text.c_str())) {
        failure = "SENDTEXT of \"" + text + "\" failed";
    } else {
        std::optional<std::string> reply = game.ReceiveReply(floods);
        if (!reply)
            failure = Within("no echo of \"" + text + "\"") + game.WhereLost(floods);
        else if (*reply != text)
            failure = "\"" + *reply + "\" came for \"" + text + "\"";
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return failure.empty();
}

void BM_TextRoundTrip(benchmark::State& state) {
    RelayGame game;
    int floods = 0;
    if (game.Ready(state))
        for (auto _ : state)
            if (!RoundTrip(state, game, "ping", floods)) break;
    state.SetLabel("send, relay, echo, relay, receive");
}
BENCHMARK(BM_TextRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TextRelayBurst(benchmark::State& state) {
    RelayGame game;
    const int burst = static_cast<int>(state.range(0));
    int floods = 0;
    if (game.Ready(state))
        for (auto _ : state) {
            for (int i = 0; i < burst; ++i) game.Send("a message of some forty bytes, relayed");
            int echoes = 0;
            while (echoes < burst && game.ReceiveReply(floods)) ++echoes;
            if (echoes < burst) {
                state.SkipWithError((Within(std::to_string(burst - echoes) + " of " +
                                            std::to_string(burst) + " echoes did not come") +
                                     game.WhereLost(floods))
                                        .c_str());
                break;
            }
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
    std::vector<int> peers;
    for (int i = 0; i < count; ++i) {
        int fd = ConnectToHost(port, 4096);
        if (fd < 0 || write(fd, packet, static_cast<size_t>(4 + size)) != 4 + size) std::abort();
        peers.push_back(fd);
    }
    return peers;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The value below which percent of values lie; sorts them. -1 for none.
double Percentile(std::vector<double>& values, int percent) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<size_t>(percent) / 100];
}

// Starts the flood and times round trips between this player and the echo
// until this player has all total flood texts (60 s at most); then asks the
// echo how many it got. The counters: p50, p99 and the slowest round trip,
// and lost, the flood texts that did not reach this player or the echo. The
// flood's time in seconds; when an echo or the answer does not come, the
// case fails instead.
double RoundTripsDuringFlood(benchmark::State& state, RelayGame& game, int total) {
    std::vector<double> trips;
    int floods = 0;
    const Clock::time_point start = Clock::now();
    game.StartFlood();
    for (int ping = 0; floods < total && Clock::now() < start + std::chrono::seconds(60); ++ping) {
        const Clock::time_point sentAt = Clock::now();
        if (!RoundTrip(state, game, "ping " + std::to_string(ping), floods)) return 0;
        trips.push_back(Milliseconds(Clock::now() - sentAt));
    }
    const double seconds = Seconds(Clock::now() - start);
    std::optional<std::string> echoFloods = game.Count(floods);
    if (!echoFloods) {
        state.SkipWithError(Within("no answer to \"count\"").c_str());
        return 0;
    }
    state.counters["p50_ms"] = Percentile(trips, 50);
    state.counters["p99_ms"] = Percentile(trips, 99);
    state.counters["max_ms"] = trips.back();
    state.counters["round_trips"] = static_cast<double>(trips.size());
    state.counters["lost"] = 2 * total - floods - std::atoi(echoFloods->c_str());
    return seconds;
}

// Round trips through the host while a third machine sends 7,000 texts of
// 1,000 bytes to everybody, beside as many peers that stop reading as the
// argument says.
void BM_RoundTripsDuringAFlood(benchmark::State& state) {
    RelayGame game(Flood{1, 0, 0});
    std::vector<int> stalled = ConnectStalledPeers(game.port, static_cast<int>(state.range(0)));
    // Every player is known before the flood: this one, echo, flood and the stalled ones.
    if (game.Ready(state) && AwaitPlayers(state, 3.0 + static_cast<double>(stalled.size())))
        for (auto _ : state) {
            const double seconds = RoundTripsDuringFlood(state, game, kFloodTexts);
            if (state.error_occurred()) break;
            state.SetIterationTime(seconds);
        }
    for (int fd : stalled) close(fd);
}
BENCHMARK(BM_RoundTripsDuringAFlood)
    ->ArgName("stalled")
    ->Arg(0)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Adds players of the host's own until it has hostPlayers, and waits until
// the host counts them and the others players; else the case fails.
bool AddHostPlayers(benchmark::State& state, int hostPlayers, int others) {
    for (int i = 1; i < hostPlayers; ++i) ADDPLAYER("idle");
    return AwaitPlayers(state, hostPlayers + static_cast<double>(others));
}

// Round trips through the host while as many connections as the second
// argument send 18,000 texts of 1,000 bytes to everybody in all, and the host
// has as many players as the first (this one and idle ones that never read).
// The host serves its players through its own connection back to itself,
// which carries one copy of every text for each of them. Besides the round
// trips: texts_per_s, the flood's rate, and players, how many players the
// host has afterwards (its own and the echo).
void BM_RoundTripsDuringAFloodByMany(benchmark::State& state) {
    const int hostPlayers = static_cast<int>(state.range(0));
    const int connections = static_cast<int>(state.range(1));
    const int texts = 18000 / connections;
    RelayGame game(Flood{0, connections, texts});
    double seconds = 0;
    if (game.Ready(state) && AddHostPlayers(state, hostPlayers, 1))
        for (auto _ : state) {
            seconds = RoundTripsDuringFlood(state, game, texts * connections);
            if (state.error_occurred()) break;
            state.SetIterationTime(seconds);
        }
    state.counters["texts_per_s"] = texts * connections / seconds;
    state.counters["players"] = COUNTPLAYERS();
}
BENCHMARK(BM_RoundTripsDuringAFloodByMany)
    ->ArgNames({"host_players", "connections"})
    ->Args({8, 9})
    ->Args({4, 20})
    ->Args({2, 60})
    ->Args({1, 90})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The 4-machine game: this process hosts with one player and three machines
// join from children; each sends 3 texts of 1,000 bytes to everybody a frame
// at 60 frames a second for kGameSeconds and times every text it gets.
constexpr int kGameSeconds = 12;
constexpr int kGameTextsPerFrame = 3;

double MonotonicSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// A text that carries the time it was sent.
RuntimeString GameText() {
    std::string text = std::to_string(MonotonicSeconds()) + " ";
    return RuntimeString((text + std::string(1000 - text.size(), '.')).c_str());
}

// One machine's part of the game: plays for kGameSeconds from when it is
// called and adds the latency of every text it gets in milliseconds to
// latencies. Frames it could not send by then are not sent.
void PlayGame(const RuntimeString& id, std::vector<double>& latencies) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(kGameSeconds);
    Clock::time_point frame = start;
    while (Clock::now() < end) {
        for (; frame <= Clock::now() && Clock::now() < end;
             frame += std::chrono::microseconds(16667))
            for (int i = 0; i < kGameTextsPerFrame; ++i) SENDTEXT(id, "0", GameText());
        for (RuntimeString text; Clock::now() < end && (text = RECEIVETEXT(id)).GetLength() > 0;)
            latencies.push_back((MonotonicSeconds() - std::atof(text.GetCString())) * 1000);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// A joined machine of the game, in a child: once a byte comes on go it plays
// and then writes its latencies to out as text, one a line.
[[noreturn]] void RunGameMachine(int port, int go, int out) {
    RuntimeString id = JoinAs(port, "game");
    char byte;
    std::vector<double> latencies;
    if (read(go, &byte, 1) == 1) PlayGame(id, latencies);
    std::string lines;
    for (double latency : latencies) lines += std::to_string(latency) + "\n";
    if (!WriteAll(out, lines)) _exit(1);
    close(out);
    EndGame();
    _exit(0);
}

// A joiner that adds a player and reads 4 KB every 250 ms through a small
// receive buffer, so that the host sees it take something four times a
// second, until stop is closed.
[[noreturn]] void RunSlowJoiner(int port, int stop) {
    for (int probe; (probe = ConnectToHost(port)) < 0 || close(probe) != 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<int> peer = ConnectStalledPeers(port, 1);
    char buffer[4096];
    pollfd wait{stop, POLLIN, 0};
    while (poll(&wait, 1, 250) == 0) {
        if (recv(peer[0], buffer, sizeof buffer, MSG_DONTWAIT) == 0) break;
    }
    _exit(0);
}

// The 4-machine game, beside a slow joiner when the argument is 1. The
// counters: p50 and p99 of the latencies of every machine that plays (the
// host's player's included), and slow_dropped, whether the host dropped the
// slow joiner by the end.
void BM_FourMachineGame(benchmark::State& state) {
    const bool slow = state.range(0) > 0;
    const int port = FreePort();
    int go[2], out[2], stop[2];
    if (pipe(go) != 0 || pipe(out) != 0 || pipe(stop) != 0) std::abort();
    // The children start before this process has any thread.
    std::vector<pid_t> children;
    for (int i = 0; i < (slow ? 4 : 3); ++i) {
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            close(out[0]);
            close(stop[1]);
            if (i == 3) RunSlowJoiner(port, stop[0]);
            RunGameMachine(port, go[0], out[1]);
        }
        children.push_back(child);
    }
    close(out[1]);
    close(stop[0]);
    RuntimeString me = Host(port, "host");
    std::vector<double> latencies;
    if (AwaitPlayers(state, slow ? 5.0 : 4.0))
        for (auto _ : state) {
            if (write(go[1], "ggg", 3) != 3) std::abort();
            const Clock::time_point start = Clock::now();
            PlayGame(me, latencies);
            state.SetIterationTime(Seconds(Clock::now() - start));
        }
    state.counters["slow_dropped"] = slow && COUNTPLAYERS() == 4.0;
    close(go[1]);
    close(stop[1]);
    std::optional<std::string> lines = ReadUntilClosed(out[0], kReplyWait);
    if (!lines && !state.error_occurred())
        state.SkipWithError(Within("the machines' latencies did not come").c_str());
    for (pid_t child : children) AwaitChild(child);
    EndGame();
    const char* at = lines ? lines->c_str() : "";
    for (char* after;; at = after) {
        const double latency = std::strtod(at, &after);
        if (after == at) break;
        latencies.push_back(latency);
    }
    state.counters["texts"] = static_cast<double>(latencies.size());
    state.counters["p50_ms"] = Percentile(latencies, 50);
    state.counters["p99_ms"] = Percentile(latencies, 99);
}
BENCHMARK(BM_FourMachineGame)
    ->ArgName("slow_joiner")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The host's burst: this process hosts with kBurstPlayers players and sends
// short texts to everybody as fast as SENDTEXT takes them for 1 s, while a
// joiner sends one text to everybody and asks for the count of players
// half-way through.
constexpr int kBurstPlayers = 70;
constexpr std::chrono::seconds kCountWait{60};

// Asks the host for the count of players until it answers, for kCountWait at
// most (each COUNTPLAYERS waits 1 s for its answer); the seconds until it
// answered, -1 when it did not.
double SecondsUntilCounted() {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < kCountWait)
        if (COUNTPLAYERS() > 0) return Seconds(Clock::now() - start);
    return -1;
}

// The joiner of the burst, in a child: once a byte comes on go, it sends a
// text to everybody, asks for the count and writes the seconds until it was
// answered to out; it ends when go is closed.
[[noreturn]] void RunBurstJoiner(int port, int go, int out) {
    RuntimeString id = JoinAs(port, "joiner");
    char byte;
    if (read(go, &byte, 1) == 1) {
        SENDTEXT(id, "0", "a text to everybody half-way through the burst");
        if (!WriteAll(out, std::to_string(SecondsUntilCounted()))) _exit(1);
    }
    close(out);
    while (read(go, &byte, 1) > 0) {
    }
    EndGame();
    _exit(0);
}

// The burst. The counters: sendtexts, the host's SENDTEXTs, and sent, those
// that succeeded; host_count_s, the time from the burst's end until the
// host's count is answered, and joiner_count_s, from the joiner's request
// until its count is answered, each kCountWait when it was not (then
// host_answered or joiner_answered is 0 and the label says so).
void BM_HostBurst(benchmark::State& state) {
    const int port = FreePort();
    int go[2], out[2];
    if (pipe(go) != 0 || pipe(out) != 0) std::abort();
    // The child starts before this process has any thread.
    pid_t joiner = fork();
    if (joiner == 0) {
        close(go[1]);
        close(out[0]);
        RunBurstJoiner(port, go[0], out[1]);
    }
    close(go[0]);
    close(out[1]);
    RuntimeString me = Host(port, "host");
    double hostCount = -1;
    int made = 0, sent = 0;
    if (AddHostPlayers(state, kBurstPlayers, 1))
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            bool asked = false;
            for (Clock::time_point now = start; now < start + std::chrono::seconds(1);
                 now = Clock::now()) {
                if (!asked && now >= start + std::chrono::milliseconds(500))
                    asked = write(go[1], "g", 1) == 1;
                sent += SENDTEXT(me, "0", "burst") == 1.0;
                ++made;
            }
            state.SetIterationTime(Seconds(Clock::now() - start));
            hostCount = SecondsUntilCounted();
        }
    close(go[1]);
    std::optional<std::string> joinerCount = ReadUntilClosed(out[0], kCountWait + kReplyWait);
    AwaitChild(joiner);
    EndGame();
    state.counters["sendtexts"] = made;
    state.counters["sent"] = sent;
    const double joinerSeconds =
        joinerCount && !joinerCount->empty() ? std::atof(joinerCount->c_str()) : -1;
    std::string unanswered;
    for (const auto& [who, seconds] : {std::pair<std::string, double>{"host", hostCount},
                                       std::pair<std::string, double>{"joiner", joinerSeconds}}) {
        state.counters[who + "_count_s"] = seconds >= 0 ? seconds : Seconds(kCountWait);
        state.counters[who + "_answered"] = seconds >= 0;
        if (seconds < 0) unanswered += " " + who;
    }
    if (!unanswered.empty())
        state.SetLabel("no answer within " + std::to_string(kCountWait.count()) +
                       " s:" + unanswered);
}
BENCHMARK(BM_HostBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The host's own texts to everybody after players came and went: this
// process hosts with one player, the sender, adds and removes as many more
// as the first argument, one after the other, then adds players until it
// has as many as the second, as in a game where players come and go, and
// sends short texts to everybody as fast as SENDTEXT takes them for 1 s.
// Nobody reads: each player keeps the newest texts. The counters:
// texts_per_s, the SENDTEXTs a second that succeeded, and p50_us and p99_us,
// what one SENDTEXT took.
void BM_HostTextsAfterChurn(benchmark::State& state) {
    const int passing = static_cast<int>(state.range(0));
    const int live = static_cast<int>(state.range(1));
    RuntimeString me = Host(FreePort(), "host");
    bool ready = true;
    for (int i = 0; ready && i < passing; ++i) {
        RuntimeString id = ADDPLAYER("passing");
        ready = std::atoi(id.GetCString()) > 0;
        if (!ready) state.SkipWithError("a passing player got no id");
        REMOVEPLAYER(id);
    }
    std::vector<double> micros;
    int sent = 0;
    double seconds = 0;
    // Once the host counts only the live players, those that passed have left.
    if (ready && AddHostPlayers(state, live, 0))
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            for (Clock::time_point now = start; now < start + std::chrono::seconds(1);) {
                sent += SENDTEXT(me, "0", "churn") == 1.0;
                const Clock::time_point after = Clock::now();
                micros.push_back(Seconds(after - now) * 1e6);
                now = after;
            }
            seconds = Seconds(Clock::now() - start);
            state.SetIterationTime(seconds);
        }
    EndGame();
    state.counters["texts_per_s"] = seconds > 0 ? sent / seconds : 0;
    state.counters["p50_us"] = Percentile(micros, 50);
    state.counters["p99_us"] = Percentile(micros, 99);
}
BENCHMARK(BM_HostTextsAfterChurn)
    ->ArgNames({"came_and_went", "live"})
    ->ArgsProduct({{0, 1000, 10000}, {1, 16}})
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
            execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind",
                  "127.0.0.1", "--directory", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The server writes its first line at once, or ends.
        pollfd wait{out[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kReplyWait).count())) != 1)
            std::abort();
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
        AwaitChild(server);
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string folder;
    pid_t server;
    int port;
};

void BM_DownloadBesideCurl(benchmark::State& state) {
    ServedFile served;
    const std::string url = "http://127.0.0.1:" + std::to_string(served.port) + "/big";
    const std::string curl = "curl -s --max-time 60 -o '" + served.folder + "/by_curl' " + url;
    const std::string ours = served.folder + "/by_engine";
    double engine = 0, peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (HttpGetToFile(nullptr, "127.0.0.1", "/big", served.port, ours.c_str()) != 1) {
            state.SkipWithError("download failed");
            break;
        }
        auto middle = Clock::now();
        if (std::system(curl.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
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
