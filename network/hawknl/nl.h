// A small TCP networking library with the names, constants and behaviour of
// HawkNL 1.7, written on POSIX sockets and std::thread. It holds the part of
// HawkNL that the engine's network games and HTTP download call, and speaks
// HawkNL's wire format, so a peer built on the real library understands us.
//
// Sockets:
// - NL_RELIABLE is a plain TCP stream. NL_RELIABLE_PACKETS frames every packet
//   on the stream with a 4-byte header, 'N' 'L' and the payload length as an
//   unsigned 16-bit big-endian number; a payload holds at most
//   NL_MAX_PACKET_LENGTH bytes. A packet is written with one send of header
//   and payload, with Nagle's algorithm off.
// - A packet read gives one whole packet or nothing yet (0). A bad header is
//   NL_PACKET_SYNC and spoils the stream for good; a packet longer than the
//   reader's buffer is NL_BUFFER_SIZE and is discarded. The end of the stream
//   is NL_MESSAGE_END, a broken connection NL_SOCK_DISCONNECT.
// - A packet write is all or nothing: the whole packet (its length is
//   returned) or, on a non-blocking socket whose peer does not keep up,
//   nothing (0). Bytes of a packet that the system took only in part wait
//   inside the socket and go out before the next packet, at the next read,
//   write or poll of the socket.
// - Blocking mode is the setting of nlEnable(NL_BLOCKING_IO) at the time a
//   socket is opened or accepted; nlInit starts non-blocking. Blocking reads
//   wait for data, blocking writes for room. nlConnect always waits, at most
//   kNlConnectTimeoutMs.
// - A socket opened on port 0 has no address until it connects or listens;
//   then it gets a free port.
// - Socket and group ids are never reused within a process, so a stale id
//   never reaches a new connection: it gives NL_INVALID_SOCKET.
// - Writing to a peer that has gone is an error of that socket, never a
//   signal to the process.
//
// Errors: every call that fails stores its error for nlGetError, which is per
// thread. Only IPv4 (NL_IP) exists.
#pragma once

#include <cstdint>

typedef int8_t NLbyte;
typedef uint8_t NLubyte;
typedef int16_t NLshort;
typedef uint16_t NLushort;
typedef int32_t NLint;
typedef uint32_t NLuint;
typedef uint8_t NLboolean;
typedef int32_t NLenum;
typedef char NLchar;
typedef NLint NLsocket;
typedef NLint NLthreadID;
typedef void* (*NLThreadFunc)(void* data);

// An IPv4 address and port; valid is NL_FALSE for an address that a lookup
// could not fill (255.255.255.255, which nothing reaches). The bytes are the
// library's own.
typedef struct {
    NLubyte addr[16];
    NLboolean valid;
} NLaddress;

struct NLmutexRecord;
typedef NLmutexRecord* NLmutex;

constexpr NLboolean NL_FALSE = 0;
constexpr NLboolean NL_TRUE = 1;
constexpr NLint NL_INVALID = -1;

// Networks and socket types.
constexpr NLenum NL_IP = 0x0003;
constexpr NLenum NL_RELIABLE = 0x0010;
constexpr NLenum NL_RELIABLE_PACKETS = 0x0011;

// nlEnable settings, poll kinds and nlHint hints. HawkNL 1.7's other hints,
// NL_LISTEN_BACKLOG (0x0060), NL_MULTICAST_TTL (0x0061) and NL_TCP_NO_DELAY
// (0x0063), are not implemented: nlHint answers them NL_INVALID_ENUM, since
// nothing of ours asks for them.
constexpr NLenum NL_BLOCKING_IO = 0x0040;
constexpr NLenum NL_SOCKET_STATS = 0x0041;
constexpr NLenum NL_READ_STATUS = 0x0050;
constexpr NLenum NL_REUSE_ADDRESS = 0x0062;

constexpr NLint NL_MAX_PACKET_LENGTH = 16384;
// Room for the longest text of nlAddrToString, "255.255.255.255:65535".
constexpr NLint NL_MAX_ADDRESS_TEXT = 22;
constexpr NLint kNlConnectTimeoutMs = 5000;

