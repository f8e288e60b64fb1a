// The worker thread of a net game: all reading and most writing, on the host
// and on every joined machine. Each pass announces new local entries, reads
// this machine's connection to the host, on the host accepts, reads and
// serves the connections of every machine, delivers text to local players
// and files answers, then sleeps a little. Nothing in a pass blocks.
//
// Whatever a peer sends acts only on what belongs to the connection it came
// on: its own entries, its own answers. Text may name any sender, as the
// commands allow.
#include <algorithm>
#include <cstring>
#include <vector>

#include "network/net_game.h"
#include "network/net_wait.h"

namespace {
constexpr long kWorkerPassSleepNs = 10000;

bool ConnectionGone(NLenum error) {
    return error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC;
}

struct Outgoing {
    NLsocket socket;
    NetMessage message;
};

class Worker {
  public:
    explicit Worker(NetGame& game) : game(game), group(nlGroupCreate()) {}

    void Run() {
        while (Pass()) SleepRealNanoseconds(kWorkerPassSleepNs);
        // The other machines see the game end at once, instead of talking to
        // a host that no longer serves them until the network layer shuts
        // down.
        while (!connections.empty()) DropConnection(connections.back());
        NetGameLock lock(game);
        game.stopRequested = 1;
        game.workerRunning = 0;
    }

  private:
    // One pass; false when the worker must end.
    bool Pass() {
        {
            NetGameLock lock(game);
            if (game.stopRequested == 1) return false;
        }
        AnnounceLocalEntries();
        ReadClientSocket();
        if (game.listenSocket != kNoSocket) {
            if (!AcceptConnection()) return false;
            ReadConnections();
        }
        NetGameLock lock(game);
        DeliverText();
        if (game.listenSocket != kNoSocket) ServeConnections();
        FileAnswers();
        game.inbox.Clear();
        lock.Unlock();
        SendAll();
        return true;
    }

    void AnnounceLocalEntries() {
        NetGameLock lock(game);
        for (PlayerEntry* e = game.localPlayers.head; e != nullptr;) {
            if (e->record.id == kGivenUpPlayerId && !e->awaitingId) {
                e = game.localPlayers.Delete(e);
                continue;
            }
            if (e->record.id == kNewPlayerId) {
                clientBuffer.Start(kMsgAddPlayer);
                clientBuffer.SetLength(kPlayerRecordWireSize);
                clientBuffer.SetSender(kNewPlayerId);
                WritePlayerRecord(e->record, clientBuffer.Payload());
                lock.Unlock();
                bool sent = SendNetMessage(game.clientSocket, clientBuffer);
                lock.Lock();
                // The creator may have given the entry up meanwhile.
                if (e->record.id == kNewPlayerId) e->record.id = kAnnouncedPlayerId;
                e->awaitingId = sent;
            }
            e = e->next;
        }
    }

    void Queue(const NetMessage& message, NLsocket source) {
        NetGameLock lock(game);
        game.inbox.Append(new QueuedMessage{nullptr, nullptr, message, source});
    }

    // Everything that waits on the connection to the host.
    void ReadClientSocket() {
        for (;;) {
            NetRead read = ReadNetMessage(game.clientSocket, clientBuffer);
            if (read == NetRead::kMessage) {
                Queue(clientBuffer, kNoSocket);
                continue;
            }
            if (read == NetRead::kFailed && ConnectionGone(nlGetError())) {
                // The host has gone or its stream is out of step; nothing
                // more can come on it.
                NetGameLock lock(game);
                nlClose(game.clientSocket);
                game.clientSocket = kNoSocket;
            }
            return;
        }
    }

    // false when the listening socket failed: then the game's sockets are
    // closed and the worker ends.
    bool AcceptConnection() {
        NLsocket accepted = nlAcceptConnection(game.listenSocket);
        if (accepted != NL_INVALID) {
            nlGroupAddSocket(group, accepted);
            connections.push_back(accepted);
            return true;
        }
        NLenum error = nlGetError();
        if (error != NL_NOT_LISTEN && error != NL_SYSTEM_ERROR) return true;
        NetGameLock lock(game);
        for (NLsocket* socket : {&game.listenSocket, &game.clientSocket}) {
            nlClose(*socket);
            *socket = kNoSocket;
        }
        return false;
    }

