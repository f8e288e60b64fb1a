#include "network/net_game_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/truncate.h"
#include "network/net_wait.h"
#include "runtime/number_text.h"

namespace {
int32_t TextToId(const RuntimeString& text) {
    return TruncateToInt(TextToNumber(text));
}

// Appends a local entry and waits for the host's id for it; on a failed wait
// the entry is given up (the worker deletes it) and the answer is -1.
int32_t AddLocalEntry(NetGame& game, uint8_t kind, const char* name) {
    NetGameLock lock(game);
    PlayerEntry* entry = NewPlayerEntry(kind, name);
    game.localPlayers.Append(entry);
    game.localPlayersChanged = true;
    if (WaitUnderLock(lock, WaitBudget(kNetIdWaitMs), [&] { return entry->record.id >= 0; }))
        return entry->record.id;
    entry->record.id = kGivenUpPlayerId;
    game.localPlayersChanged = true;
    return -1;
}

// Requests whose answer the host always sends while it knows the requester;
// only for them can a late answer be told from the next one.
bool AlwaysAnswered(uint8_t type) {
    return type == kMsgCountPlayers || type == kMsgPlayerIdAt || type == kMsgJoin;
}

int32_t& LateAnswers(NetGame& game, uint8_t type) {
    return game.lateAnswers[type - kMsgCountPlayers];
}

// Goes through the replies (mutex held): late answers, and answers filed
// for an earlier id of this machine, are dropped; the answer of type wanted,
// if any, is copied into answer. Whether it was found.
bool TakeAnswer(NetGame& game, uint8_t wanted, NetMessage& answer) {
    for (QueuedMessage* r = game.replies.head; r != nullptr; r = game.replies.Delete(r)) {
        const NetMessage& reply = r->message;
        uint8_t type = reply.Type();
        if (!AnswersMachine(reply, game.ownId)) continue;
        if (LateAnswers(game, type) > 0) {
            --LateAnswers(game, type);
            continue;
        }
        if (type == wanted) {
            std::memcpy(answer.bytes, reply.bytes, sizeof answer.bytes);
            game.replies.Delete(r);
            return true;
        }
    }
    return false;
}

// The host's answer with a number; 0 when none came.
int32_t AskNumber(uint8_t type, bool withNumber, int32_t number) {
    if (netGame == nullptr) return 0;
    NetMessage message;
    message.Start(type);
    if (withNumber) message.SetNumber(number);
    return NetSendAndWait(*netGame, message) ? message.Number() : 0;
}

// What hosting, joining and listing addresses begin with: the game that ran
// ends, and HawkNL starts again.
void RestartNetwork(NetGame& game) {
    StopNetGameWorker(game);
    ResetNetGame(game);
    nlShutdown();
    if (nlInit()) nlSelectNetwork(game.netType);
}

// A socket on a game's port that may take it while connections of a game
// that just ended there still linger. Only these ask to share their address:
// nobody may take the address of the host's connection back to itself.
NLsocket OpenOnGamePort(uint16_t port, NLenum type) {
    nlHint(NL_REUSE_ADDRESS, NL_TRUE);
    NLsocket socket = nlOpen(port, type);
    nlHint(NL_REUSE_ADDRESS, NL_FALSE);
    return socket;
}

// Connects the client socket to address at port, when found says that the
// address was filled: a host text too long to look up leaves the cleared
// address, 0.0.0.0, which is this machine, so it would join whatever game
// this machine hosts.
bool ConnectClient(NetGame& game, bool found, NLaddress& address, uint16_t port) {
    if (found) {
        nlSetAddrPort(&address, port);
        if (nlConnect(game.clientSocket, &address)) return true;
    }
    nlClose(game.clientSocket);
    game.clientSocket = kNoSocket;
    return false;
}
}  // namespace

uint16_t NetGamePort(const RuntimeString& text) {
    double value = TextToNumber(text);
    if (!(value > 0)) return kDefaultNetGamePort;
    return static_cast<uint16_t>(TruncateToInt(value) & 0xFFFF);
}

bool NetSendAndWait(NetGame& game, NetMessage& message) {
    if (game.ownId < 0) {
        int32_t id = AddLocalEntry(game, kMachineKind, "");
        if (id < 0) return false;
        NetGameLock lock(game);
        game.ownId = id;
    }
    message.SetSender(game.ownId);
    message.SetTarget(0);
    const uint8_t type = message.Type();
    NetGameLock lock(game);
    TakeAnswer(game, 0, message);
    lock.Unlock();
    // Nothing was written, so no answer can come.
    if (!SendNetMessage(game, message)) return false;
    lock.Lock();
    if (WaitUnderLock(lock, WaitBudget(kNetAnswerWaitMs),
                      [&] { return TakeAnswer(game, type, message); }))
        return true;
    if (AlwaysAnswered(type)) ++LateAnswers(game, type);
    return false;
}

