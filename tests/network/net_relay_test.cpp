// The host's relay with many kinds of machine at once. Each row of the table
// is one game on loopback: this process hosts, and its own program plays,
// asks and adds players throughout, while machines written in Python
// (relay_peer.py) play their parts beside each other. Each row checks what
// its machines are owed:
// - the host's own program is always served: its queries are answered and
//   its players get ids, however many machines connect and whatever they
//   send;
// - a machine that reads as fast as its texts come loses none of them and
//   gets each within seconds, however slowly others read: beside a joiner
//   that is paused, before that one reads again;
// - a machine that reads slower costs only itself: it is dropped as a
//   whole, with no gap in what it read before;
// - no message waits for ever: not a text that needs many places, not the
//   connections beyond the hundred that a pass reads, not the close of a
//   connection whose text needed places;
// - another machine's announcements stay bounded, and memory too.
// The bounds are loose, seconds and megabytes, and how late texts may come
// is tied to how late they come to the same machines in a game of their own
// at the same time, so that a loaded machine passes. The tests after the
// table each bring one mechanism behind those promises to where it alone
// decides what machines see, with what they send queued in advance, so that
// the outcome is counts and order, whatever the load.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net_fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

enum class Role {
    kPlays,          // sends each frame and reads everything at once
    kPausesFor5s,    // reads everything, but its process stops for 5 s, and
                     // longer until the machines that play have each
                     // other's texts of the pause (kResumeLatest)
    kReadsSlowly,    // takes 4 KB every 250 ms
    kNeverReads,     // takes nothing after its ids
    kSends,          // sends, never reads
    kComesLast,      // connects once the others have begun
    kAsksAndLeaves,  // one text to everybody, a count request, then it closes
    kFillsEntries,   // announces as much as the host holds
    kFindsItFull,    // announces once the game is full, and waits 3 s for an
                     // id as a machine does
};

// Whom a part's texts go to.
enum class To { kNobody, kEverybody, kHost, kNoPlayer, kSlowJoiner };

struct Part {
    Role role;
    std::string settings;  // relay_peer.py's
    To to = To::kNobody;
};

struct Row {
    const char* name;
    int hostPlayers;
    int hostTexts;   // a frame, from its first player to everybody
    double seconds;  // of play, at least
    std::vector<Part> parts;
};

// A slow joiner has a small receive buffer, so that the host sees it take
// something every 250 ms.
const Row kRows[] = {
    {"a joiner that reads 4 KB every 250 ms in a game of four machines, 3 texts a frame each",
     0,
     0,
     3,
     {{Role::kPlays, "send=3", To::kEverybody},
      {Role::kPlays, "send=3", To::kEverybody},
      {Role::kPlays, "send=3", To::kEverybody},
      {Role::kPlays, "send=3", To::kEverybody},
      {Role::kReadsSlowly, "read=slow rcvbuf=4096"}}},
    {"a joiner stopped for 5 s beside one with 16 players that never reads",
     1,
     1,
     7,
     {{Role::kPlays, "send=1", To::kEverybody},
      {Role::kPlays, "send=1", To::kEverybody},
      {Role::kPausesFor5s, ""},
      {Role::kNeverReads, "players=16 read=never"}}},
    {"a text to everybody through a slow joiner with 16 players that others keep sending to",
     1,
     0,
     4,
     {{Role::kReadsSlowly, "players=16 read=slow rcvbuf=4096"},
      {Role::kSends, "connections=3 send=10 read=never", To::kSlowJoiner},
      {Role::kAsksAndLeaves, "machine=1 flood=1", To::kEverybody}}},
    {"110 connections that stay ready, beside floods to everybody and to one player",
     8,
     1,
     4,
     {{Role::kSends, "connections=110 players=0 flood=-1 size=20 read=never", To::kNoPlayer},
      {Role::kSends, "connections=20 players=0 flood=150 read=never", To::kEverybody},
      {Role::kSends, "players=0 flood=-1 read=never", To::kHost},
      {Role::kPlays, "send=1", To::kEverybody},
      {Role::kComesLast, "machine=1"}}},
    {"a host with 66 players of its own amid floods to everybody and to one player",
     66,
     0,
     3,
     {{Role::kSends, "connections=20 players=0 flood=30 read=never", To::kEverybody},
      {Role::kSends, "players=0 flood=-1 read=never", To::kHost},
      {Role::kPlays, "send=1", To::kEverybody}}},
    {"other machines fill the game before the host asks anything",
     0,
     0,
     1,
     {{Role::kFillsEntries, "connections=16 players=64 read=never"},
      {Role::kFindsItFull, "read=never idwait=3"}}},
};

