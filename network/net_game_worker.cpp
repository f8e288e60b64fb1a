// The worker thread of a net game: all reading and most writing, on the host
// and on every joined machine. Each pass announces new local entries, reads
// this machine's connection to the host, on the host accepts, reads and
// serves the connections of every machine, delivers text to local players
// and files answers, writes what the connections take, then sleeps a
// little. Nothing in a pass blocks or waits for a peer, and what a pass does
// is bounded, so that it never holds the mutex long, whatever peers send.
//
// Whatever a peer sends acts only on what belongs to the connection it came
// on: its own entries, its own answers. Text may name any sender, as the
// commands allow.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "network/net_game.h"
#include "network/net_wait.h"

namespace {
constexpr long kWorkerPassSleepNs = 10000;
// As many as one pass reads.
constexpr int32_t kSpareNodes = kNetClientReadsPerPass + kNetWorkerPollSockets;

bool ConnectionGone(NLenum error) {
    return error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC;
}

// The messages that wait for room on one connection, oldest first, in a ring
// that grows to the largest backlog the connection has had and then
// allocates nothing. Writing never waits: what the socket does not take now
// stays for the next pass.
class Outbox {
  public:
    // A message that finds the outbox full is lost, and the outbox has
    // overflowed.
    void Put(const NetMessage& message) {
        if (count == kNetOutboxMessages) {
            overflowed = true;
            return;
        }
        if (count == ring.size()) Grow();
        ring[(first + count++) % ring.size()] = message;
    }

    // Writes what socket takes now; false when the connection failed or the
    // outbox has overflowed.
    bool Flush(NLsocket socket) {
        while (!overflowed && count > 0) {
            NLint wrote = nlWrite(socket, ring[first].bytes, ring[first].WireSize());
            if (wrote == NL_INVALID) return false;
            if (wrote == 0) break;
            first = (first + 1) % ring.size();
            --count;
        }
        return !overflowed;
    }

  private:
    // Twice the room, up to kNetOutboxMessages; the oldest message first.
    void Grow() {
        std::vector<NetMessage> larger(std::min(std::max<size_t>(2 * ring.size(), 8), kNetOutboxMessages));
        for (size_t i = 0; i < count; ++i) larger[i] = ring[(first + i) % ring.size()];
        ring.swap(larger);
        first = 0;
    }

    std::vector<NetMessage> ring;
    size_t first = 0;
    size_t count = 0;  // waiting from first on
    bool overflowed = false;
};

class Worker {
  public:
    explicit Worker(NetGame& game) : game(game), group(nlGroupCreate()) {}
    ~Worker() {
        arrived.Clear();
        spare.Clear();
    }

    void Run() {
        while (Pass()) SleepRealNanoseconds(kWorkerPassSleepNs);
        // The other machines see the game end at once, instead of talking to
        // a host that no longer serves them until the network layer shuts
        // down; what they have not taken yet gets a last chance first.
        WriteOutboxes();
        while (!connections.empty()) DropConnection(connections.begin()->first);
        NetGameLock lock(game);
        game.stopRequested = 1;
        game.workerRunning = 0;
    }

  private:
    // One pass; false when the worker must end. It holds the mutex once,
    // neither while reading nor while writing: a worker that took it again
    // and again while a flood arrives would keep the main thread's waits
    // from it.
    bool Pass() {
        ReadClientSocket();
        if (game.listenSocket != kNoSocket) {
            if (!AcceptConnection()) return false;
            ReadConnections();
        }
        NetGameLock lock(game);
        if (game.stopRequested == 1) return false;
        AnnounceLocalEntries();
        for (QueuedMessage* m = arrived.head; m != nullptr; m = arrived.head) {
            arrived.Unlink(m);
            game.inbox.Append(m);
        }
        DeliverText();
        if (game.listenSocket != kNoSocket) ServeConnections();
        FileAnswers();
        while (game.inbox.head != nullptr) Discard(game.inbox, game.inbox.head);
        lock.Unlock();
        WriteOutboxes();
        return true;
    }

