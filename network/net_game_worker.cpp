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
// A machine that does not keep up costs only itself: the worker never waits
// for it, and drops it once too much waits for it. The host's own connection
// back to itself is the one that is never dropped; the texts for the host's
// own players wait for room on it instead, so a flood slows to the pace at
// which this worker reads that connection. Every text for those players
// comes to them on it, a text to one of them as well as a text to
// everybody, so that each machine's texts reach them in the order it sent
// them.
#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <vector>

#include "network/net_game.h"
#include "network/net_wait.h"

namespace {
constexpr long kWorkerPassSleepNs = 10000;
// As many as one pass reads.
constexpr int32_t kSpareNodes = 2 * kNetClientReadsPerPass + kNetWorkerPollSockets;

bool ConnectionGone(NLenum error) {
    return error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC;
}

// The messages that wait for a connection to take them, oldest first. Each
// takes its memory while it waits and gives it back once written, so an
// outbox holds no more than its backlog. Writing never waits: what the
// socket does not take now stays for the next pass.
class Outbox {
  public:
    explicit Outbox(size_t limit) : limit(limit) {}

    // A message that would pass the limit is lost, and the outbox has
    // overflowed.
    void Put(const NetMessage& message) {
        if (waiting.size() == limit)
            overflowed = true;
        else
            waiting.push_back(message);
    }

    size_t Backlog() const { return waiting.size(); }

    // Writes what socket takes now, at most most messages; false when the
    // connection failed or the outbox has overflowed.
    bool Flush(NLsocket socket, size_t most) {
        for (; !overflowed && !waiting.empty() && most > 0; --most) {
            NLint wrote = nlWrite(socket, waiting.front().bytes, waiting.front().WireSize());
            if (wrote == NL_INVALID) return false;
            if (wrote == 0) break;
            waiting.pop_front();
        }
        return !overflowed;
    }

  private:
    size_t limit;
    std::deque<NetMessage> waiting;
    bool overflowed = false;
};

// The host's own outbox waits for room instead of overflowing, and the
// others are written as far as their sockets take.
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

class Worker {
  public:
    explicit Worker(NetGame& game) : game(game), group(nlGroupCreate()) {}
    ~Worker() {
        arrived.Clear();
        ownWaiting.Clear();
        waiting.Clear();
        spare.Clear();
    }

    void Run() {
        while (Pass()) SleepRealNanoseconds(kWorkerPassSleepNs);
        // The other machines see the game end at once, instead of talking to
        // a host that no longer serves them until the network layer shuts
        // down; what they have not taken yet gets a last chance first.
        WriteOutboxes();
        while (!outboxes.empty()) DropConnection(outboxes.begin()->first);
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
        game.ownUnread += ownUnreadChange;
        ownUnreadChange = 0;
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
        if (!game.localPlayersChanged) return;
        game.localPlayersChanged = false;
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
                // Entries given up before it may go now.
                game.localPlayersChanged = true;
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
                // On the host it came through its own connection.
                if (ownInFlight > 0) --ownInFlight;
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
        game.localPlayersChanged = true;
        toHost = Outbox(kNetToHostMessages);
    }

