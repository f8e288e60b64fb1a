// The net game: the one record of a multi-player network game, its messages,
// player entries and message queues, shared by the main thread and the
// network worker under netGameMutex.
//
// Every machine keeps one connection to the host (clientSocket); the host
// also listens and keeps the entries of every machine (remotePlayers). One
// message is one NL_RELIABLE_PACKETS packet: a 17-byte little-endian header,
// the payload and 3 trailing bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "network/hawknl/nl.h"
#include "network/net_wait.h"

constexpr int kNetMessageBufferSize = 1044;
constexpr int kNetMessageHeaderSize = 17;
constexpr int kNetMessageTrailerSize = 3;
constexpr int kNetMessageMinimum = kNetMessageHeaderSize + kNetMessageTrailerSize;  // 20
constexpr int kNetMessagePayloadMaximum = kNetMessageBufferSize - kNetMessageMinimum;  // 1024
constexpr int kNetGameNameBytes = 128;
constexpr int kPlayerRecordWireSize = 152;
constexpr int kDefaultNetGamePort = 26000;
constexpr NLsocket kNoSocket = -1;

// Message types.
constexpr uint8_t kMsgAddPlayer = 1;
constexpr uint8_t kMsgPlayerAdded = 2;
constexpr uint8_t kMsgText = 3;
constexpr uint8_t kMsgPlayerLeft = 4;
constexpr uint8_t kMsgCountPlayers = 101;
constexpr uint8_t kMsgPlayerIdAt = 102;
constexpr uint8_t kMsgPlayerName = 103;
constexpr uint8_t kMsgJoin = 104;

// Player ids below the host's first one.
constexpr int32_t kNewPlayerId = -1;        // not yet announced
constexpr int32_t kGivenUpPlayerId = -2;    // the worker deletes the entry
constexpr int32_t kAnnouncedPlayerId = -3;  // waits for the host's id
constexpr int32_t kFirstPlayerId = 101;
constexpr int32_t kEveryPlayer = -1;        // target of text to every player

// Entry kinds.
constexpr uint8_t kPlayerKind = 0;
constexpr uint8_t kMachineKind = 1;

// The header as it lies in a message, packed, little-endian.
struct NetMessageHeader {
    char magic[4];  // "QVNN"
    uint8_t type;
    uint32_t length;
    int32_t target;
    int32_t sender;
} __attribute__((packed));
static_assert(sizeof(NetMessageHeader) == kNetMessageHeaderSize, "the header is 17 bytes");

// A message in its buffer: header, payload, trailing bytes.
struct NetMessage {
    uint8_t bytes[kNetMessageBufferSize];

    uint8_t Type() const { return bytes[4]; }
    uint32_t Length() const;
    int32_t Target() const;
    int32_t Sender() const;
    // The 32-bit number at the start of the payload.
    int32_t Number() const;
    // Its bytes on the wire: the length + 20.
    NLint WireSize() const { return static_cast<NLint>(Length()) + kNetMessageMinimum; }
    uint8_t* Payload() { return bytes + kNetMessageHeaderSize; }
    const char* PayloadText() const { return reinterpret_cast<const char*>(bytes) + kNetMessageHeaderSize; }

    // A message of type with an empty payload, zero target and sender.
    void Start(uint8_t type);
    void SetLength(uint32_t length);
    void SetTarget(int32_t target);
    void SetSender(int32_t sender);
    void SetNumber(int32_t number);  // and the length 4
};

// Whether the first received bytes of message form a message: at least
// kNetMessageMinimum bytes, the magic, and a payload that lies inside them.
// Then stores the zero byte behind the payload, so that text reads as text.
bool DecodeNetMessage(NetMessage& message, int received);

// Whether reply can answer a request of the machine whose entry has id
// machineId: a request's type, machineId as target and, but for a name, the
// number it carries.
bool AnswersMachine(const NetMessage& reply, int32_t machineId);

enum class NetRead { kMessage, kNoMessage, kFailed };
// One nlRead of a whole message into message. kFailed when the read failed
// (nlGetError tells why); kNoMessage when it gave nothing or no message.
NetRead ReadNetMessage(NLsocket socket, NetMessage& message);

// Every list of the net game: doubly linked, owning its nodes, appended at
// the tail and walked from the head.
template <typename Node>
struct NetList {
    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;

    void Append(Node* node) {
        node->previous = tail;
        node->next = nullptr;
        (tail != nullptr ? tail->next : head) = node;
        tail = node;
        ++count;
    }

    // Takes node out of the list, which no longer owns it; the node that
    // followed it.
    Node* Unlink(Node* node) {
        Node* next = node->next;
        (node->previous != nullptr ? node->previous->next : head) = next;
        (next != nullptr ? next->previous : tail) = node->previous;
        --count;
        return next;
    }