    void ReadConnections() {
        NLsocket ready[kNetWorkerPollSockets];
        NLint count = nlPollGroup(group, NL_READ_STATUS, ready, kNetWorkerPollSockets, 0);
        for (NLint i = 0; i < count; ++i) {
            NetRead read = ReadNetMessage(ready[i], hostBuffer);
            if (read == NetRead::kMessage)
                Queue(hostBuffer, ready[i]);
            else if (read == NetRead::kFailed && ConnectionGone(nlGetError()))
                DropConnection(ready[i]);
        }
    }

    // A connection that ended, broke or failed a write: closed, and every
    // entry it announced leaves the game.
    void DropConnection(NLsocket socket) {
        nlGroupDeleteSocket(group, socket);
        nlClose(socket);
        connections.erase(std::remove(connections.begin(), connections.end(), socket),
                          connections.end());
        NetGameLock lock(game);
        for (PlayerEntry* e = game.remotePlayers.head; e != nullptr;)
            e = e->record.socket == socket ? game.remotePlayers.Delete(e) : e->next;
    }

    // Text for players of this machine goes into their queues (mutex held).
    void DeliverText() {
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            if (m->message.Type() == kMsgText) {
                int32_t target = m->message.Target();
                bool delivered = false;
                for (PlayerEntry* e = game.localPlayers.head; e != nullptr && !delivered; e = e->next) {
                    if (e->record.id != target) continue;
                    e->record.queue.Append(new QueuedMessage{nullptr, nullptr, m->message, m->source});
                    delivered = target != kEveryPlayer;
                }
                if (delivered) {
                    m = game.inbox.Delete(m);
                    continue;
                }
            }
            m = m->next;
        }
    }

