# Machines of a net game whose every connection writes all it will ever send
# at once, so that it waits in the system's buffers and the host finds it
# ready however busy this process is. argv[1] is the host's port; each
# further argument is a group of connections, made in the order given:
#   COUNT*ITEM+ITEM...[/OPTION...]
# Each connection of the group writes its items in order:
#   add      announces a player
#   NxT      N texts of filler to player T (0: everybody)
#   T=WORD   a text WORD to player T
# Options:
#   size=BYTES    bytes of a text (8)
#   from=ID       the sender its texts name (0)
#   rcvbuf=BYTES  the socket's receive buffer
#   mss=BYTES     the segment size it announces, which bounds what the host's
#                 system buffers for it too
#   deaf          reads nothing once it has an id for every add
#   first         the next group connects once this one has its ids
# It prints "ready" once every connection has written everything, then
# "ids" and, for each connection, its ids joined by commas ("-" for none)
# once each has an id for every add (at most ID_WAIT seconds after
# "ready"). It reads what comes for connections that are not deaf until its
# standard input closes.
import select
import socket
import struct
import sys
import time

port = int(sys.argv[1])
# The seconds it waits for the ids of a group. A host gives them once it has
# served what came before them, which a loaded machine can make take a
# while; only a host that stopped serving takes this long.
ID_WAIT = 120


def packet(kind, target, payload=b'', sender=0):
    data = struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
    return struct.pack('>2sH', b'NL', len(data)) + data


class Connection:
    def __init__(self, items, options):
        self.s = socket.socket()
        # Room for all it writes.
        self.s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
        if 'rcvbuf' in options:
            self.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(options['rcvbuf']))
        if 'mss' in options:
            self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, int(options['mss']))
        self.s.settimeout(20)
        self.s.connect(('127.0.0.1', port))
        self.deaf = 'deaf' in options
        self.ids = []
        self.adds = 0
        self.incoming = bytearray()
        size = int(options.get('size', 8))
        sender = int(options.get('from', 0))
        out = []
        for item in items:
            if item == 'add':
                self.adds += 1
                out.append(packet(1, 0, struct.pack('<iiBB128s14x', -1, -1, 0, 0, b'stream')))
            elif '=' in item:
                target, word = item.split('=')
                out.append(packet(3, int(target) or -1, word.encode(), sender))
            else:
                count, target = item.split('x')
                out.append(packet(3, int(target) or -1, b'.' * size, sender) * int(count))
        self.s.sendall(b''.join(out))
        self.s.setblocking(False)

    def fileno(self):
        return self.s.fileno()

    def listening(self):
        return not (self.deaf and len(self.ids) >= self.adds)

    def take(self):
        try:
            more = self.s.recv(1 << 16)
        except (BlockingIOError, ConnectionError):
            return
        self.incoming += more
        at = 0
        while len(self.incoming) - at >= 4:
            end = at + 4 + (self.incoming[at + 2] << 8 | self.incoming[at + 3])
            if end > len(self.incoming):
                break
            if self.incoming[at + 8] == 2:
                self.ids.append(struct.unpack('<i', self.incoming[at + 13:at + 17])[0])
            at = end
        del self.incoming[:at]


def serve(connections, until):
    while not until():
        readable = [c for c in connections if c.listening()]
        ready = select.select([sys.stdin] + readable, [], [], 0.05)[0]
        if sys.stdin in ready and not sys.stdin.buffer.read1(4096):
            sys.exit()
        for c in ready:
            if c is not sys.stdin:
                c.take()


connections = []
for group in sys.argv[2:]:
    head, *rest = group.split('/')
    options = dict((o.split('=') + [''])[:2] for o in rest)
    count, items = head.split('*')
    made = [Connection(items.split('+'), options) for _ in range(int(count))]
    connections += made
    if 'first' in options:
        deadline = time.monotonic() + ID_WAIT
        serve(connections, lambda: time.monotonic() > deadline or
              all(len(c.ids) >= c.adds for c in made))
print('ready', flush=True)
deadline = time.monotonic() + ID_WAIT
serve(connections, lambda: time.monotonic() > deadline or
      all(len(c.ids) >= c.adds for c in connections))
print('ids', *(','.join(map(str, c.ids)) or '-' for c in connections), flush=True)
serve(connections, lambda: False)