// Errors.
constexpr NLenum NL_NO_ERROR = 0x0000;
constexpr NLenum NL_NO_NETWORK = 0x0100;       // not initialised, or no network selected
constexpr NLenum NL_OUT_OF_MEMORY = 0x0101;    // the system is out of sockets or memory
constexpr NLenum NL_INVALID_ENUM = 0x0102;     // an unknown network, type or setting
constexpr NLenum NL_INVALID_SOCKET = 0x0103;   // no open socket has this id
constexpr NLenum NL_SYSTEM_ERROR = 0x0106;     // the system refused otherwise
constexpr NLenum NL_SOCK_DISCONNECT = 0x0107;  // the connection broke
constexpr NLenum NL_NOT_LISTEN = 0x0108;       // accept on a socket that does not listen
constexpr NLenum NL_CON_REFUSED = 0x0109;      // nobody listens at the address
constexpr NLenum NL_NO_PENDING = 0x010A;       // nobody waits to be accepted
constexpr NLenum NL_BAD_ADDR = 0x010B;         // a port text outside 0..65535
constexpr NLenum NL_MESSAGE_END = 0x010C;      // the peer closed the stream
constexpr NLenum NL_NULL_POINTER = 0x010D;
constexpr NLenum NL_INVALID_GROUP = 0x010E;
constexpr NLenum NL_BUFFER_SIZE = 0x0111;      // a packet longer than the read buffer
constexpr NLenum NL_PACKET_SIZE = 0x0112;      // a write above NL_MAX_PACKET_LENGTH
constexpr NLenum NL_WRONG_TYPE = 0x0113;       // a socket of the wrong type for the call
constexpr NLenum NL_CON_PENDING = 0x0114;      // nlConnect while a connection is under way
constexpr NLenum NL_PACKET_SYNC = 0x0116;      // a packet header that is not 'N' 'L'
constexpr NLenum NL_TIMED_OUT = 0x0118;        // nlConnect found no answer in time
constexpr NLenum NL_STRING_OVER_RUN = 0x011A;  // a text longer than the library reads
constexpr NLenum NL_CONNECTED = 0x011B;        // nlConnect on a socket that is connected

// Starts the library (again after nlShutdown); non-blocking mode, and the
// hints as they were. NL_TRUE.
NLboolean nlInit();
// Closes every socket and group; the library can be started again. Hints
// are kept.
void nlShutdown();
// Only NL_IP exists. Needs nlInit (NL_NO_NETWORK); nlShutdown forgets the
// selection.
NLboolean nlSelectNetwork(NLenum network);
// NL_BLOCKING_IO (until nlShutdown) and NL_SOCKET_STATS (accepted, nothing
// is counted).
NLboolean nlEnable(NLenum name);
// NL_REUSE_ADDRESS with arg not 0 (until hinted with 0, also across
// nlShutdown and nlInit): sockets opened meanwhile may take a port that
// connections of an earlier socket still hold while they linger after their
// close, and may share their own address and port with another socket that
// asks for the same. Without it nobody else can take a socket's address and
// port while it holds them. Without nlInit and then nlSelectNetwork
// NL_NO_NETWORK, and nothing changes.
NLboolean nlHint(NLenum name, NLint arg);
NLenum nlGetError();

// A TCP socket of type NL_RELIABLE or NL_RELIABLE_PACKETS bound to port on
// every local address, as nlHint said; with port 0 not bound yet.
// NL_INVALID on failure.
NLsocket nlOpen(NLushort port, NLenum type);
NLboolean nlListen(NLsocket socket);
// A waiting connection as a new socket of the listener's type;
// NL_INVALID with NL_NO_PENDING when nobody waits (non-blocking).
NLsocket nlAcceptConnection(NLsocket socket);
// Connects to the address's bytes; valid is not looked at. A socket opened
// on port 0 is bound here, to every local address and a port that the
// system then gives to no connection that gets its port at connect, to any
// address; the system's own choice at connect could share the port with
// connections to other addresses, and the host tells its connection back to
// itself by its address and port. A program that binds the port explicitly
// to another local address still gets it, but that address is not this
// socket's.
// A socket that is connected or was accepted answers NL_CONNECTED and keeps
// its peer: the connection still talks to that peer, so naming the new
// address in nlGetRemoteAddr, as HawkNL 1.7 does, would mislead. One whose
// nlConnect runs in another thread or gave up waiting answers
// NL_CON_PENDING, since the system may still connect it. One that was
// refused, or failed otherwise, may try again.
NLboolean nlConnect(NLsocket socket, const NLaddress* address);
NLboolean nlClose(NLsocket socket);
// Bytes or one packet read (0: nothing yet), NL_INVALID on error.
NLint nlRead(NLsocket socket, void* buffer, NLint nbytes);
// Bytes or the packet's length written (0: nothing written), NL_INVALID on error.
NLint nlWrite(NLsocket socket, const void* buffer, NLint nbytes);