constexpr int kTextBytes = 1000;
// What a message held in a queue or an outbox takes, at the most.
constexpr long kHeldMessageBytes = 1100;
// How much later than twice as late as in their own game the texts of a
// machine that plays may come. The host reads one text of each connection a
// pass, and this game's host does more in a pass than the other (one more
// machine, whose backlog grows until it is dropped): a loaded machine, which
// gives it fewer passes a second, turns that into seconds (5.5 s beyond it
// with two test runs at once on 8 cores). A host that waits for a machine
// that does not read falls further behind for as long as the row lasts.
constexpr double kLatencyBoundMs = 15000;
// A row ends once those who cannot keep up have been dropped, which takes as
// long as the host needs to relay the texts that pile up for them: some 10 s
// alone, twice that and more on a loaded machine. Only a machine that is
// never dropped meets this budget.
constexpr auto kRowBudget = std::chrono::seconds(120);
// Once the others' texts have filled what the slow joiner's connection holds.
constexpr double kLeavesAt = 3.5;
// The paused joiner stops at kPauseAt. At kNoteAt, when what it does not
// read has long piled up in the host's socket for it, the counts of texts
// that the machines that play beside it have sent are noted. It goes on 5 s
// after it stopped once they have each other's texts up to those counts, and
// at kResumeLatest whatever they have: by then some 2,700 texts (180 a
// second) have come for it, well within the backlog at which it would be
// dropped.
constexpr double kPauseAt = 1, kNoteAt = 3, kResumeLatest = 16;

double Now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// What a player got: texts "WHO SEQUENCE TIME ..." and "end" texts.
struct Tally {
    long received = 0;
    long gaps = 0;
    long ends = 0;
    double latencyMs = 0;
    std::map<std::string, long> last;

    void Take(const std::string& text) {
        if (text.rfind("end", 0) == 0) {
            ++ends;
            return;
        }
        std::istringstream in(text);
        std::string who;
        long sequence = 0;
        double sentAt = 0;
        in >> who >> sequence >> sentAt;
        auto seen = last.find(who);
        if (seen != last.end() && sequence != seen->second + 1) ++gaps;
        last[who] = sequence;
        ++received;
        // A flood's texts carry no time: how long they wait is their
        // sender's own doing.
        if (sentAt > 0) latencyMs = std::max(latencyMs, (Now() - sentAt) * 1000);
    }
};

struct Report {
    long received = -1, gaps = -1, latencyMs = -1, sent = -1, dropped = -1;
};

// Counts of texts by sender.
using Counts = std::map<std::string, long>;

// "WORD SENDER=N ...": N of each SENDER.
Counts ReadCounts(const std::string& line) {
    Counts counts;
    std::istringstream in(line);
    std::string item;
    in >> item;
    while (in >> item) {
        const size_t equals = item.find('=');
        counts[item.substr(0, equals)] = std::stol(item.substr(equals + 1));
    }
    return counts;
}

