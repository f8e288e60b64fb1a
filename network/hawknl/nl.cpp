// Sockets and groups. Every system socket is non-blocking; a blocking
// NLsocket waits in poll() instead, so that closing it from another thread
// (nlClose shuts the system socket down) always wakes a waiting call.
//
// A socket record lives as long as any call still uses it: nlClose takes it
// out of the table at once, but the system socket is closed only when the
// last call using it has returned, so its descriptor is never reused under a
// call that is still running.
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "network/hawknl/nl_frame.h"
#include "network/hawknl/nl_internal.h"

namespace {
thread_local NLenum lastError = NL_NO_ERROR;

// How far a socket got towards its peer.
enum class Link : uint8_t {
    kNone,        // nlConnect may try
    kConnecting,  // inside nlConnect, or left by one that gave up waiting
                  // while the system goes on trying
    kConnected,   // connected by nlConnect, or accepted
};

struct Socket {
    Socket(int fd, NLenum type, bool blocking, const NLaddress& remote, Link link)
        : fd(fd), type(type), blocking(blocking), link(link), remote(remote) {}
    ~Socket() { ::close(fd); }

    const int fd;
    const NLenum type;
    const bool blocking;
    std::atomic<bool> listening{false};
    // nlConnect gives a socket that has its peer, or may still get it, no
    // other.
    std::atomic<Link> link;
    // What nlGetRemoteAddr answers (Library::mutex held): kept, not asked of
    // the system, so that it outlives the connection.
    NLaddress remote;

    // Reading side.
    std::mutex readMutex;
    FrameReader frames;          // NL_RELIABLE_PACKETS only
    bool ended = false;          // the peer closed the stream
    NLenum readFailure = NL_NO_ERROR;

    // Writing side: bytes of a packet that the system did not take at once.
    std::mutex writeMutex;
    std::vector<uint8_t> pending;
};
using SocketPtr = std::shared_ptr<Socket>;

struct Library {
    std::mutex mutex;
    bool initialised = false;
    bool networkSelected = false;
    bool blocking = false;
    bool reuseAddress = false;
    NLint nextId = 0;  // socket and group ids; never given twice
    std::map<NLsocket, SocketPtr> sockets;
    std::map<NLint, std::vector<NLsocket>> groups;
    std::vector<NLaddress> localAddresses;
};

// Never destroyed: a detached thread may still call in while the process exits.
Library& Lib() {
    static Library* library = new Library;
    return *library;
}

NLint Fail(NLenum error) {
    lastError = error;
    return NL_INVALID;
}

NLenum ErrorOfSystem(int error) {
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ETIMEDOUT:
        return NL_SOCK_DISCONNECT;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return NL_OUT_OF_MEMORY;
    default:
        return NL_SYSTEM_ERROR;
    }
}

SocketPtr FindSocket(NLsocket id) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(NL_NO_NETWORK), nullptr;
    auto found = lib.sockets.find(id);
    if (found == lib.sockets.end()) return Fail(NL_INVALID_SOCKET), nullptr;
    return found->second;
}

// Enters a new system socket into the table, with what nlGetRemoteAddr
// answers for it; closes it when the library was shut down meanwhile.
NLsocket AddSocket(int fd, NLenum type, const sockaddr_in& remote, Link link) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) {
        ::close(fd);
        return Fail(NL_NO_NETWORK);
    }
    NLaddress address;
    AddressFromSystem(remote, &address);
    NLsocket id = lib.nextId++;
    lib.sockets[id] = std::make_shared<Socket>(fd, type, lib.blocking, address, link);
    return id;
}

// Waits until fd shows one of events or timeoutMs passes (negative: no
// limit). false on time-out.
bool WaitFor(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::max<Clock::rep>(0, left.count()));
        }
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, wait);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // the call that follows reports it
    }
}