    // The host's share of the messages of the connections (mutex held); the
    // writes wait in outgoing until the mutex is released.
    void ServeConnections() {
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            if (m->source != kNoSocket && Serve(m->message, m->source))
                m = game.inbox.Delete(m);
            else
                m = m->next;
        }
    }

    // false when the message stays in the inbox.
    bool Serve(NetMessage& message, NLsocket source) {
        const uint8_t type = message.Type();
        if (type == kMsgText) {
            PassOnText(message);
            return true;
        }
        if (message.Target() != 0) return false;
        switch (type) {
        case kMsgAddPlayer:
            AddRemotePlayer(message, source);
            return true;
        case kMsgPlayerLeft:
            for (PlayerEntry* e = game.remotePlayers.head; e != nullptr;) {
                bool leaves = e->record.id == message.Sender() && e->record.socket == source;
                e = leaves ? game.remotePlayers.Delete(e) : e->next;
            }
            return true;
        case kMsgCountPlayers:
        case kMsgPlayerIdAt:
        case kMsgPlayerName:
        case kMsgJoin:
            Answer(message, source);
            return true;
        default:
            return false;
        }
    }

    void PassOnText(NetMessage& message) {
        int32_t target = message.Target();
        for (PlayerEntry* e = game.remotePlayers.head; e != nullptr; e = e->next) {
            if (target == kEveryPlayer) {
                if (e->record.kind != kPlayerKind || e->record.reserved != 0) continue;
                if (e->record.id == message.Sender()) continue;
                message.SetTarget(e->record.id);
                Send(e->record.socket, message);
            } else if (e->record.id == target) {
                Send(e->record.socket, message);
                return;
            }
        }
    }

    void AddRemotePlayer(const NetMessage& message, NLsocket source) {
        PlayerEntry* entry = NewPlayerEntry(kPlayerKind, "");
        if (!ReadPlayerRecord(message, entry->record)) {
            delete entry;
            return;
        }
        entry->record.socket = source;
        entry->record.id = game.nextPlayerId++;
        game.remotePlayers.Append(entry);
        NetMessage added;
        added.Start(kMsgPlayerAdded);
        added.SetTarget(entry->record.id);
        Send(source, added);
    }

    // Answers a request whose sender is an entry of the connection it came on.
    void Answer(const NetMessage& request, NLsocket source) {
        const uint8_t type = request.Type();
        PlayerEntry* requester = game.remotePlayers.head;
        while (requester != nullptr &&
               (requester->record.id != request.Sender() || requester->record.socket != source))
            requester = requester->next;
        if (requester == nullptr) return;
        // A request too short for its number is no request.
        if ((type == kMsgPlayerIdAt || type == kMsgPlayerName) && request.Length() < 4) return;
        NetMessage answer;
        answer.Start(type);
        answer.SetTarget(request.Sender());
        if (type == kMsgCountPlayers) {
            int32_t players = 0;
            for (PlayerEntry* e = game.remotePlayers.head; e != nullptr; e = e->next)
                players += e->record.kind == kPlayerKind;
            answer.SetNumber(players);
        } else if (type == kMsgPlayerIdAt) {
            int32_t skip = request.Number();
            int32_t id = 0;
            for (PlayerEntry* e = game.remotePlayers.head; e != nullptr; e = e->next) {
                if (e->record.kind != kPlayerKind) continue;
                if (skip-- <= 0) {
                    id = e->record.id;
                    break;
                }
            }
            answer.SetNumber(id);
        } else if (type == kMsgPlayerName) {
            PlayerEntry* named = game.remotePlayers.head;
            while (named != nullptr && named->record.id != request.Number()) named = named->next;
            if (named == nullptr || named->record.name[0] == 0) return;
            size_t length = std::strlen(named->record.name);
            std::memcpy(answer.Payload(), named->record.name, length);
            answer.SetLength(static_cast<uint32_t>(length));
        } else {
            answer.SetNumber(1);
        }
        Send(source, answer);
    }

    // Answers from the host, read on this machine's own connection (mutex
    // held). A kMsgPlayerAdded belongs to the oldest entry still waiting for
    // one; when its creator gave it up, the host is told that it leaves.
    void FileAnswers() {
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            const NetMessage& message = m->message;
            if (m->source != kNoSocket || message.Sender() != 0) {
                m = m->next;
                continue;
            }
            if (message.Type() == kMsgPlayerAdded) {
                PlayerEntry* e = game.localPlayers.head;
                while (e != nullptr && !e->awaitingId) e = e->next;
                if (e != nullptr) {
                    e->awaitingId = false;
                    if (e->record.id == kAnnouncedPlayerId) {
                        e->record.id = message.Target();
                    } else {
                        NetMessage goodbye;
                        goodbye.Start(kMsgPlayerLeft);
                        goodbye.SetSender(message.Target());
                        Send(game.clientSocket, goodbye);
                    }
                }
                m = game.inbox.Delete(m);
            } else if (message.Type() >= kFirstAnswerType) {
                game.replies.Append(new QueuedMessage{nullptr, nullptr, message, kNoSocket});
                m = game.inbox.Delete(m);
            } else {
                m = m->next;
            }
        }
    }

    void Send(NLsocket socket, const NetMessage& message) {
        outgoing.push_back(Outgoing{socket, message});
    }

    // Writes what the pass produced, without the mutex. A host connection
    // that takes nothing within the send budget is dropped like a broken
    // one, so that a stalled peer cannot slow every pass down.
    void SendAll() {
        for (size_t i = 0; i < outgoing.size(); ++i) {
            Outgoing& out = outgoing[i];
            if (out.socket == kNoSocket) continue;
            if (SendNetMessage(out.socket, out.message) || out.socket == game.clientSocket) continue;
            DropConnection(out.socket);
            for (size_t j = i + 1; j < outgoing.size(); ++j)
                if (outgoing[j].socket == out.socket) outgoing[j].socket = kNoSocket;
        }
        outgoing.clear();
    }

    NetGame& game;
    NLint group;
    std::vector<NLsocket> connections;  // accepted and not yet dropped
    NetMessage clientBuffer;  // reads of clientSocket and announcements
    NetMessage hostBuffer;    // reads of the host's connections
    std::vector<Outgoing> outgoing;
};
}  // namespace

void* RunNetGameWorker(void* data) {
    Worker(*static_cast<NetGame*>(data)).Run();
    return nullptr;
}