std::vector<std::string> PeerArguments(const char* script, int port,
                                       const std::vector<std::string>& words) {
    std::vector<std::string> argv{"/usr/bin/python3", "-u", script, std::to_string(port)};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// One part of a row: its machines in a Python process of their own.
class Machines : public Subprocess {
  public:
    Machines(int port, const Part& part) : Subprocess(Arguments(port, part.settings)), part(part) {
        std::istringstream in(ReadLine());
        std::string word;
        in >> word;
        for (int32_t id; in >> id;) ids.push_back(id);
        std::istringstream settings(part.settings);
        for (std::string setting; settings >> setting;) {
            if (setting.rfind("connections=", 0) == 0) connections = std::stoi(setting.substr(12));
            if (setting.rfind("machine=", 0) == 0) machine = std::stoi(setting.substr(8));
        }
    }

    Report TakeReport() {
        Report r;
        std::istringstream in(ReadLine());
        std::string word;
        in >> word >> r.received >> word >> r.gaps >> word >> r.latencyMs >> word >> r.sent >>
            word >> r.dropped;
        return r;
    }

    // Its first player; 0 when it has none.
    int32_t FirstPlayer() const {
        return static_cast<int>(ids.size()) > machine ? ids[static_cast<size_t>(machine)] : 0;
    }

    // Asks without waiting for the answer, so that the host's program goes
    // on meanwhile; Answer takes it once it has come.
    void Request(const std::string& command) {
        WriteLine(command);
        ++awaited;
    }

    // The next answer to a Request once it has come, else "".
    std::string Answer() {
        if (awaited == 0 || !HasOutput()) return "";
        --awaited;
        return ReadLine();
    }

    const Part& part;
    std::vector<int32_t> ids;
    int connections = 1;
    int machine = 0;
    Report report;
    int awaited = 0;  // answers to requests
    Counts sent;      // by its connections, when the counts were noted
    Counts seen;      // the last of each sender that all its players have

  private:
    static std::vector<std::string> Arguments(int port, const std::string& settings) {
        std::vector<std::string> words;
        std::istringstream in(settings);
        for (std::string setting; in >> setting;) words.push_back(setting);
        return PeerArguments(RELAY_PEER, port, words);
    }
};

bool Reads(Role role) {
    return role == Role::kPlays || role == Role::kPausesFor5s;
}

// Whether the machines that play beside a paused joiner, and the host's
// first player, have each other's texts up to what was sent when Note was
// called: a host that holds the texts of machines that read while a paused
// joiner does not never lets that happen before the joiner goes on. The
// machines are asked without waiting.
class CaughtUp {
  public:
    CaughtUp(const std::vector<Machines*>& machines, const Tally* hostPlayer)
        : machines(machines), hostPlayer(hostPlayer) {}

    // What each has sent so far; hostSent from the host's program.
    void Note(long hostSent) {
        for (Machines* m : machines) m->Request("sent");
        if (hostPlayer != nullptr) owed["host"] = hostSent;
    }

    // Takes the answers that came, and asks each machine whose answer came
    // again while ask; whether every one has all it is owed.
    bool Check(bool ask) {
        size_t noted = 0;
        for (Machines* m : machines) {
            for (std::string answer; !(answer = m->Answer()).empty();) {
                if (answer.rfind("sent", 0) == 0) {
                    m->sent = ReadCounts(answer);
                    owed.insert(m->sent.begin(), m->sent.end());
                } else {
                    m->seen = ReadCounts(answer);
                }
            }
            if (ask && m->awaited == 0) m->Request("seen");
            noted += !m->sent.empty();
        }
        if (noted < machines.size()) return false;
        for (Machines* m : machines)
            if (!Has(m->seen, m->sent)) return false;
        return hostPlayer == nullptr || Has(hostPlayer->last, {{"host", 0}});
    }

    // Whether no machine owes an answer.
    bool Answered() const {
        return std::all_of(machines.begin(), machines.end(),
                           [](const Machines* m) { return m->awaited == 0; });
    }

  private:
    // Whether got holds what every sender but own owes.
    bool Has(const Counts& got, const Counts& own) const {
        for (const auto& [who, count] : owed) {
            if (own.count(who) != 0) continue;
            auto last = got.find(who);
            if (last == got.end() || last->second < count) return false;
        }
        return true;
    }

    const std::vector<Machines*> machines;
    const Tally* const hostPlayer;
    Counts owed;  // by each sender
};

std::string HostText(long sequence) {
    std::string text = "host " + std::to_string(sequence) + " " + std::to_string(Now()) + " ";
    return text + std::string(kTextBytes - text.size(), '.');
}

class RelayTest : public NetGameTest {
  protected:
    // Whether the host holds every entry (all) or none (!all) of ids.
    static bool Holds(const std::vector<int32_t>& ids, bool all) {
        std::vector<int32_t> held;
        {
            NetGameLock lock(*netGame);
            for (PlayerEntry* e = netGame->remotePlayers.head; e != nullptr; e = e->next)
                held.push_back(e->record.id);
        }
        for (int32_t id : ids)
            if ((std::find(held.begin(), held.end(), id) != held.end()) != all) return false;
        return true;
    }

    void Play(const Row& row);
};

void RelayTest::Play(const Row& row) {
    const int port = Host();
    std::vector<std::string> hostIds;
    for (int i = 0; i < row.hostPlayers; ++i)
        hostIds.push_back(ADDPLAYER(Text("p" + std::to_string(i))).GetCString());
    for (int i = 0; i < row.hostPlayers; ++i)
        ASSERT_EQ(hostIds[static_cast<size_t>(i)], std::to_string(kFirstPlayerId + i))
            << "the host's players";
    const long heldBefore = HeldKilobytes();
    long heldMost = heldBefore;

    std::vector<std::unique_ptr<Machines>> parts;
    for (const Part& part : row.parts)
        if (part.role != Role::kComesLast) parts.push_back(std::make_unique<Machines>(port, part));
    int32_t slowJoiner = 0;
    Machines* pausing = nullptr;
    std::vector<Machines*> playing;
    for (auto& m : parts) {
        if (m->part.role == Role::kReadsSlowly) slowJoiner = m->FirstPlayer();
        if (m->part.role == Role::kPausesFor5s) pausing = m.get();
        if (m->part.role == Role::kPlays) playing.push_back(m.get());
    }
    auto targetOf = [&](To to) -> int32_t {
        switch (to) {
            case To::kEverybody:
                return 0;
            case To::kHost:
                return kFirstPlayerId;
            case To::kNoPlayer:
                return 99999;
            case To::kSlowJoiner:
                return slowJoiner;
            default:
                return -1;
        }
    };
    // The machines that play, once more in a game of their own that another
    // process hosts at the same time: how late texts come there is what the
    // load of this machine costs, which the others of this game must not add
    // much to. Beside a paused joiner they are judged by the order in which
    // their texts come instead.
    std::unique_ptr<NetPeer> referenceHost;
    std::vector<std::unique_ptr<Machines>> reference;
    if (pausing == nullptr && playing.size() > 1) {
        referenceHost = std::make_unique<NetPeer>();
        const int referencePort = referenceHost->Host();
        for (const Part& part : row.parts)
            if (part.role == Role::kPlays)
                reference.push_back(std::make_unique<Machines>(referencePort, part));
    }
    for (auto& m : reference) m->WriteLine("go 0");
    for (auto& m : parts)
        if (m->part.to != To::kNobody && m->part.role != Role::kAsksAndLeaves)
            m->WriteLine("go " + std::to_string(targetOf(m->part.to)));

    // The host's players read what comes unless a flood reaches them: then
    // they keep the newest texts, and the program asks and adds players
    // only.
    const bool flooded = std::any_of(row.parts.begin(), row.parts.end(), [](const Part& p) {
        return p.role == Role::kSends && (p.to == To::kEverybody || p.to == To::kHost);
    });
    std::vector<Tally> host(static_cast<size_t>(row.hostPlayers));
    long hostSent = 0;
    // Queries that got no answer in three tries: a host that serves its own
    // program answers at the first, on a loaded machine at a later one.
    auto tries = [](auto answered) {
        for (int i = 0; i < 3; ++i)
            if (answered()) return true;
        return false;
    };
    int rounds = 0, unanswered = 0, unnamed = 0;
    std::string addedLate;
    std::string countAnswer;
    Machines* leaver = nullptr;
    double leftAt = 0, goneAfter = -1;
    bool paused = false, noted = false, resumed = false, caughtUpBeforeResuming = false;
    CaughtUp caughtUp(playing, row.hostPlayers > 0 && !flooded ? &host[0] : nullptr);
    const Clock::time_point start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double nextFrame = 0, nextQuery = 0.25;
    for (;;) {
        const double t = seconds();
        for (; row.hostTexts > 0 && nextFrame <= t; nextFrame += 1.0 / 60)
            for (int i = 0; i < row.hostTexts; ++i)
                hostSent += SENDTEXT(Text(hostIds[0]), "0", Text(HostText(hostSent + 1))) == 1.0;
        for (int i = 0; i < row.hostPlayers && !flooded; ++i)
            for (std::string text;
                 !(text = RECEIVETEXT(Text(hostIds[static_cast<size_t>(i)])).GetCString()).empty();)
                host[static_cast<size_t>(i)].Take(text);
        if (t >= nextQuery) {
            nextQuery = seconds() + 0.5;
            ++rounds;
            unanswered += !tries([] { return COUNTPLAYERS() > 0; });
            if (row.hostPlayers > 0)
                unnamed += !tries([&] {
                    return std::string(NAMEOFPLAYER(Text(hostIds.back())).GetCString()) ==
                           "p" + std::to_string(row.hostPlayers - 1);
                });
            if (addedLate.empty())
                tries([&] {
                    return std::atoi((addedLate = ADDPLAYER("late").GetCString()).c_str()) > 0;
                });
        }
        for (const Part& part : row.parts) {
            if (part.role == Role::kComesLast && t >= 0.5 &&
                std::none_of(parts.begin(), parts.end(),
                             [&](auto& m) { return &m->part == &part; }))
                parts.push_back(std::make_unique<Machines>(port, part));
        }
        if (pausing != nullptr) {
            if (!paused && t >= kPauseAt) pausing->Signal(SIGSTOP);
            paused = paused || t >= kPauseAt;
            if (!noted && t >= kNoteAt) caughtUp.Note(hostSent);
            noted = noted || t >= kNoteAt;
            const bool caught = noted && caughtUp.Check(!resumed);
            if (!resumed && t >= kPauseAt + 5 && (caught || t >= kResumeLatest)) {
                pausing->Signal(SIGCONT);
                resumed = true;
                caughtUpBeforeResuming = caught;
            }
        }
        for (auto& m : parts) {
            if (m->part.role == Role::kAsksAndLeaves && leaver == nullptr && t >= kLeavesAt) {
                leaver = m.get();
                m->WriteLine("go 0");
                countAnswer = m->Ask("count");
                EXPECT_EQ(m->Ask("close"), "closed");
                leftAt = seconds();
            }
        }
        heldMost = std::max(heldMost, HeldKilobytes());
        // Until those who cannot keep up have been dropped, the leaver has
        // gone and the paused joiner goes on.
        bool settled = t >= row.seconds && (pausing == nullptr || (resumed && caughtUp.Answered()));
        for (auto& m : parts) {
            const Role role = m->part.role;
            if (role == Role::kReadsSlowly || role == Role::kNeverReads ||
                role == Role::kAsksAndLeaves)
                settled = settled && Holds(m->ids, false);
        }
        if (leaver != nullptr && goneAfter < 0 && Holds(leaver->ids, false)) goneAfter = t - leftAt;
        if (settled || Clock::now() - start > kRowBudget) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Every sender ends with an "end" text to its target; the readers count
    // them to know that they have everything.
    for (auto& m : reference) m->WriteLine("stop");
    for (auto& m : parts)
        if (m->part.to != To::kNobody && m->part.role != Role::kAsksAndLeaves) m->WriteLine("stop");
    if (row.hostTexts > 0) SENDTEXT(Text(hostIds[0]), "0", "end");
    auto endsFor = [&](const Machines* reader, int hostPlayer) {
        long ends = 0;
        for (auto& m : parts) {
            if (m.get() == reader) continue;
            if (m->part.to == To::kEverybody || (m->part.to == To::kHost && hostPlayer == 0))
                ends += m->connections;
        }
        return ends + (row.hostTexts > 0 && hostPlayer != 0);
    };
    for (auto& m : parts)
        m->WriteLine("report " + std::to_string(Reads(m->part.role) ? endsFor(m.get(), -1) : 0));
    for (int i = 0; i < row.hostPlayers && !flooded; ++i) {
        Tally& tally = host[static_cast<size_t>(i)];
        const long ends = endsFor(nullptr, i);
        WhileMoving(
            [&] {
                for (std::string text;
                     !(text = RECEIVETEXT(Text(hostIds[static_cast<size_t>(i)])).GetCString()).empty();)
                    tally.Take(text);
                return tally.ends >= ends;
            },
            [&] { return tally.received + tally.ends; });
    }
    for (auto& m : reference) m->WriteLine("report " + std::to_string(reference.size() - 1));
    for (auto& m : parts) m->report = m->TakeReport();
    double latencyBoundMs = kLatencyBoundMs;
    for (auto& m : reference)
        latencyBoundMs =
            std::max(latencyBoundMs, kLatencyBoundMs + 2.0 * m->TakeReport().latencyMs);

    // What each reader should have got: every text of every sender to
    // everybody but itself, and to it.
    auto sentTo = [&](const Machines* reader, int hostPlayer) {
        long texts = 0;
        for (auto& m : parts) {
            if (m.get() == reader) continue;
            if (m->part.to == To::kEverybody || (m->part.to == To::kHost && hostPlayer == 0))
                texts += m->report.sent;
        }
        return texts + (hostPlayer != 0 ? hostSent : 0);
    };

    // The host's own program.
    EXPECT_EQ(unanswered, 0) << "counts of " << rounds << " not answered";
    EXPECT_EQ(unnamed, 0) << "names of " << rounds << " not answered";
    EXPECT_GE(std::atoi(addedLate.c_str()), kFirstPlayerId) << "a player added during the game";
    // Texts to the host's players that no flood reaches, read as they came.
    for (int i = 0; i < row.hostPlayers && !flooded; ++i) {
        const Tally& tally = host[static_cast<size_t>(i)];
        EXPECT_EQ(tally.received, sentTo(nullptr, i)) << "host player " << i;
        EXPECT_EQ(tally.gaps, 0) << "host player " << i;
        if (pausing == nullptr) {
            EXPECT_LT(tally.latencyMs, latencyBoundMs) << "host player " << i;
        }
    }
    // What waits for the other machines, a backlog for each connection and
    // no more than the total, and the texts the host's players and the one
    // added late keep, besides 16 MB. A row waits as long as a loaded
    // machine takes to drop those who fall behind, so it is this bound, not
    // the time, that tells that each was dropped when its own backlog was
    // full.
    long connections = 0;
    for (auto& m : parts) connections += m->connections;
    const long backlogs = std::min(static_cast<long>(kNetBacklogTotalMessages),
                                   connections * static_cast<long>(kNetBacklogMessages));
    const long heldBound =
        (backlogs + (row.hostPlayers + 1L) * kNetTextQueueLimit) * kHeldMessageBytes / 1024 +
        16 * 1024;
    EXPECT_LT(heldMost - heldBefore, heldBound) << "KB held at the most";

    // Beside a paused joiner, what the machines that play sent reaches each
    // other while the joiner does not read.
    if (pausing != nullptr) {
        EXPECT_TRUE(caughtUpBeforeResuming)
            << "texts that the machines that play sent during the pause reached each other "
               "before the paused joiner went on";
    }
    for (auto& m : parts) {
        const Report& r = m->report;
        switch (m->part.role) {
            case Role::kPlays:
                if (pausing == nullptr) {
                    EXPECT_LT(r.latencyMs, latencyBoundMs)
                        << "ms, the latest text of a machine that plays";
                }
                [[fallthrough]];
            case Role::kPausesFor5s:
                EXPECT_EQ(r.received, sentTo(m.get(), -1)) << "texts of a machine that reads";
                EXPECT_EQ(r.gaps, 0);
                EXPECT_EQ(r.dropped, 0);
                EXPECT_TRUE(Holds(m->ids, true)) << "it is still in the game";
                break;
            case Role::kReadsSlowly:
                EXPECT_EQ(r.gaps, 0) << "a gap in what the slow joiner read";
                [[fallthrough]];
            case Role::kNeverReads:
                EXPECT_TRUE(Holds(m->ids, false)) << "it was dropped";
                break;
            case Role::kComesLast:
                EXPECT_EQ(m->ids.size(), 2u) << "the ids of a machine that came after the others";
                break;
            case Role::kAsksAndLeaves:
                EXPECT_NE(countAnswer, "none")
                    << "the count of a machine whose text needed many places";
                EXPECT_GE(goneAfter, 0) << "its close was noticed";
                EXPECT_LT(goneAfter, 10) << "s until its close was noticed";
                break;
            case Role::kFillsEntries:
                EXPECT_EQ(m->ids.size(), static_cast<size_t>(kNetEntriesPerGame));
                break;
            case Role::kFindsItFull:
                EXPECT_TRUE(m->ids.empty()) << "an announcement beyond the game's bound";
                break;
            case Role::kSends:
                break;
        }
    }
}

TEST_F(RelayTest, EveryMachineGetsWhatItIsOwedWhateverTheOthersDo) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Play(row);
    }
}