// Sends what the system takes of the pending bytes (writeMutex held).
// false when the connection failed.
bool Flush(Socket& s) {
    while (!s.pending.empty()) {
        ssize_t sent = ::send(s.fd, s.pending.data(), s.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            s.pending.erase(s.pending.begin(), s.pending.begin() + sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            lastError = ErrorOfSystem(errno);
            return false;
        }
    }
    return true;
}

// Reads and polls move a waiting packet on too, unless a writer is busy.
void FlushIfIdle(Socket& s) {
    std::unique_lock<std::mutex> lock(s.writeMutex, std::try_to_lock);
    if (lock.owns_lock()) Flush(s);
}

// Moves what the system holds into the frame reader (readMutex held).
// 1 bytes came, 0 the stream ended or failed (recorded), -1 nothing yet.
int Pull(Socket& s) {
    for (;;) {
        int room = 0;
        uint8_t* into = s.frames.Room(&room);
        ssize_t got = ::recv(s.fd, into, static_cast<size_t>(room), MSG_DONTWAIT);
        if (got > 0) {
            s.frames.Commit(static_cast<int>(got));
            return 1;
        }
        if (got == 0) {
            s.ended = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        s.readFailure = ErrorOfSystem(errno);
        return 0;
    }
}

// Whether a packet read would give something other than "nothing yet";
// pulls what the system holds first (readMutex held).
bool PacketReady(Socket& s) {
    const uint8_t* payload;
    int length;
    if (s.frames.Peek(&payload, &length) != FrameReader::Found::kNothingYet) return true;
    if (s.ended || s.readFailure != NL_NO_ERROR) return true;
    while (Pull(s) > 0)
        if (s.frames.Peek(&payload, &length) != FrameReader::Found::kNothingYet) return true;
    return s.ended || s.readFailure != NL_NO_ERROR;
}

NLint ReadPacket(Socket& s, void* buffer, NLint nbytes) {
    for (;;) {
        const uint8_t* payload;
        int length;
        switch (s.frames.Peek(&payload, &length)) {
        case FrameReader::Found::kPacket:
            if (length > nbytes) {
                s.frames.Drop();
                return Fail(NL_BUFFER_SIZE);
            }
            std::memcpy(buffer, payload, static_cast<size_t>(length));
            s.frames.Drop();
            return length;
        case FrameReader::Found::kBadHeader:
            return Fail(NL_PACKET_SYNC);
        case FrameReader::Found::kNothingYet:
            break;
        }
        if (s.readFailure != NL_NO_ERROR) return Fail(s.readFailure);
        if (s.ended) return Fail(s.frames.Empty() ? NL_MESSAGE_END : NL_SOCK_DISCONNECT);
        if (Pull(s) < 0) {
            if (!s.blocking) return 0;
            WaitFor(s.fd, POLLIN, -1);
        }
    }
}

NLint ReadStream(Socket& s, void* buffer, NLint nbytes) {
    if (s.readFailure != NL_NO_ERROR) return Fail(s.readFailure);
    if (s.ended) return Fail(NL_MESSAGE_END);
    if (nbytes == 0) return 0;
    for (;;) {
        ssize_t got = ::recv(s.fd, buffer, static_cast<size_t>(nbytes), MSG_DONTWAIT);
        if (got > 0) return static_cast<NLint>(got);
        if (got == 0) {
            s.ended = true;
            return Fail(NL_MESSAGE_END);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            s.readFailure = ErrorOfSystem(errno);
            return Fail(s.readFailure);
        }
        if (!s.blocking) return 0;
        WaitFor(s.fd, POLLIN, -1);
    }
}

// Sends the pieces with one system call; what the system does not take
// joins the pending bytes. The number of bytes sent, or -1 (error recorded).
ssize_t SendPieces(Socket& s, iovec* pieces, int count) {
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    for (;;) {
        ssize_t sent = ::sendmsg(s.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        lastError = ErrorOfSystem(errno);
        return -1;
    }
}

// Steps over the first sent bytes of the pieces.
void Advance(iovec*& pieces, int& count, size_t sent) {
    while (count > 0 && sent >= pieces->iov_len) {
        sent -= pieces->iov_len;
        ++pieces;
        --count;
    }
    if (count > 0) {
        pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + sent;
        pieces->iov_len -= sent;
    }
}

// Blocking sockets wait until every pending byte is out (writeMutex held).
bool FlushAll(Socket& s) {
    while (!s.pending.empty()) {
        if (!Flush(s)) return false;
        if (!s.pending.empty()) WaitFor(s.fd, POLLOUT, -1);
    }
    return true;
}

NLint WriteSocket(Socket& s, const void* buffer, NLint nbytes) {
    std::lock_guard<std::mutex> lock(s.writeMutex);
    if (!(s.blocking ? FlushAll(s) : Flush(s))) return NL_INVALID;
    if (!s.pending.empty()) return 0;  // the peer has not taken the last packet yet
    if (nbytes == 0) return 0;
    uint8_t header[kFrameHeaderBytes];
    iovec all[2];
    iovec* pieces = all;
    int count = 0;
    if (s.type == NL_RELIABLE_PACKETS) {
        WriteFrameHeader(header, nbytes);
        all[count++] = {header, sizeof header};
    }
    all[count++] = {const_cast<void*>(buffer), static_cast<size_t>(nbytes)};
    for (;;) {
        ssize_t sent = SendPieces(s, pieces, count);
        if (sent < 0) return NL_INVALID;
        Advance(pieces, count, static_cast<size_t>(sent));
        if (count == 0) return nbytes;
        if (!s.blocking) {
            if (s.type == NL_RELIABLE) return static_cast<NLint>(sent);
            if (sent == 0) return 0;
            // Once part of a packet is out, the rest must follow before
            // anything else.
            for (int i = 0; i < count; ++i) {
                const uint8_t* base = static_cast<const uint8_t*>(pieces[i].iov_base);
                s.pending.insert(s.pending.end(), base, base + pieces[i].iov_len);
            }
            return nbytes;
        }
        WaitFor(s.fd, POLLOUT, -1);
    }
}

void CloseSocket(Socket& s) {
    FlushIfIdle(s);
    // Closing with unread bytes would reset the connection, and a reset may
    // cost the peer the last packets written to it (a goodbye, say): what
    // already arrived is read away first.
    char sink[4096];
    for (int i = 0; i < 64 && ::recv(s.fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::shutdown(s.fd, SHUT_RDWR);
}

void SetNoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The address fd is bound to; 0.0.0.0 port 0 while it is bound to none.
sockaddr_in BoundAddress(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    address.sin_family = AF_INET;
    return address;
}

// What nlGetRemoteAddr answers for s from now on.
void SetRemote(Socket& s, const sockaddr_in& address) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    AddressFromSystem(address, &s.remote);
}
}  // namespace

NLboolean SetNlError(NLenum error) {
    lastError = error;
    return NL_FALSE;
}

NLenum nlGetError() {
    return lastError;
}

bool NlInitialised() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.initialised;
}

NLboolean nlInit() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) {
        lib.initialised = true;
        lib.networkSelected = false;
        lib.blocking = false;
    }
    return NL_TRUE;
}