double HOSTNETGAME(const RuntimeString&, const RuntimeString& portText) {
    if (netGame == nullptr) return 0.0;
    NetGame& game = *netGame;
    uint16_t port = NetGamePort(portText);
    RestartNetwork(game);
    game.listenSocket = OpenOnGamePort(port, game.socketType);
    if (game.listenSocket == NL_INVALID) return 0.0;
    if (!nlListen(game.listenSocket)) {
        nlClose(game.listenSocket);
        game.listenSocket = kNoSocket;
        return 0.0;
    }
    game.clientSocket = nlOpen(0, game.socketType);
    if (game.clientSocket == NL_INVALID) return 0.0;
    NLaddress address{};
    const bool found = nlGetLocalAddr(game.clientSocket, &address);
    if (!ConnectClient(game, found, address, port)) return 0.0;
    game.isHost = 1;
    StartNetGameWorker(game);
    return 1.0;
}

double JOINNETGAME(const RuntimeString&, const RuntimeString& addressText,
                   const RuntimeString& portText) {
    if (netGame == nullptr) return 0.0;
    NetGame& game = *netGame;
    uint16_t port = NetGamePort(portText);
    RestartNetwork(game);
    game.clientSocket = nlOpen(0, game.socketType);
    if (game.clientSocket == NL_INVALID) return 0.0;
    NLaddress address{};
    // A port in the address text gives way to the port text.
    const bool found = addressText.GetLength() == 0
                           ? nlGetLocalAddr(game.clientSocket, &address)
                           : nlGetAddrFromName(addressText.GetCString(), &address);
    if (!ConnectClient(game, found, address, port)) return 0.0;
    game.isHost = 0;
    StartNetGameWorker(game);
    NetMessage join;
    join.Start(kMsgJoin);
    if (NetSendAndWait(game, join)) return 1.0;
    StopNetGameWorker(game);
    nlClose(game.clientSocket);
    game.clientSocket = kNoSocket;
    return 0.0;
}

RuntimeString ADDPLAYER(const RuntimeString& name) {
    if (netGame == nullptr) return NumberToText(-1.0);
    return NumberToText(static_cast<double>(AddLocalEntry(*netGame, kPlayerKind, name.GetCString())));
}

double SENDTEXT(const RuntimeString& senderId, const RuntimeString& targetId,
                const RuntimeString& text) {
    if (netGame == nullptr || text.GetLength() > static_cast<uint32_t>(kNetMessagePayloadMaximum))
        return 0.0;
    int32_t target = TextToId(targetId);
    NetMessage message;
    message.Start(kMsgText);
    message.SetTarget(target == 0 ? kEveryPlayer : target);
    message.SetSender(TextToId(senderId));
    message.SetLength(text.GetLength());
    std::memcpy(message.Payload(), text.GetCString(), text.GetLength());
    return SendNetMessage(*netGame, message) ? 1.0 : 0.0;
}

RuntimeString RECEIVETEXT(const RuntimeString& playerId) {
    RuntimeString result;
    if (netGame == nullptr) return result;
    int32_t id = TextToId(playerId);
    NetGameLock lock(*netGame);
    PlayerEntry* e = FindLocalPlayer(*netGame, id);
    if (e == nullptr || e->record.queue.head == nullptr) return result;
    QueuedMessage* oldest = e->record.queue.head;
    lastSenderId = oldest->message.Sender();
    result = oldest->message.PayloadText();
    e->record.queue.Delete(oldest);
    return result;
}

RuntimeString LASTSENDERID() {
    return IntegerToText(lastSenderId);
}

double COUNTPLAYERS() {
    return AskNumber(kMsgCountPlayers, false, 0);
}

RuntimeString PLAYERIDBYINDEX(double n) {
    return NumberToText(static_cast<double>(AskNumber(kMsgPlayerIdAt, true, TruncateToInt(n))));
}

RuntimeString NAMEOFPLAYER(const RuntimeString& playerId) {
    NetMessage message;
    message.Start(kMsgPlayerName);
    message.SetNumber(TextToId(playerId));
    if (netGame == nullptr || !NetSendAndWait(*netGame, message)) return RuntimeString("NO_DATA");
    return RuntimeString(message.PayloadText());
}

double REMOVEPLAYER(const RuntimeString& playerId) {
    int32_t id = TextToId(playerId);
    if (netGame == nullptr || id < 0) return 1.0;
    NetMessage goodbye;
    goodbye.Start(kMsgPlayerLeft);
    goodbye.SetSender(id);
    SendNetMessage(*netGame, goodbye);
    return 1.0;
}

RuntimeString LISTLOCALADDRESSES() {
    RuntimeString result;
    if (netGame == nullptr) return result;
    RestartNetwork(*netGame);
    NLsocket probe = OpenOnGamePort(kDefaultNetGamePort, NL_RELIABLE_PACKETS);
    if (probe == NL_INVALID) return result;
    NLint count = 0;
    NLaddress* addresses = nlGetAllLocalAddr(&count);
    nlClose(probe);
    constexpr size_t kListBytes = 4096;
    std::string list;
    char text[NL_MAX_ADDRESS_TEXT];
    for (NLint i = 0; i < count; ++i) {
        list += nlAddrToString(&addresses[i], text);
        if (i + 1 < count) list += '|';
        if (list.size() + 32 > kListBytes) break;
    }
    result = list.c_str();
    return result;
}