    // Announces new local entries and deletes given-up ones (mutex held).
    void AnnounceLocalEntries() {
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
                toHost.Put(clientBuffer);
                e->record.id = kAnnouncedPlayerId;
                e->awaitingId = true;
            }
            e = e->next;
        }
    }

    // A node holding a copy of message; a spare one when there is one.
    QueuedMessage* NewNode(const NetMessage& message, NLsocket source) {
        QueuedMessage* node = spare.head;
        if (node != nullptr)
            spare.Unlink(node);
        else
            node = new QueuedMessage;
        node->message = message;
        node->source = source;
        return node;
    }

    // Takes node out of list and keeps it for a later message, so that a
    // flood, whose messages push older ones out, allocates nothing. The node
    // that followed it.
    QueuedMessage* Discard(NetList<QueuedMessage>& list, QueuedMessage* node) {
        QueuedMessage* next = list.Unlink(node);
        if (spare.count < kSpareNodes)
            spare.Append(node);
        else
            delete node;
        return next;
    }

    // Appends node to a queue of at most limit messages: the oldest makes
    // room.
    void Keep(NetList<QueuedMessage>& queue, QueuedMessage* node, int32_t limit) {
        queue.Append(node);
        if (queue.count > limit) Discard(queue, queue.head);
    }

    void Queue(const NetMessage& message, NLsocket source) {
        arrived.Append(NewNode(message, source));
    }

    // What waits on the connection to the host, up to kNetClientReadsPerPass
    // messages: the rest waits for the next pass.
    void ReadClientSocket() {
        for (int reads = 0; reads < kNetClientReadsPerPass; ++reads) {
            NetRead read = ReadNetMessage(game.clientSocket, clientBuffer);
            if (read == NetRead::kMessage) {
                Queue(clientBuffer, kNoSocket);
                continue;
            }
            if (read == NetRead::kFailed && ConnectionGone(nlGetError())) {
                // The host has gone or its stream is out of step.
                NetGameLock lock(game);
                CloseClientSocket();
            }
            return;
        }
    }

    // Nothing more can come or go on the connection to the host (mutex
    // held): no entry waits for an id any longer, and what waited to be
    // written is given up.
    void CloseClientSocket() {
        if (game.clientSocket != kNoSocket) nlClose(game.clientSocket);
        game.clientSocket = kNoSocket;
        for (PlayerEntry* e = game.localPlayers.head; e != nullptr; e = e->next) e->awaitingId = false;
        toHost = Outbox();
    }

    // false when the listening socket failed: then the game's sockets are
    // closed and the worker ends.
    bool AcceptConnection() {
        NLsocket accepted = nlAcceptConnection(game.listenSocket);
        if (accepted != NL_INVALID) {
            nlGroupAddSocket(group, accepted);
            connections.emplace(accepted, Outbox());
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

    // A connection that ended, broke, failed a write or let its outbox
    // overflow: closed, and every entry it announced leaves the game.
    void DropConnection(NLsocket socket) {
        nlGroupDeleteSocket(group, socket);
        nlClose(socket);
        connections.erase(socket);
        NetGameLock lock(game);
        for (PlayerEntry* e = game.remotePlayers.head; e != nullptr;)
            e = e->record.socket == socket ? game.remotePlayers.Delete(e) : e->next;
    }

    // Text for players of this machine goes into their queues (mutex held).
    void DeliverText() {
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            QueuedMessage* next = m->next;
            if (m->message.Type() == kMsgText) Deliver(m);
            m = next;
        }
    }

    // Text to one player moves from the inbox into the queue of the first
    // local entry with that id; text to -1 is copied to every local entry
    // whose id is -1 and stays.
    void Deliver(QueuedMessage* text) {
        const int32_t target = text->message.Target();
        for (PlayerEntry* e = game.localPlayers.head; e != nullptr; e = e->next) {
            if (e->record.id != target) continue;
            if (target != kEveryPlayer) {
                game.inbox.Unlink(text);
                Keep(e->record.queue, text, kNetTextQueueLimit);
                return;
            }
            Keep(e->record.queue, NewNode(text->message, text->source), kNetTextQueueLimit);
        }
    }

    // The host's share of the messages of the connections (mutex held); the
    // writes wait in the outboxes until the mutex is released.
    void ServeConnections() {
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            if (m->source != kNoSocket && Serve(m->message, m->source))
                m = Discard(game.inbox, m);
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

    // Answers from the host (sender 0), read on this machine's own
    // connection (mutex held). A kMsgPlayerAdded belongs to the oldest entry
    // still waiting for one; when its creator gave it up, the host is told
    // that it leaves.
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
                        toHost.Put(goodbye);
                    }
                }
                m = Discard(game.inbox, m);
            } else if (AnswersMachine(message, game.ownId)) {
                // Other answers stay and go at the end of the pass, so that
                // they cannot push the one awaited out of the replies.
                QueuedMessage* next = game.inbox.Unlink(m);
                Keep(game.replies, m, kNetReplyLimit);
                m = next;
            } else {
                m = m->next;
            }
        }
    }

    // Queues message for a connection of the host (mutex held).
    void Send(NLsocket socket, const NetMessage& message) {
        auto found = connections.find(socket);
        if (found != connections.end()) found->second.Put(message);
    }

    // Writes what the sockets take now, without the mutex. A connection that
    // failed or let its outbox overflow is dropped: a peer that does not
    // keep up costs only itself.
    void WriteOutboxes() {
        if (!toHost.Flush(game.clientSocket)) {
            NetGameLock lock(game);
            CloseClientSocket();
        }
        std::vector<NLsocket> failed;
        for (auto& [socket, outbox] : connections)
            if (!outbox.Flush(socket)) failed.push_back(socket);
        for (NLsocket socket : failed) DropConnection(socket);
    }

    NetGame& game;
    NLint group;
    std::map<NLsocket, Outbox> connections;  // accepted and not yet dropped
    Outbox toHost;            // this worker's messages on clientSocket
    NetMessage clientBuffer;  // reads of clientSocket and announcements
    NetMessage hostBuffer;    // reads of the host's connections
    NetList<QueuedMessage> arrived;  // what this pass read, for the inbox
    NetList<QueuedMessage> spare;  // nodes for later messages
};
}  // namespace

void* RunNetGameWorker(void* data) {
    Worker(*static_cast<NetGame*>(data)).Run();
    return nullptr;
}
