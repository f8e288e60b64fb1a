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
//
// A flood costs only those who flood: the host serves a message only when
// every connection that keeps up has room for what it passes on; otherwise
// the message waits, and its connection is not read until it is served. A
// connection that has taken nothing for kNetStallMs holds nobody back and is
// dropped when its outbox overflows.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "network/net_game.h"
#include "network/net_wait.h"

namespace {
using Clock = std::chrono::steady_clock;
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

    size_t Room() const { return kNetOutboxMessages - count; }

    // Whether the peer took nothing for kNetStallMs while messages waited
    // for it, as the last flush found.
    bool Stalled() const { return stalled; }

    // Writes what socket takes now; false when the connection failed or the
    // outbox has overflowed.
    bool Flush(NLsocket socket) {
        bool took = count == 0;
        while (!overflowed && count > 0) {
            NLint wrote = nlWrite(socket, ring[first].bytes, ring[first].WireSize());
            if (wrote == NL_INVALID) return false;
            if (wrote == 0) break;
            first = (first + 1) % ring.size();
            --count;
            took = true;
        }
        // Judged only right after a write was tried: when this worker itself
        // was held up (its process stopped a while), its peers have not
        // stalled.
        const Clock::time_point now = Clock::now();
        if (took) lastTaken = now;
        stalled = now - lastTaken >= std::chrono::milliseconds(kNetStallMs);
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
    Clock::time_point lastTaken = Clock::now();
    bool stalled = false;
};

// An accepted connection of the host.
struct Connection {
    Outbox outbox;
    size_t demand = 0;  // while a message is weighed: its copies for this connection
};

class Worker {
  public:
    explicit Worker(NetGame& game) : game(game), group(nlGroupCreate()) {}
    ~Worker() {
        arrived.Clear();
        waiting.Clear();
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
                // The host answers announcements in order, but not those
                // beyond its bounds: an entry given up before may never get
                // its answer, and must not take this one's.
                for (PlayerEntry* other = game.localPlayers.head; other != nullptr; other = other->next)
                    other->awaitingId = false;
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
            connections.emplace(accepted, Connection());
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
    // overflow: closed, and every entry it announced leaves the game with
    // the message of it that waits.
    void DropConnection(NLsocket socket) {
        nlGroupDeleteSocket(group, socket);
        nlClose(socket);
        connections.erase(socket);
        for (QueuedMessage* m = waiting.head; m != nullptr;)
            m = m->source == socket ? Discard(waiting, m) : m->next;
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
    // writes wait in the outboxes until the mutex is released. Messages that
    // waited go first, oldest first; a message without room waits, and its
    // connection leaves the poll group until it is served.
    void ServeConnections() {
        for (QueuedMessage* m = waiting.head; m != nullptr;) {
            if (!Fits(m->message, m->source)) {
                m = m->next;
                continue;
            }
            Serve(m->message, m->source);
            nlGroupAddSocket(group, m->source);
            m = Discard(waiting, m);
        }
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            if (m->source == kNoSocket || !HostActsOn(m->message)) {
                m = m->next;
            } else if (Fits(m->message, m->source)) {
                Serve(m->message, m->source);
                m = Discard(game.inbox, m);
            } else {
                QueuedMessage* next = game.inbox.Unlink(m);
                waiting.Append(m);
                nlGroupDeleteSocket(group, m->source);
                m = next;
            }
        }
    }

    // Whether the host acts on message from a connection; others stay in
    // the inbox.
    static bool HostActsOn(const NetMessage& message) {
        const uint8_t type = message.Type();
        if (type == kMsgText) return true;
        return message.Target() == 0 && (type == kMsgAddPlayer || type == kMsgPlayerLeft ||
                                         (type >= kMsgCountPlayers && type <= kMsgJoin));
    }

    // Whether every connection that keeps up has room for the copies that
    // serving message from source writes to it.
    bool Fits(const NetMessage& message, NLsocket source) {
        bool fits = true;
        auto copy = [&](NLsocket socket) {
            auto found = connections.find(socket);
            if (found == connections.end()) return;
            Connection& c = found->second;
            if (c.demand++ == 0) weighed.push_back(&c);
            if (!c.outbox.Stalled() && c.outbox.Room() < c.demand) fits = false;
        };
        if (message.Type() == kMsgText)
            ForEachReceiver(message, [&](const PlayerEntry& e) { copy(e.record.socket); });
        else if (message.Type() != kMsgPlayerLeft)
            copy(source);  // an answer, at most
        for (Connection* c : weighed) c->demand = 0;
        weighed.clear();
        return fits;
    }

    void Serve(NetMessage& message, NLsocket source) {
        switch (message.Type()) {
        case kMsgText:
            PassOnText(message);
            break;
        case kMsgAddPlayer:
            AddRemotePlayer(message, source);
            break;
        case kMsgPlayerLeft:
            for (PlayerEntry* e = game.remotePlayers.head; e != nullptr;) {
                bool leaves = e->record.id == message.Sender() && e->record.socket == source;
                e = leaves ? game.remotePlayers.Delete(e) : e->next;
            }
            break;
        default:
            Answer(message, source);
        }
    }

    // Calls receive(entry) for every remote entry that text goes to: for
    // text to everybody every player but its sender, else the first entry
    // with its target. The fields are read first, so receive may change
    // the message's target.
    template <typename Receive>
    void ForEachReceiver(const NetMessage& text, Receive receive) {
        const int32_t target = text.Target();
        const int32_t sender = text.Sender();
        for (PlayerEntry* e = game.remotePlayers.head; e != nullptr; e = e->next) {
            if (target == kEveryPlayer) {
                if (e->record.kind == kPlayerKind && e->record.reserved == 0 && e->record.id != sender)
                    receive(*e);
            } else if (e->record.id == target) {
                receive(*e);
                return;
            }
        }
    }

    // Each copy carries its receiver's id as target.
    void PassOnText(NetMessage& text) {
        ForEachReceiver(text, [&](const PlayerEntry& e) {
            text.SetTarget(e.record.id);
            Send(e.record.socket, text);
        });
    }

    // Beyond the bounds an announcement gets no answer, as from a host that
    // has gone: the announcing machine gives its entry up.
    void AddRemotePlayer(const NetMessage& message, NLsocket source) {
        int32_t ofSource = 0;
        for (PlayerEntry* e = game.remotePlayers.head; e != nullptr; e = e->next)
            ofSource += e->record.socket == source;
        if (ofSource >= kNetEntriesPerConnection || game.remotePlayers.count >= kNetEntriesPerGame) return;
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
    // connection (mutex held). A kMsgPlayerAdded belongs to the entry that
    // waits for one; when its creator gave it up, or none waits, the host
    // is told that the id leaves.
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
                if (e != nullptr && e->record.id == kAnnouncedPlayerId) {
                    e->record.id = message.Target();
                } else {
                    NetMessage goodbye;
                    goodbye.Start(kMsgPlayerLeft);
                    goodbye.SetSender(message.Target());
                    toHost.Put(goodbye);
                }
                if (e != nullptr) e->awaitingId = false;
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
        if (found != connections.end()) found->second.outbox.Put(message);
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
        for (auto& [socket, connection] : connections)
            if (!connection.outbox.Flush(socket)) failed.push_back(socket);
        for (NLsocket socket : failed) DropConnection(socket);
    }

    NetGame& game;
    NLint group;
    std::map<NLsocket, Connection> connections;  // accepted and not yet dropped
    Outbox toHost;            // this worker's messages on clientSocket
    NetMessage clientBuffer;  // reads of clientSocket and announcements
    NetMessage hostBuffer;    // reads of the host's connections
    NetList<QueuedMessage> arrived;  // what this pass read, for the inbox
    // Messages of connections that wait for room, at most one of each
    // connection, oldest first.
    NetList<QueuedMessage> waiting;
    std::vector<Connection*> weighed;  // whose demand Fits counts
    NetList<QueuedMessage> spare;  // nodes for later messages
};
}  // namespace

void* RunNetGameWorker(void* data) {
    Worker(*static_cast<NetGame*>(data)).Run();
    return nullptr;
}