// Connections that write all they send at once (stream_peer.py).
class StreamPeer : public Subprocess {
  public:
    StreamPeer(int port, const std::vector<std::string>& groups)
        : Subprocess(PeerArguments(STREAM_PEER, port, groups)) {}

    // Each connection's ids, in the order the connections were made.
    std::vector<std::vector<int32_t>> Ids() {
        std::istringstream in(ReadLine());
        std::string word;
        in >> word;
        std::vector<std::vector<int32_t>> ids;
        while (in >> word) {
            ids.emplace_back();
            std::istringstream list(word);
            for (std::string id; std::getline(list, id, ',');)
                if (id != "-") ids.back().push_back(std::stoi(id));
        }
        return ids;
    }
};

// The peer's connections, with everything they send written while the host's
// worker is held, so that all of it waits for the host from its first pass.
std::unique_ptr<StreamPeer> StartWhileTheHostWaits(int port,
                                                   const std::vector<std::string>& groups) {
    NetGameLock hold(*netGame);
    auto peer = std::make_unique<StreamPeer>(port, groups);
    EXPECT_EQ(peer->ReadLine(), "ready");
    return peer;
}

std::vector<std::string> AddHostPlayers(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(ADDPLAYER(Text("p" + std::to_string(i))).GetCString());
    return ids;
}