void nlShutdown() {
    Library& lib = Lib();
    std::map<NLsocket, SocketPtr> closing;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        closing.swap(lib.sockets);
        lib.groups.clear();
        lib.initialised = false;
        lib.networkSelected = false;
        lib.blocking = false;
    }
    for (auto& entry : closing) CloseSocket(*entry.second);
}

NLboolean nlSelectNetwork(NLenum network) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return SetNlError(NL_NO_NETWORK);
    if (network != NL_IP) return SetNlError(NL_INVALID_ENUM);
    lib.networkSelected = true;
    return NL_TRUE;
}

NLboolean nlEnable(NLenum name) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (name == NL_BLOCKING_IO) {
        lib.blocking = true;
        return NL_TRUE;
    }
    if (name == NL_SOCKET_STATS) return NL_TRUE;
    return SetNlError(NL_INVALID_ENUM);
}

NLboolean nlHint(NLenum name, NLint arg) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.networkSelected) return SetNlError(NL_NO_NETWORK);
    if (name != NL_REUSE_ADDRESS) return SetNlError(NL_INVALID_ENUM);
    lib.reuseAddress = arg != 0;
    return NL_TRUE;
}

NLsocket nlOpen(NLushort port, NLenum type) {
    if (type != NL_RELIABLE && type != NL_RELIABLE_PACKETS) return Fail(NL_INVALID_ENUM);
    bool reuse;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised) return Fail(NL_NO_NETWORK);
        reuse = lib.reuseAddress;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(ErrorOfSystem(errno));
    int on = 1;
    // Without it no other socket can take this one's address and port.
    if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Port 0 is bound when the socket connects or listens.
    if (port != 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(fd);
        return Fail(ErrorOfSystem(error));
    }
    return AddSocket(fd, type, address, Link::kNone);
}

NLboolean nlListen(NLsocket socket) {
    SocketPtr s = FindSocket(socket);
    if (!s) return NL_FALSE;
    if (::listen(s->fd, SOMAXCONN) != 0) return SetNlError(ErrorOfSystem(errno));
    s->listening = true;
    SetRemote(*s, BoundAddress(s->fd));
    return NL_TRUE;
}