    // Deletes node; the node that followed it.
    Node* Delete(Node* node) {
        Node* next = Unlink(node);
        delete node;
        return next;
    }

    void Clear() {
        while (head != nullptr) Delete(head);
    }
};

// A message in a list. source is the host connection it was read from, or
// kNoSocket for one read from this machine's own connection to the host.
struct QueuedMessage {
    QueuedMessage* previous;
    QueuedMessage* next;
    NetMessage message;
    NLsocket source;
};

struct PlayerRecord {
    int32_t socket;
    int32_t id;
    uint8_t kind;
    uint8_t reserved;
    char name[kNetGameNameBytes];
    // At most kNetTextQueueLimit texts; a new text pushes the oldest out.
    NetList<QueuedMessage> queue;
};

// The record's wire form, the payload of kMsgAddPlayer.
void WritePlayerRecord(const PlayerRecord& record, uint8_t wire[kPlayerRecordWireSize]);
// Kind and name from a kMsgAddPlayer; false when the payload is too short for
// them. The name is cut to fit with its terminator.
bool ReadPlayerRecord(const NetMessage& message, PlayerRecord& record);
// Copies name into record's name field, cut to 127 bytes.
void SetPlayerName(PlayerRecord& record, const char* name);

struct PlayerEntry {
    PlayerEntry* previous;
    PlayerEntry* next;
    PlayerRecord record;
    // The entry announced last, whose kMsgPlayerAdded is still to come: the
    // host answers announcements in order, so the next answer is its own
    // even when its creator has given it up meanwhile. Only one entry
    // awaits at a time, since the host does not answer every announcement.
    bool awaitingId;
    ~PlayerEntry() { record.queue.Clear(); }
};

// A new local entry, not yet announced, with an empty queue.
PlayerEntry* NewPlayerEntry(uint8_t kind, const char* name);

struct NetGame {
    NetGame();

    int32_t nextPlayerId = kFirstPlayerId;
    // Changed by the main thread under netGameMutex; the worker files
    // answers by it.
    int32_t ownId = -1;
    uint8_t isHost = 0;
    // Changed by the worker only under netGameMutex while it runs; the main
    // thread then reads them under the mutex (SendNetMessage).
    NLsocket listenSocket = kNoSocket;
    NLsocket clientSocket = kNoSocket;
    NetList<PlayerEntry> localPlayers;
    // Set under netGameMutex whenever an entry of localPlayers may need the
    // worker: a new one to announce, or one given up to delete. The worker
    // walks the list only then, so that players that left, whose entries
    // stay, cost its passes nothing.
    bool localPlayersChanged = false;
    // The first entry of localPlayers given each id of 0 or more, kept by
    // the worker as it gives ids (under netGameMutex). Such an entry is
    // never deleted before the next reset, and players that left keep
    // theirs: finding a player this way costs the same however many left.
    std::unordered_map<int32_t, PlayerEntry*> localPlayerById;
    NetList<PlayerEntry> remotePlayers;
    int32_t netType = 0;
    int32_t socketType = 0;
    uint8_t stopRequested = 1;
    uint8_t workerRunning = 0;
    NLmutex netGameMutex = nullptr;
    // What one pass read: at most kNetClientReadsPerPass messages from the
    // host, as many from the host's own connection back to itself and one
    // from each of at most kNetWorkerPollSockets others.
    NetList<QueuedMessage> inbox;
    // At most kNetReplyLimit; a new answer pushes the oldest out.
    NetList<QueuedMessage> replies;
    // The worker, joined when it is stopped.
    NLthreadID workerThread = NL_INVALID;
    // Per request type (101-104): answers still to come for requests whose
    // wait ran out; they are dropped when they come, so that a late answer
    // never answers a later request.
    int32_t lateAnswers[4] = {0, 0, 0, 0};
    // On the host: the messages written on clientSocket, by the commands and
    // the worker, that the worker has not read at the other end yet, from
    // the host's connection back to itself. The commands write while fewer
    // than kNetOwnUnreadMessages are, a text to everybody while fewer still
    // (SendNetMessage); the worker tells what it wrote and read once a pass.
    int32_t ownUnread = 0;
    // On the host: the ids of its own players that it lists, those a text
    // to everybody is copied for; kept by the worker as it adds and deletes
    // their entries. A player that left is no longer among them, although
    // its local entry stays.
    std::unordered_set<int32_t> ownPlayerIds;
};

// The first entry of the game's localPlayers with id (mutex held); none
// when there is none.
PlayerEntry* FindLocalPlayer(NetGame& game, int32_t id);

extern NetGame* netGame;
// The sender of the last text RECEIVETEXT took.
extern int32_t lastSenderId;