// The socket's local address; for a socket bound to every local address, or
// not bound yet (port 0), the machine's first address (the first that is not
// a loopback one, if any).
NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address);
// The peer as the library keeps it, also after the connection broke: an
// accepted socket's peer; the address that nlConnect last went to, whether
// the connection came about or not; for any other socket, the address it is
// bound to (0.0.0.0 and its port; port 0 while it is not bound yet). For an
// id that names no open socket, address is cleared (valid NL_FALSE). Without
// nlInit NL_NO_NETWORK, before anything else is looked at.
NLboolean nlGetRemoteAddr(NLsocket socket, NLaddress* address);
// The machine's IPv4 addresses of interfaces that are up, port 0; storage of
// the library, valid until the next call. HawkNL 1.7 looks the machine's
// name up instead, which often gives only a loopback address: the interfaces
// name the addresses at which other machines reach this one. Without nlInit
// NULL with count 0 (NL_NO_NETWORK).
NLaddress* nlGetAllLocalAddr(NLint* count);
// Reads name as HawkNL 1.7 does: the host before the first ':', and after it
// a port (none is port 0).
// - A host of four decimal numbers up to 255 separated by '.', each after
//   any blanks, is that address: leading zeros are no octal
//   ("192.168.001.010" is 192.168.1.10), and whatever follows the fourth
//   number is ignored ("127.0.0.1 ", "1.2.3.4.5"). Any other host is looked
//   up by name as 1.7 does on Linux, with gethostbyname, which takes no
//   hexadecimal form ("0x7f000001" is not found). A number above 255 or a
//   sign makes a host a name too ("1.2.3.256"), as 1.7's answer for it is
//   not known here.
// - The port is read after any blanks as an optional sign and decimal
//   digits, whatever follows them ignored (": 80", ":+80" and ":80abc" are
//   80; no digits are port 0). A number outside 0..65535 is NL_BAD_ADDR,
//   where 1.7 keeps its low 16 bits ("127.0.0.1:65536" is port 0,
//   "127.0.0.1:-1" 65535), a port nobody asked for.
// A host that is not found (also an empty one) is NL_SYSTEM_ERROR. On
// failure address is 255.255.255.255, which nothing reaches, port 0, valid
// NL_FALSE; but a name longer than 255 characters is NL_STRING_OVER_RUN and
// leaves address as it was, and so does a call without nlInit
// (NL_NO_NETWORK).
NLboolean nlGetAddrFromName(const NLchar* name, NLaddress* address);
NLboolean nlSetAddrPort(NLaddress* address, NLushort port);
NLushort nlGetPortFromAddr(const NLaddress* address);
// "a.b.c.d:port", or "a.b.c.d" when the port is 0, into string (at least
// NL_MAX_ADDRESS_TEXT bytes); string. nlGetAddrFromName reads both back.
// Without nlInit NULL (NL_NO_NETWORK).
NLchar* nlAddrToString(const NLaddress* address, NLchar* string);
// Whether both hold the same family, IPv4 address and port. valid is not
// looked at, so two failed lookups or two cleared addresses are equal: a
// caller that needs real addresses checks each one's call and valid. Needs
// nlInit (NL_NO_NETWORK).
NLboolean nlAddrCompare(const NLaddress* address1, const NLaddress* address2);

// Groups are released by nlShutdown.
NLint nlGroupCreate();
NLboolean nlGroupAddSocket(NLint group, NLsocket socket);
NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket);
// With NL_READ_STATUS: up to number sockets of the group that are ready to
// read (a whole packet, the end of the stream or an error waits) into
// sockets; waits up to timeout milliseconds (0: not at all, negative: for
// ever) for the first. The count, or NL_INVALID.
NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout);

// A thread running func(data); with joinable NL_FALSE it is detached.
NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable);
// Waits for a joinable thread to end; status gets what func returned.
NLboolean nlThreadJoin(NLthreadID thread, void** status);

NLboolean nlMutexInit(NLmutex* mutex);
NLboolean nlMutexLock(NLmutex* mutex);
NLboolean nlMutexUnlock(NLmutex* mutex);
NLboolean nlMutexDestroy(NLmutex* mutex);