NLsocket nlAcceptConnection(NLsocket socket) {
    SocketPtr s = FindSocket(socket);
    if (!s) return NL_INVALID;
    if (!s->listening) return Fail(NL_NOT_LISTEN);
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        int fd = ::accept4(s->fd, reinterpret_cast<sockaddr*>(&peer), &size,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            SetNoDelay(fd);
            return AddSocket(fd, s->type, peer, Link::kConnected);
        }
        switch (errno) {
        case EINTR:
            continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case ECONNABORTED:
        case EPROTO:
            // A connection that was given up before it was taken counts as
            // nobody waiting.
            if (!s->blocking) return Fail(NL_NO_PENDING);
            WaitFor(s->fd, POLLIN, -1);
            continue;
        case EINVAL:
            return Fail(NL_NOT_LISTEN);  // shut down meanwhile
        default:
            return Fail(ErrorOfSystem(errno));
        }
    }
}

NLboolean nlConnect(NLsocket socket, const NLaddress* address) {
    if (address == nullptr) return SetNlError(NL_NULL_POINTER);
    SocketPtr s = FindSocket(socket);
    if (!s) return NL_FALSE;
    Link was = Link::kNone;
    if (!s->link.compare_exchange_strong(was, Link::kConnecting))
        return SetNlError(was == Link::kConnected ? NL_CONNECTED : NL_CON_PENDING);
    sockaddr_in target = AddressToSystem(*address);
    SetRemote(*s, target);
    // Bound here rather than by the system's connect, which would let
    // connections to other addresses share the port: nobody else may take
    // the address of the host's connection back to itself. The system lets
    // go of that port when a connection fails (getsockname still names it),
    // so every try binds; a socket that still has a port, opened on it or
    // kept by a try that failed before the system let go, answers EINVAL.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    int error = 0;
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 && errno != EINVAL)
        error = errno;
    if (error == 0 && ::connect(s->fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        error = errno;
    if (error == EINPROGRESS || error == EINTR) {
        // The system goes on trying after a time-out; the socket stays taken.
        if (!WaitFor(s->fd, POLLOUT, kNlConnectTimeoutMs)) return SetNlError(NL_TIMED_OUT);
        socklen_t size = sizeof error;
        if (::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    if (error == 0) {
        SetNoDelay(s->fd);
        s->link = Link::kConnected;
        return NL_TRUE;
    }
    // A connection that failed after connect() returned leaves the system
    // socket half-way, answering the next connect() ECONNABORTED: it is
    // dissolved, so that the next try connects. Not a listener's, which
    // this would stop listening.
    if (!s->listening) {
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        ::connect(s->fd, &none, sizeof none);
    }
    s->link = Link::kNone;
    switch (error) {
    case ECONNREFUSED:
        return SetNlError(NL_CON_REFUSED);
    case ETIMEDOUT:
        return SetNlError(NL_TIMED_OUT);
    default:
        return SetNlError(ErrorOfSystem(error));
    }
}

NLboolean nlClose(NLsocket socket) {
    Library& lib = Lib();
    SocketPtr s;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialised) return SetNlError(NL_NO_NETWORK);
        auto found = lib.sockets.find(socket);
        if (found == lib.sockets.end()) return SetNlError(NL_INVALID_SOCKET);
        s = found->second;
        lib.sockets.erase(found);
        for (auto& group : lib.groups) {
            std::vector<NLsocket>& members = group.second;
            members.erase(std::remove(members.begin(), members.end(), socket), members.end());
        }
    }
    CloseSocket(*s);
    return NL_TRUE;
}

NLint nlRead(NLsocket socket, void* buffer, NLint nbytes) {
    if (buffer == nullptr) return Fail(NL_NULL_POINTER);
    if (nbytes < 0) return Fail(NL_BUFFER_SIZE);
    SocketPtr s = FindSocket(socket);
    if (!s) return NL_INVALID;
    if (s->listening) return Fail(NL_WRONG_TYPE);
    FlushIfIdle(*s);
    std::lock_guard<std::mutex> lock(s->readMutex);
    return s->type == NL_RELIABLE_PACKETS ? ReadPacket(*s, buffer, nbytes)
                                          : ReadStream(*s, buffer, nbytes);
}

NLint nlWrite(NLsocket socket, const void* buffer, NLint nbytes) {
    if (buffer == nullptr) return Fail(NL_NULL_POINTER);
    if (nbytes < 0) return Fail(NL_BUFFER_SIZE);
    SocketPtr s = FindSocket(socket);
    if (!s) return NL_INVALID;
    if (s->listening) return Fail(NL_WRONG_TYPE);
    if (s->type == NL_RELIABLE_PACKETS && nbytes > NL_MAX_PACKET_LENGTH) return Fail(NL_PACKET_SIZE);
    return WriteSocket(*s, buffer, nbytes);
}

NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address) {
    if (address == nullptr) return SetNlError(NL_NULL_POINTER);
    SocketPtr s = FindSocket(socket);
    if (!s) return NL_FALSE;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return SetNlError(ErrorOfSystem(errno));
    if (local.sin_addr.s_addr == htonl(INADDR_ANY)) {
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const sockaddr_in& candidate : LocalAddresses()) {
            if ((ntohl(candidate.sin_addr.s_addr) >> 24) != 127) {
                local.sin_addr = candidate.sin_addr;
                break;
            }
        }
    }
    AddressFromSystem(local, address);
    return NL_TRUE;
}

