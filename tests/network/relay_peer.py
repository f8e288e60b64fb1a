# Machines of a net game for the relay tests, speaking the wire format
# themselves. argv[1] is the host's port; name=value settings follow:
#   connections  connections that play this part alike (1)
#   machine      1: each announces a machine entry first, for requests (0)
#   players      players each connection announces (1)
#   send         texts per frame of 60 frames a second, from the first player
#                of each connection (0)
#   flood        texts sent as fast as the host takes them, then "end" (0);
#                -1: until "stop"
#   size         bytes of a text (1000)
#   read         fast, slow (4 KB every 250 ms) or never (fast)
#   rcvbuf       the socket's receive buffer in bytes (the system's)
#   idwait       seconds without a new id after which it stops waiting for
#                ids (20)
# It prints "ids" and the ids the host gave, once every connection has all
# it announced or none has come for idwait seconds, then takes commands on
# standard input:
#   go TARGET    starts sending to TARGET, a player id or 0 for everybody
#   stop         stops sending: every sender sends "end" to its target
#   count        asks for the number of players on the first connection and
#                prints the answer, or "none" after 20 s
#   close        closes every connection and prints "closed"
#   sent         prints "sent" and SENDER=N for each connection: the texts it
#                has sent so far
#   seen         prints "seen" and SENDER=N for each sender whose texts came:
#                the last sequence number that every player here has of it
#   report N     once every player has N end texts, or no text has come for
#                20 s, prints
#                "received R gaps G latency_ms L sent S dropped D"
# A text is "SENDER SEQUENCE TIME " and dots, SENDER naming the connection
# and TIME being the sender's monotonic clock, 0 in a flood; every player
# counts the texts of each sender and the gaps in their sequence, and the
# largest latency.
import os
import select
import socket
import struct
import sys
import time

port = int(sys.argv[1])
settings = {'connections': '1', 'machine': '0', 'players': '1', 'send': '0', 'flood': '0',
            'size': '1000', 'read': 'fast', 'rcvbuf': '0', 'idwait': '20'}
settings.update(a.split('=', 1) for a in sys.argv[2:])
connections, machine, players, per_frame, flood, size = (
    int(settings[k]) for k in ('connections', 'machine', 'players', 'send', 'flood', 'size'))
reading = settings['read']
receive_buffer = int(settings['rcvbuf'])
id_wait = float(settings['idwait'])


def packet(kind, target, sender, payload=b''):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data


def record(kind):
    return struct.pack('<iiBB128s14x', -1, -1, kind, 0, b'relay')


class Connection:
    def __init__(self, index):
        self.name = b'%d.%d' % (os.getpid(), index)
        self.s = socket.socket()
        if receive_buffer:
            self.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.s.connect(('127.0.0.1', port))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.incoming = bytearray()
        self.out = bytearray()
        self.ids = []
        self.open = True
        self.sequence = 0
        self.sent = 0

    def fileno(self):
        return self.s.fileno()


peers = [Connection(i) for i in range(connections)]
last = {}        # (player, sender): the last sequence number
ends = {}        # player: end texts
received = gaps = 0
latency = 0.0
answer = None
dropped = 0
arrived = time.monotonic()  # when the last text came


def handle(conn, data):
    global received, gaps, latency, answer, arrived
    kind = data[4]
    length, target, sender = struct.unpack('<Iii', data[5:17])
    if kind == 2:
        conn.ids.append(target)
    elif kind == 101:
        answer = struct.unpack('<i', data[17:21])[0]
    elif kind == 3:
        arrived = time.monotonic()
        payload = bytes(data[17:17 + length])
        if payload.startswith(b'end'):
            ends[target] = ends.get(target, 0) + 1
            return
        who, sequence, sent_at = payload.split(b' ', 3)[:3]
        key, sequence = (target, who), int(sequence)
        if key in last and sequence != last[key] + 1:
            gaps += 1
        last[key] = sequence
        received += 1
        if float(sent_at) > 0:
            latency = max(latency, time.monotonic() - float(sent_at))


def take(conn, most):
    global dropped
    try:
        data = conn.s.recv(most)
    except BlockingIOError:
        return
    except ConnectionError:
        data = b''
    if not data:
        conn.open = False
        dropped += 1
        return
    conn.incoming += data
    buffer, at = conn.incoming, 0
    while len(buffer) - at >= 4:
        end = at + 4 + (buffer[at + 2] << 8 | buffer[at + 3])
        if end > len(buffer):
            break
        handle(conn, memoryview(buffer)[at + 4:end])
        at = end
    del buffer[:at]


def write(conn):
    try:
        sent = conn.s.send(conn.out)
    except BlockingIOError:
        return
    except ConnectionError:
        conn.open, conn.out = False, bytearray()
        return
    del conn.out[:sent]