    // false when the listening socket failed: then the game's sockets are
    // closed and the worker ends.
    bool AcceptConnection() {
        NLsocket accepted = nlAcceptConnection(game.listenSocket);
        if (accepted != NL_INVALID) {
            const bool mine = own == kNoSocket && IsOwnConnection(accepted);
            if (mine)
                own = accepted;
            else
                nlGroupAddSocket(group, accepted);
            outboxes.emplace(accepted, Outbox(mine ? kNoLimit : kNetBacklogMessages));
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

    // Whether accepted is the host's connection back to itself: its peer is
    // this machine's connection to the host. No other socket can take that
    // address and port while the connection holds them. Two addresses that
    // failed compare equal, so each must have been filled.
    bool IsOwnConnection(NLsocket accepted) {
        NLaddress peer, mine;
        return nlGetRemoteAddr(accepted, &peer) && peer.valid &&
               nlGetLocalAddr(game.clientSocket, &mine) && mine.valid &&
               nlAddrCompare(&peer, &mine);
    }

    // The host's own connection is read in every pass, as far as the host's
    // program has written, up to kNetClientReadsPerPass messages, unless its
    // messages wait. Of the others, a pass reads those that the poll finds
    // ready, one message each, at most kNetWorkerPollSockets; when it found
    // that many, they go to the end of the group, so that those it left out
    // come first in the next pass.
    void ReadConnections() {
        for (int reads = 0; reads < kNetClientReadsPerPass && ownWaiting.head == nullptr; ++reads)
            if (own == kNoSocket || !ReadConnection(own)) break;
        NLsocket ready[kNetWorkerPollSockets];
        NLint count = nlPollGroup(group, NL_READ_STATUS, ready, kNetWorkerPollSockets, 0);
        for (NLint i = 0; i < count; ++i) ReadConnection(ready[i]);
        if (count < kNetWorkerPollSockets) return;
        for (NLint i = 0; i < count; ++i) {
            if (outboxes.count(ready[i]) == 0) continue;  // dropped
            nlGroupDeleteSocket(group, ready[i]);
            nlGroupAddSocket(group, ready[i]);
        }
    }

    // Whether a message came.
    bool ReadConnection(NLsocket socket) {
        NetRead read = ReadNetMessage(socket, hostBuffer);
        if (read == NetRead::kMessage) {
            Queue(hostBuffer, socket);
            if (socket == own) --ownUnreadChange;
            return true;
        }
        if (read == NetRead::kFailed && ConnectionGone(nlGetError())) DropConnection(socket);
        return false;
    }

    // A connection that ended, broke, failed a write or fell too far
    // behind: closed, and every entry it announced leaves the game with the
    // message of it that waits.
    void DropConnection(NLsocket socket) {
        auto found = outboxes.find(socket);
        if (found == outboxes.end()) return;
        const bool mine = socket == own;
        if (mine) {
            own = kNoSocket;
            ownInFlight = 0;
        } else {
            backlogInAll -= found->second.Backlog();
            nlGroupDeleteSocket(group, socket);
        }
        outboxes.erase(found);
        nlClose(socket);
        for (NetList<QueuedMessage>* list : {&ownWaiting, &waiting})
            for (QueuedMessage* m = list->head; m != nullptr;)
                m = m->source == socket ? Discard(*list, m) : m->next;
        NetGameLock lock(game);
        for (PlayerEntry* e = game.remotePlayers.head; e != nullptr;)
            e = e->record.socket == socket ? game.remotePlayers.Delete(e) : e->next;
        if (mine) game.ownPlayerIds.clear();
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
    // local entry with that id. Text to -1 would go to the local entries
    // whose id is -1, but none is left by now: this pass has announced them
    // (-3) before it delivers, so the text stays for the host to pass on,
    // and no walk through every entry, players that left included, costs
    // each text to everybody its time. On the host, text to one player that
    // came on a connection stays while the host lists that player, and is
    // passed on like all text: the host's own players get it back on this
    // machine's connection to the host, as they get texts to everybody,
    // behind the copies of every text that came before it. Delivered at
    // once, it would pass those copies: a machine's text to one of them
    // would come before its text to everybody sent first.
    void Deliver(QueuedMessage* text) {
        const int32_t target = text->message.Target();
        if (target == kEveryPlayer) return;
        if (text->source != kNoSocket) {
            bool listed = false;
            ForEachReceiver(text->message, [&listed](const PlayerEntry&) { listed = true; });
            if (listed) return;
        }
        if (PlayerEntry* e = FindLocalPlayer(game, target)) {
            game.inbox.Unlink(text);
            Keep(e->record.queue, text, kNetTextQueueLimit);
        }
    }

    // The host's share of the messages of the connections (mutex held); the
    // writes wait in the outboxes until the mutex is released. A text with
    // copies for the host's own players waits while the host's connection
    // has no room for them, and so does every later one with such copies,
    // so that a text that needs many places is not passed for ever by texts
    // that need few. The host's own messages go first and keep their order.
    // Everything else is served at once.
    void ServeConnections() {
        while (ownWaiting.head != nullptr && !WaitsForRoom(ownWaiting.head->message, false)) {
            Serve(ownWaiting.head->message, own);
            Discard(ownWaiting, ownWaiting.head);
        }
        while (ownWaiting.head == nullptr && waiting.head != nullptr &&
               !WaitsForRoom(waiting.head->message, false)) {
            QueuedMessage* m = waiting.head;
            Serve(m->message, m->source);
            nlGroupAddSocket(group, m->source);  // read again
            Discard(waiting, m);
        }
        for (QueuedMessage* m = game.inbox.head; m != nullptr;) {
            QueuedMessage* next = m->next;
            if (m->source == kNoSocket || !HostActsOn(m->message)) {
                // not the host's to serve
            } else if (m->source == own) {
                if (ownWaiting.head != nullptr || WaitsForRoom(m->message, false)) {
                    game.inbox.Unlink(m);
                    ownWaiting.Append(m);
                } else {
                    Serve(m->message, own);
                    Discard(game.inbox, m);
                }
            } else if (WaitsForRoom(m->message, ownWaiting.head != nullptr || waiting.head != nullptr)) {
                game.inbox.Unlink(m);
                waiting.Append(m);
                nlGroupDeleteSocket(group, m->source);  // not read while it waits
            } else {
                Serve(m->message, m->source);
                Discard(game.inbox, m);
            }
            m = next;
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

    // The copies of message for the host's own players.
    size_t OwnCopies(const NetMessage& message) {
        size_t copies = 0;
        if (own != kNoSocket && message.Type() == kMsgText)
            ForEachReceiver(message, [&](const PlayerEntry& e) { copies += e.record.socket == own; });
        return copies;
    }

    // Whether message must wait for room on the host's own connection: it
    // has copies for the host's players, and others wait before it (behind)
    // or the connection has no room for them. An empty connection takes any
    // single message, however many players the host has.
    bool WaitsForRoom(const NetMessage& message, bool behind) {
        const size_t copies = OwnCopies(message);
        if (copies == 0) return false;
        const size_t backlog = outboxes.at(own).Backlog();
        return behind || (backlog != 0 && backlog + copies > kNetOwnOutboxMessages);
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
            if (source == own) game.ownPlayerIds.erase(message.Sender());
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

    // Beyond the bounds an announcement of another machine gets no answer,
    // as from a host that has gone: the announcing machine gives its entry
    // up. The host's own entries count against neither bound, so that no
    // other machine can keep the host's program from its players or its
    // machine entry.
    void AddRemotePlayer(const NetMessage& message, NLsocket source) {
        if (source != own) {
            int32_t ofSource = 0, ofOthers = 0;
            for (PlayerEntry* e = game.remotePlayers.head; e != nullptr; e = e->next) {
                ofSource += e->record.socket == source;
                ofOthers += e->record.socket != own;
            }
            if (ofSource >= kNetEntriesPerConnection || ofOthers >= kNetEntriesPerGame) return;
        }
        PlayerEntry* entry = NewPlayerEntry(kPlayerKind, "");
        if (!ReadPlayerRecord(message, entry->record)) {
            delete entry;
            return;
        }
        entry->record.socket = source;
        entry->record.id = game.nextPlayerId++;
        game.remotePlayers.Append(entry);
        if (source == own && entry->record.kind == kPlayerKind)
            game.ownPlayerIds.insert(entry->record.id);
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
                    if (e->record.id >= 0) game.localPlayerById.emplace(e->record.id, e);
                } else {
                    NetMessage goodbye;
                    goodbye.Start(kMsgPlayerLeft);
                    goodbye.SetSender(message.Target());
                    toHost.Put(goodbye);
                }
                if (e != nullptr) e->awaitingId = false;
                game.localPlayersChanged = true;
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
        auto found = outboxes.find(socket);
        if (found == outboxes.end()) return;
        Outbox& outbox = found->second;
        const size_t before = outbox.Backlog();
        outbox.Put(message);
        if (socket != own) backlogInAll += outbox.Backlog() - before;
    }

    // Writes what the sockets take now, without the mutex. A connection that
    // failed or fell too far behind is dropped, and while the backlogs of all
    // together are too large, so is the one furthest behind: a machine that
    // does not keep up costs only itself.
    //
    // What the host's own connection carries waits in its outbox rather
    // than in the system's socket buffers: at most kNetOwnOutboxMessages are
    // on their way at a time, so that an answer for the host's own program
    // never queues behind megabytes of texts there.
    void WriteOutboxes() {
        const size_t toHostBefore = toHost.Backlog();
        if (!toHost.Flush(game.clientSocket, kNoLimit)) {
            NetGameLock lock(game);
            CloseClientSocket();
        }
        // On the host they are read from its own connection, like what the
        // commands write.
        if (game.listenSocket != kNoSocket)
            ownUnreadChange += static_cast<int32_t>(toHostBefore - toHost.Backlog());
        std::vector<NLsocket> failed;
        for (auto& [socket, outbox] : outboxes) {
            const size_t before = outbox.Backlog();
            const bool flushed =
                outbox.Flush(socket, socket == own ? kNetOwnOutboxMessages - ownInFlight : kNoLimit);
            if (socket == own)
                ownInFlight += before - outbox.Backlog();
            else
                backlogInAll -= before - outbox.Backlog();
            if (!flushed) failed.push_back(socket);
        }
        for (NLsocket socket : failed) DropConnection(socket);
        while (backlogInAll > kNetBacklogTotalMessages) {
            auto furthest = outboxes.end();
            for (auto o = outboxes.begin(); o != outboxes.end(); ++o) {
                if (o->first == own) continue;
                if (furthest == outboxes.end() || o->second.Backlog() > furthest->second.Backlog())
                    furthest = o;
            }
            if (furthest == outboxes.end()) break;
            DropConnection(furthest->first);
        }
    }

    NetGame& game;
    NLint group;  // the host's connections but its own
    std::map<NLsocket, Outbox> outboxes;  // of every accepted connection not yet dropped
    NLsocket own = kNoSocket;  // the host's connection back to itself, once accepted
    size_t ownInFlight = 0;    // written to it and not yet read at this machine's end
    // Written on the connection to the host less read from the host's own
    // connection, since the pass last told the game (ownUnread).
    int32_t ownUnreadChange = 0;
    size_t backlogInAll = 0;   // of the connections but the own one
    Outbox toHost{kNetToHostMessages};  // this worker's messages on clientSocket
    NetMessage clientBuffer;  // reads of clientSocket and announcements
    NetMessage hostBuffer;    // reads of the host's connections
    NetList<QueuedMessage> arrived;  // what this pass read, for the inbox
    // The host's own messages that wait, in their order, from the first
    // that needed room on its connection: at most one pass's reads.
    NetList<QueuedMessage> ownWaiting;
    // Other connections' texts for the host's own players that wait for
    // room on its connection, at most one of each connection, oldest first.
    NetList<QueuedMessage> waiting;
    NetList<QueuedMessage> spare;  // nodes for later messages
};
}  // namespace

void* RunNetGameWorker(void* data) {
    Worker(*static_cast<NetGame*>(data)).Run();
    return nullptr;
}