NLboolean nlGetRemoteAddr(NLsocket socket, NLaddress* address) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return SetNlError(NL_NO_NETWORK);
    if (address == nullptr) return SetNlError(NL_NULL_POINTER);
    auto found = lib.sockets.find(socket);
    if (found == lib.sockets.end()) {
        std::memset(address, 0, sizeof(*address));
        return SetNlError(NL_INVALID_SOCKET);
    }
    *address = found->second->remote;
    return NL_TRUE;
}

NLaddress* nlGetAllLocalAddr(NLint* count) {
    if (count == nullptr) return SetNlError(NL_NULL_POINTER), nullptr;
    *count = 0;
    std::vector<sockaddr_in> found = LocalAddresses();
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return SetNlError(NL_NO_NETWORK), nullptr;
    lib.localAddresses.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) AddressFromSystem(found[i], &lib.localAddresses[i]);
    *count = static_cast<NLint>(found.size());
    return lib.localAddresses.data();
}

NLint nlGroupCreate() {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialised) return Fail(NL_NO_NETWORK);
    NLint id = lib.nextId++;
    lib.groups[id];
    return id;
}

NLboolean nlGroupAddSocket(NLint group, NLsocket socket) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto found = lib.groups.find(group);
    if (found == lib.groups.end()) return SetNlError(NL_INVALID_GROUP);
    if (lib.sockets.count(socket) == 0) return SetNlError(NL_INVALID_SOCKET);
    std::vector<NLsocket>& members = found->second;
    if (std::find(members.begin(), members.end(), socket) == members.end()) members.push_back(socket);
    return NL_TRUE;
}

NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto found = lib.groups.find(group);
    if (found == lib.groups.end()) return SetNlError(NL_INVALID_GROUP);
    std::vector<NLsocket>& members = found->second;
    auto member = std::find(members.begin(), members.end(), socket);
    if (member == members.end()) return SetNlError(NL_INVALID_SOCKET);
    members.erase(member);
    return NL_TRUE;
}

NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout) {
    if (name != NL_READ_STATUS) return Fail(NL_INVALID_ENUM);
    if (sockets == nullptr) return Fail(NL_NULL_POINTER);
    std::vector<std::pair<NLsocket, SocketPtr>> members;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        auto found = lib.groups.find(group);
        if (found == lib.groups.end()) return Fail(NL_INVALID_GROUP);
        for (NLsocket id : found->second) members.emplace_back(id, lib.sockets.at(id));
    }
    if (members.empty()) return 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    std::vector<pollfd> waits(members.size());
    for (;;) {
        for (size_t i = 0; i < members.size(); ++i) waits[i] = {members[i].second->fd, POLLIN, 0};
        if (::poll(waits.data(), waits.size(), 0) < 0 && errno != EINTR)
            return Fail(ErrorOfSystem(errno));
        NLint count = 0;
        for (size_t i = 0; i < members.size() && count < number; ++i) {
            Socket& s = *members[i].second;
            FlushIfIdle(s);
            bool ready = (waits[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            if (s.type == NL_RELIABLE_PACKETS && !s.listening) {
                // A reader that is busy in another thread is not polled.
                std::unique_lock<std::mutex> lock(s.readMutex, std::try_to_lock);
                ready = lock.owns_lock() && PacketReady(s);
            }
            if (ready) sockets[count++] = members[i].first;
        }
        if (count > 0 || timeout == 0) return count;
        int wait = -1;
        if (timeout > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return 0;
            wait = static_cast<int>(left.count());
        }
        if (::poll(waits.data(), waits.size(), wait) == 0) return 0;
    }
}