// Holds netGameMutex for its lifetime; Unlock and Lock release and take it
// again around writes and sleeps.
class NetGameLock {
  public:
    explicit NetGameLock(NetGame& game) : game(game) { Lock(); }
    ~NetGameLock() {
        if (held) Unlock();
    }
    NetGameLock(const NetGameLock&) = delete;
    NetGameLock& operator=(const NetGameLock&) = delete;
    void Lock() {
        nlMutexLock(&game.netGameMutex);
        held = true;
    }
    void Unlock() {
        held = false;
        nlMutexUnlock(&game.netGameMutex);
    }

  private:
    NetGame& game;
    bool held = false;
};

// Checks condition under the mutex until it holds or budget runs out,
// sleeping without the mutex in between. Returns the last answer, with the
// mutex held, so that the caller can act on a failure under it too.
template <typename Condition>
bool WaitUnderLock(NetGameLock& lock, const WaitBudget& budget, Condition condition) {
    for (;;) {
        if (condition()) return true;
        if (budget.Expired()) return false;
        lock.Unlock();
        SleepRealNanoseconds(kNetWaitSleepNs);
        lock.Lock();
    }
}

// Writes the message's header magic and its length + 20 bytes to the game's
// connection to the host. On the host it first waits for room: while
// kNetOwnUnreadMessages wait for the worker at the other end, or, for a text
// to everybody with copies for n of the host's players, while
// kNetOwnUnreadCopies / n wait (any at all when n is larger). Gives up when
// there is no room, or the peer takes nothing, for kNetSendWaitMs. true when
// all was written. The caller does not hold netGameMutex. The commands write
// this way; the worker never waits for a peer (it has outboxes).
bool SendNetMessage(NetGame& game, NetMessage& message);
constexpr int kNetSendWaitMs = 1000;

// Asks the worker to end and waits until it has; at once when none runs.
void StopNetGameWorker(NetGame& game);
// Back to the idle state: sockets closed, entries deleted. No worker runs.
void ResetNetGame(NetGame& game);
void StartNetGameWorker(NetGame& game);
// Ends a game that runs: goodbyes for this machine's entries that have ids,
// the worker stopped, both sockets closed. Entries and their queues stay.
void EndNetGame(NetGame& game);
// Shutdown's share: ends the game, shuts HawkNL down, frees everything.
void DestroyNetGame(NetGame* game);

// The worker thread; data is the NetGame.
void* RunNetGameWorker(void* data);
constexpr int kNetWorkerPollSockets = 100;

// What peers can make a machine hold. The queues of texts and answers drop
// their oldest message for a new one: whoever reads late gets the latest
// news. A pass reads at most kNetClientReadsPerPass messages from the host;
// the rest wait in the socket.
//
// The worker keeps what a connection has not taken yet in its outbox, and
// judges a machine by what waits there, its backlog: a machine whose backlog
// would pass kNetBacklogMessages is dropped like a broken connection, and so
// is the one furthest behind while all backlogs together pass
// kNetBacklogTotalMessages. Nobody waits for another machine. Only the host's
// own connection back to itself is never dropped: a text that would pass
// kNetOwnOutboxMessages there waits, and its connection is not read until it
// goes; the host's own texts go first. This worker's own outbox to the host
// holds kNetToHostMessages. What the host's commands write to its own
// connection waits for room too, at most kNetOwnUnreadMessages at a time and
// of texts to everybody about kNetOwnUnreadCopies copies' worth, so that a
// burst of them never holds the host's requests and the other machines'
// texts behind all that the system's buffers take, however many players the
// host has.
//
// The host holds at most kNetEntriesPerConnection entries of one other
// machine and kNetEntriesPerGame of other machines in all; it does not answer
// announcements beyond them. Its own entries count against neither.
constexpr int32_t kNetTextQueueLimit = 1024;  // per player, about 1 MB
constexpr int32_t kNetReplyLimit = 16;
constexpr int kNetClientReadsPerPass = 64;
constexpr size_t kNetBacklogMessages = 4096;         // about 4 MB
constexpr size_t kNetBacklogTotalMessages = 65536;   // about 64 MB
constexpr size_t kNetOwnOutboxMessages = 256;
constexpr int32_t kNetOwnUnreadMessages = kNetClientReadsPerPass;
constexpr int32_t kNetOwnUnreadCopies = 4096;
constexpr size_t kNetToHostMessages = 256;
constexpr int32_t kNetEntriesPerConnection = 64;
constexpr int32_t kNetEntriesPerGame = 1024;  // about 200 KB
// A text to everybody never overflows the outbox of a machine that keeps up.
static_assert(kNetEntriesPerConnection <= static_cast<int32_t>(kNetBacklogMessages),
              "one text to everybody fits an outbox");