// What the host's worker writes to its own connection waits in its outbox,
// so that what it sends the host's program comes behind at most 512 messages
// and one text's copies, however full that connection is. Eight connections
// flood the host's 32 players with texts to everybody, more than the host's
// connection carries; a text that one of the host's players sends to
// everybody meanwhile must reach another behind no more flood texts than
// those messages hold (twice that, for what arrives while it is read),
// and the host's requests are answered.
TEST_F(RelayTest, WhatTheHostsProgramIsSentQueuesBehindABoundedNumberOfMessagesInAFlood) {
    constexpr int kPlayers = 32;
    const int port = Host();
    ASSERT_EQ(AddHostPlayers(kPlayers).back(), std::to_string(kFirstPlayerId + kPlayers - 1));
    StreamPeer flood(port, {"8*4000x0"});
    ASSERT_EQ(flood.ReadLine(), "ready");
    int texts = 0;
    // Once the flood has run a while, it holds the connection full; on a
    // loaded machine that takes longer.
    WhileMoving(
        [&] {
            while (!std::string(RECEIVETEXT("102").GetCString()).empty()) ++texts;
            return texts >= 2 * kNetTextQueueLimit;
        },
        [&] { return texts; });
    ASSERT_GE(texts, 2 * kNetTextQueueLimit);
    ASSERT_EQ(SENDTEXT("101", "0", "probe"), 1.0);
    while (!std::string(RECEIVETEXT("102").GetCString()).empty()) {
    }
    const int bound = static_cast<int>(2 * (2 * kNetOwnOutboxMessages + kPlayers) / kPlayers);
    int before = 0;
    std::string text;
    // Until the probe, or more flood texts than may come before it.
    WhileMoving(
        [&] {
            while (before <= bound && !(text = RECEIVETEXT("102").GetCString()).empty() && text != "probe")
                ++before;
            return text == "probe" || before > bound;
        },
        [&] { return before; });
    EXPECT_LE(before, bound) << "flood texts before the probe";
    ASSERT_EQ(text, "probe");
    EXPECT_TRUE(Eventually([] { return COUNTPLAYERS() == kPlayers; })) << "the host's count";
}

