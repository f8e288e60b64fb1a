#include "network/net_game.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "network/net_wait.h"

NetGame* netGame = nullptr;
int32_t lastSenderId = 0;

namespace {
constexpr char kMagic[4] = {'Q', 'V', 'N', 'N'};
constexpr long kStopWorkerSleepNs = 50000;

uint32_t ReadLittle(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteLittle(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

uint32_t NetMessage::Length() const {
    return ReadLittle(bytes + offsetof(NetMessageHeader, length));
}

int32_t NetMessage::Target() const {
    return static_cast<int32_t>(ReadLittle(bytes + offsetof(NetMessageHeader, target)));
}

int32_t NetMessage::Sender() const {
    return static_cast<int32_t>(ReadLittle(bytes + offsetof(NetMessageHeader, sender)));
}

int32_t NetMessage::Number() const {
    return static_cast<int32_t>(ReadLittle(bytes + kNetMessageHeaderSize));
}

void NetMessage::Start(uint8_t type) {
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, kMagic, sizeof kMagic);
    bytes[offsetof(NetMessageHeader, type)] = type;
}

void NetMessage::SetLength(uint32_t length) {
    WriteLittle(bytes + offsetof(NetMessageHeader, length), length);
}

void NetMessage::SetTarget(int32_t target) {
    WriteLittle(bytes + offsetof(NetMessageHeader, target), static_cast<uint32_t>(target));
}

void NetMessage::SetSender(int32_t sender) {
    WriteLittle(bytes + offsetof(NetMessageHeader, sender), static_cast<uint32_t>(sender));
}

void NetMessage::SetNumber(int32_t number) {
    WriteLittle(Payload(), static_cast<uint32_t>(number));
    SetLength(4);
}

bool DecodeNetMessage(NetMessage& message, int received) {
    if (received < kNetMessageMinimum || received > kNetMessageBufferSize) return false;
    if (std::memcmp(message.bytes, kMagic, sizeof kMagic) != 0) return false;
    // The length comes from the peer: it must lie inside what arrived before
    // the terminator is stored behind the payload.
    uint32_t length = message.Length();
    if (length > static_cast<uint32_t>(received - kNetMessageMinimum)) return false;
    message.bytes[kNetMessageHeaderSize + length] = 0;
    return true;
}

bool AnswersMachine(const NetMessage& reply, int32_t machineId) {
    const uint8_t type = reply.Type();
    return type >= kMsgCountPlayers && type <= kMsgJoin && reply.Target() == machineId &&
           (type == kMsgPlayerName || reply.Length() >= 4);
}

NetRead ReadNetMessage(NLsocket socket, NetMessage& message) {
    NLint received = nlRead(socket, message.bytes, kNetMessageBufferSize);
    if (received == NL_INVALID) return NetRead::kFailed;
    return DecodeNetMessage(message, received) ? NetRead::kMessage : NetRead::kNoMessage;
}

void SetPlayerName(PlayerRecord& record, const char* name) {
    std::strncpy(record.name, name, kNetGameNameBytes - 1);
    record.name[kNetGameNameBytes - 1] = 0;
}

void WritePlayerRecord(const PlayerRecord& record, uint8_t wire[kPlayerRecordWireSize]) {
    std::memset(wire, 0, kPlayerRecordWireSize);
    WriteLittle(wire, static_cast<uint32_t>(record.socket));
    WriteLittle(wire + 4, static_cast<uint32_t>(record.id));
    wire[8] = record.kind;
    wire[9] = record.reserved;
    std::memcpy(wire + 10, record.name, kNetGameNameBytes);
}

bool ReadPlayerRecord(const NetMessage& message, PlayerRecord& record) {
    constexpr uint32_t kFieldsEnd = 10 + kNetGameNameBytes;
    if (message.Length() < kFieldsEnd) return false;
    const uint8_t* wire = message.bytes + kNetMessageHeaderSize;
    record.kind = wire[8];
    std::memcpy(record.name, wire + 10, kNetGameNameBytes);
    record.name[kNetGameNameBytes - 1] = 0;
    return true;
}

PlayerEntry* NewPlayerEntry(uint8_t kind, const char* name) {
    PlayerEntry* entry = new PlayerEntry{};
    entry->record.socket = kNoSocket;
    entry->record.id = kNewPlayerId;
    entry->record.kind = kind;
    SetPlayerName(entry->record, name);
    return entry;
}

NetGame::NetGame() {
    nlMutexInit(&netGameMutex);
}

PlayerEntry* FindLocalPlayer(NetGame& game, int32_t id) {
    if (id >= 0) {
        auto found = game.localPlayerById.find(id);
        return found != game.localPlayerById.end() ? found->second : nullptr;
    }
    PlayerEntry* e = game.localPlayers.head;
    while (e != nullptr && e->record.id != id) e = e->next;
    return e;
}

namespace {
bool WriteNetMessage(NLsocket socket, NetMessage& message, const WaitBudget& budget) {
    const NLint total = message.WireSize();
    NLint written = 0;
    while (written < total) {
        NLint wrote = nlWrite(socket, message.bytes + written, total - written);
        if (wrote == NL_INVALID) {
            nlWrite(socket, message.bytes + written, total - written);
            return false;
        }
        written += wrote;
        if (wrote == 0) {
            // The peer takes nothing: a stalled peer must not hold the
            // caller for ever.
            if (budget.Expired()) return false;
            SleepRealNanoseconds(100000);
        }
    }
    return true;
}

// How many messages may wait unread on the host's connection back to itself
// before message is written there (mutex held). A text to everybody brings a
// copy for each of the host's players it goes to, so the more players, the
// fewer such texts may wait: what a request waits behind then does not grow
// with them. Only the players the host lists count, but the sender: players
// that left make no copies, and must cost neither room nor time here, however
// many came and went. ownUnread counts messages whatever this says, so a
// count that is off only changes the pace.
int32_t OwnUnreadRoom(const NetGame& game, const NetMessage& message) {
    if (message.Type() != kMsgText || message.Target() != kEveryPlayer)
        return kNetOwnUnreadMessages;
    const auto copies =
        static_cast<int32_t>(game.ownPlayerIds.size() - game.ownPlayerIds.count(message.Sender()));
    return std::max(1, std::min(kNetOwnUnreadMessages, kNetOwnUnreadCopies / std::max(1, copies)));
}
}  // namespace

bool SendNetMessage(NetGame& game, NetMessage& message) {
    std::memcpy(message.bytes, kMagic, sizeof kMagic);
    if (message.Length() > static_cast<uint32_t>(kNetMessagePayloadMaximum)) return false;
    WaitBudget budget(kNetSendWaitMs);
    NetGameLock lock(game);
    // On the host the worker reads what is written here at the other end, a
    // pass's share at a time; without room to wait for, a burst would fill
    // the system's buffers with tens of thousands of messages, and the
    // host's requests and the other machines' texts would wait behind them.
    auto toOwnWorker = [&game] { return game.isHost == 1 && game.clientSocket != kNoSocket; };
    const int32_t room = OwnUnreadRoom(game, message);
    if (!WaitUnderLock(lock, budget, [&] { return !toOwnWorker() || game.ownUnread < room; }))
        return false;
    const int32_t counted = toOwnWorker() ? 1 : 0;
    game.ownUnread += counted;
    const NLsocket socket = game.clientSocket;
    lock.Unlock();
    if (WriteNetMessage(socket, message, budget)) return true;
    lock.Lock();
    game.ownUnread -= counted;
    return false;
}

void StopNetGameWorker(NetGame& game) {
    NetGameLock lock(game);
    game.stopRequested = 1;
    while (game.workerRunning != 0) {
        lock.Unlock();
        SleepRealNanoseconds(kStopWorkerSleepNs);
        lock.Lock();
    }
    lock.Unlock();
    // The worker still leaves the mutex after it has said that it ended:
    // waiting for the thread itself keeps the mutex alive until then.
    if (game.workerThread != NL_INVALID) {
        nlThreadJoin(game.workerThread, nullptr);
        game.workerThread = NL_INVALID;
    }
}

namespace {
void CloseSockets(NetGame& game) {
    for (NLsocket* socket : {&game.listenSocket, &game.clientSocket}) {
        if (*socket != kNoSocket) nlClose(*socket);
        *socket = kNoSocket;
    }
}
}  // namespace

void ResetNetGame(NetGame& game) {
    CloseSockets(game);
    game.localPlayers.Clear();
    game.remotePlayers.Clear();
    game.netType = NL_IP;
    game.socketType = NL_RELIABLE_PACKETS;
    game.nextPlayerId = kFirstPlayerId;
    game.ownId = -1;
    std::memset(game.lateAnswers, 0, sizeof game.lateAnswers);
    game.ownUnread = 0;
    game.ownPlayerIds.clear();
    game.localPlayerById.clear();
}

void StartNetGameWorker(NetGame& game) {
    // The flags are set before the thread exists, so that a stop asked for
    // before it first runs is not overwritten by its start.
    NetGameLock lock(game);
    game.workerRunning = 1;
    game.stopRequested = 0;
    game.workerThread = nlThreadCreate(RunNetGameWorker, &game, NL_TRUE);
    if (game.workerThread == NL_INVALID) {
        game.workerRunning = 0;
        game.stopRequested = 1;
    }
}

void EndNetGame(NetGame& game) {
    std::vector<int32_t> leaving;
    {
        NetGameLock lock(game);
        for (PlayerEntry* e = game.localPlayers.head; e != nullptr; e = e->next)
            if (e->record.id >= 0) leaving.push_back(e->record.id);
    }
    for (int32_t id : leaving) {
        NetMessage goodbye;
        goodbye.Start(kMsgPlayerLeft);
        goodbye.SetSender(id);
        // A host that took nothing for a whole wait is not waited for again.
        if (!SendNetMessage(game, goodbye)) break;
    }
    StopNetGameWorker(game);
    CloseSockets(game);
}

void DestroyNetGame(NetGame* game) {
    if (game == nullptr) return;
    EndNetGame(*game);
    nlShutdown();
    nlMutexDestroy(&game->netGameMutex);
    game->replies.Clear();
    game->inbox.Clear();
    game->remotePlayers.Clear();
    game->localPlayers.Clear();
    delete game;
}