# Announcements, answered in order; those beyond the host's bounds never are.
for conn in peers:
    conn.s.sendall(b''.join(packet(1, 0, -1, record(1)) for _ in range(machine)) +
                   b''.join(packet(1, 0, -1, record(0)) for _ in range(players)))
# On a loaded machine ids come late, but they keep coming: the wait ends
# when none has come for a while. What arrived meanwhile is still taken.
deadline = time.monotonic() + id_wait
while True:
    owed = [conn for conn in peers if conn.open and len(conn.ids) < machine + players]
    ready = owed and select.select(owed, [], [], max(0.0, deadline - time.monotonic()))[0]
    if not ready:
        break
    for conn in ready:
        before = len(conn.ids)
        take(conn, 65536)
        if len(conn.ids) > before:
            deadline = time.monotonic() + id_wait
for conn in peers:
    conn.s.setblocking(False)
print('ids', *(i for conn in peers for i in conn.ids), flush=True)


def player_of(conn):
    return conn.ids[machine] if len(conn.ids) > machine else 0


def text(conn):
    conn.sequence += 1
    sent_at = 0 if flood else time.monotonic()
    payload = b'%s %d %.6f ' % (conn.name, conn.sequence, sent_at)
    return packet(3, target, player_of(conn), payload.ljust(size, b'.'))


def players_here():
    return [i for conn in peers for i in conn.ids[machine:]]


def finish(conn):
    conn.out += packet(3, target, player_of(conn), b'end')


target = None
sending = False
frame = time.monotonic()
next_slow = time.monotonic()
counting = None      # the deadline of a count request
report = None        # end texts awaited
commands = b''
while True:
    now = time.monotonic()
    timeout = 0.05
    if sending and per_frame:
        timeout = min(timeout, max(0.0, frame - now))
    if reading == 'slow':
        timeout = min(timeout, max(0.0, next_slow - now))
    if b'\n' in commands:
        timeout = 0
    readable = [conn for conn in peers if conn.open and (reading == 'fast' or counting)]
    writable = [conn for conn in peers if conn.open and conn.out]
    ready, ready_to_write, _ = select.select([0] + readable, writable, [], timeout)
    for conn in ready_to_write:
        write(conn)
    for conn in ready:
        if conn == 0:
            more = os.read(0, 4096)
            if not more:
                sys.exit()
            commands += more
        else:
            take(conn, 1 << 20)
    now = time.monotonic()
    if reading == 'slow' and now >= next_slow:
        next_slow += 0.25
        for conn in peers:
            if conn.open:
                take(conn, 4096)
    # One command a turn, so that what one asks to send goes before what
    # the next asks.
    if b'\n' in commands:
        line, commands = commands.split(b'\n', 1)
        words = line.decode().split()
        if words[0] == 'go':
            target = int(words[1]) or -1
            sending, frame = True, now
        elif words[0] == 'stop':
            if sending:
                for conn in peers:
                    finish(conn)
            sending = False
        elif words[0] == 'count':
            answer, counting = None, now + 20
            peers[0].out += packet(101, 0, peers[0].ids[0])
        elif words[0] == 'close':
            for conn in peers:
                conn.s.close()
                conn.open = False
            print('closed', flush=True)
        elif words[0] == 'sent':
            print('sent', *(f'{conn.name.decode()}={conn.sent}' for conn in peers), flush=True)
        elif words[0] == 'seen':
            senders = {who for _, who in last}
            print('seen', *(f'{who.decode()}='
                            f'{min((last.get((i, who), 0) for i in players_here()), default=0)}'
                            for who in senders), flush=True)
        elif words[0] == 'report':
            report, arrived = int(words[1]), now
    if counting and (answer is not None or now > counting):
        print('none' if answer is None else answer, flush=True)
        counting = None
    if sending and per_frame:
        while frame <= now:
            frame += 1 / 60
            for conn in peers:
                if conn.open:
                    for _ in range(per_frame):
                        conn.out += text(conn)
                        conn.sent += 1
    if sending and flood:
        for conn in peers:
            while conn.open and len(conn.out) < 65536 and (flood < 0 or conn.sent < flood):
                conn.out += text(conn)
                conn.sent += 1
        if flood > 0 and all(conn.sent >= flood or not conn.open for conn in peers):
            for conn in peers:
                finish(conn)
            sending = False
    if report is not None:
        if all(ends.get(i, 0) >= report for i in players_here()) or now > arrived + 20:
            print('received', received, 'gaps', gaps, 'latency_ms', int(latency * 1000),
                  'sent', sum(conn.sent for conn in peers), 'dropped', dropped, flush=True)
            report = None