// Texts for the host's players go through its own connection back to itself
// in the order the host read them, whatever they need there: a text to
// everybody takes a place for each of the host's 16 players, one to a single
// player takes one, and neither passes the other. 24 connections flood every
// player of the host but 102 with texts to everybody, so that the host's
// connection is full and texts wait for room on it; then a text to
// everybody and texts to 102 alone follow it, from the same machine, from
// another machine that the host reads later (all of it queued while the
// host's worker is held, so that the host reads the one machine first), or
// from the host's own program. 102 gets only these, and in that order.
TEST_F(RelayTest, TextsReachTheHostsPlayersInTheOrderTheyCame) {
    constexpr int kPlayers = 16, kSingles = 10;
    std::vector<std::string> sent{"E"};
    std::string singles;
    for (int i = 1; i <= kSingles; ++i) {
        sent.push_back("S" + std::to_string(i));
        singles += (i > 1 ? "+102=" : "102=") + sent.back();
    }
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"one machine", {"1*0=E+" + singles}},
        {"another machine after it", {"1*0=E", "1*" + singles}},
        {"the host's program", {}},
    };
    for (const auto& [from, groups] : cases) {
        SCOPED_TRACE(from);
        const int port = Host();
        ASSERT_EQ(AddHostPlayers(kPlayers).back(), std::to_string(kFirstPlayerId + kPlayers - 1));
        StreamPeer flood(port, {"24*4000x0/from=102"});
        ASSERT_EQ(flood.ReadLine(), "ready");
        // The flood texts that reached 101, which gets all of them.
        int texts = 0;
        const auto readFlood = [&texts] {
            while (!std::string(RECEIVETEXT("101").GetCString()).empty()) ++texts;
        };
        WhileMoving(
            [&] {
                readFlood();
                return texts >= kNetTextQueueLimit;
            },
            [&] { return texts; });
        ASSERT_GE(texts, kNetTextQueueLimit) << "the flood";
        std::unique_ptr<StreamPeer> late;
        if (groups.empty()) {
            for (size_t i = 0; i < sent.size(); ++i)
                ASSERT_EQ(SENDTEXT("101", i == 0 ? "0" : "102", Text(sent[i])), 1.0);
        } else {
            late = StartWhileTheHostWaits(port, groups);
        }
        // Each of them waits behind at most one text of every connection of
        // the flood and what the host's connection holds: all of them come
        // before another 1,024 flood texts do (some 300 come meanwhile),
        // however loaded the machine.
        const int flooded = texts;
        std::vector<std::string> got;
        WhileMoving(
            [&] {
                readFlood();
                for (std::string text; !(text = RECEIVETEXT("102").GetCString()).empty();)
                    got.push_back(text);
                return got.size() >= sent.size() || texts - flooded >= kNetTextQueueLimit;
            },
            [&] { return texts + static_cast<int>(got.size()); });
        EXPECT_EQ(got, sent);
    }
}

// Machines that never read: each text to everybody puts one message in the
// backlog of those with one player and two in that of those with two. 20
// connections send 100 texts each, which keeps every backlog below its own
// bound (4,096) and takes all of them together far beyond their total (about
// 110,000 messages against 65,536): those furthest behind, the machines with
// two players, are dropped until the rest fits, and the host's memory stays
// bounded. A small segment size keeps what the system buffers for each of
// them small, so that what they owe waits in the host's outboxes.
TEST_F(RelayTest, WhileAllBacklogsPassTheirTotalTheMachinesFurthestBehindAreDropped) {
    constexpr size_t kOnePlayer = 24, kTwoPlayers = 16, kSenders = 20;
    const int port = Host();
    const long heldBefore = HeldKilobytes();
    std::atomic<long> heldMost{heldBefore};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            heldMost = std::max(heldMost.load(), HeldKilobytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string deaf = "/rcvbuf=4096/mss=536/deaf/first";
    StreamPeer peer(port, {std::to_string(kOnePlayer) + "*add" + deaf,
                           std::to_string(kTwoPlayers) + "*add+add" + deaf,
                           std::to_string(kSenders) + "*100x0+add/size=1000"});
    EXPECT_EQ(peer.ReadLine(), "ready");
    // A sender gets its id once the host has served its texts.
    const auto ids = peer.Ids();
    sampling = false;
    sampler.join();
    ASSERT_EQ(ids.size(), kOnePlayer + kTwoPlayers + kSenders);
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ids[i].size(), i < kOnePlayer || i >= kOnePlayer + kTwoPlayers ? 1u : 2u) << i;
    size_t oneKept = 0, twoKept = 0;
    for (size_t i = 0; i < kOnePlayer + kTwoPlayers; ++i)
        (i < kOnePlayer ? oneKept : twoKept) += Holds(ids[i], true);
    EXPECT_EQ(oneKept, kOnePlayer) << "machines with one player in the game";
    EXPECT_LT(twoKept, kTwoPlayers) << "machines with two players in the game";
    // What waits for the other machines: at most the total and the copies of
    // one pass's texts, besides 16 MB.
    const size_t onePass = kSenders * (kOnePlayer + 2 * kTwoPlayers);
    const long heldBound =
        static_cast<long>(kNetBacklogTotalMessages + onePass) * kHeldMessageBytes / 1024 +
        16 * 1024;
    EXPECT_LT(heldMost - heldBefore, heldBound) << "KB held at the most";
}

// A pass reads at most 100 connections; when it found that many ready, those
// it read go to the back, so that every connection is read within a few
// passes. 110 connections stay ready with 300 texts each, queued before the
// host reads any, then announce a player; a machine that connects after them
// announces one too, and must get its id before any of them.
TEST_F(RelayTest, AMachineThatComesAfterMoreThanAHundredReadyConnectionsIsReadAmongThem) {
    const int port = Host();
    auto peer = StartWhileTheHostWaits(port, {"110*300x99999+add", "1*add"});
    const auto ids = peer->Ids();
    ASSERT_EQ(ids.size(), 111u);
    for (const auto& one : ids) ASSERT_EQ(one.size(), 1u);
    const int32_t late = ids.back()[0];
    int earlier = 0;
    for (size_t i = 0; i + 1 < ids.size(); ++i) earlier += ids[i][0] < late;
    EXPECT_EQ(earlier, 0)
        << "connections that were read to their end before the one that came last";
}
}  // namespace
