#!/usr/bin/env bash
# Fuzzes the network's readers of what peers send for a bounded time
# (default 60 seconds):
#   tools/fuzz_network.sh packets|body [SECONDS]
# packets: the packet framing and the net game message decoding; body: the
# download's reader of a server's response (status, headers, chunked and
# Content-Length bodies), split at random places.
# Builds with clang's libFuzzer in build/fuzz; findings land in
# build/fuzz/findings. Needs Debian's clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?packets or body}
seconds=${2:-60}
case $target in
  packets) program=network_fuzz ;;
  body) program=http_body_fuzz ;;
  *) echo "packets or body, not $target" >&2; exit 2 ;;
esac
build=$PWD/build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target "$program"

corpus=$build/${target}_corpus
mkdir -p "$corpus" "$build/findings"
if [ -z "$(ls -A "$corpus")" ]; then
  /usr/bin/python3 - "$target" "$corpus" <<'PY'
import struct, sys
target, corpus = sys.argv[1:]
if target == 'packets':
    # A piece size byte, then frames holding an announcement, a text and a
    # request, as a peer writes them.
    def frame(payload):
        return struct.pack('>2sH', b'NL', len(payload)) + payload
    def message(kind, target, sender, payload=b''):
        return struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
    record = struct.pack('<iiBB128s14x', -1, -1, 0, 0, b'player')
    stream = frame(message(1, 0, -1, record)) + frame(message(3, -1, 101, b'hello'))
    stream += frame(message(102, 0, 102, struct.pack('<i', 1)))
    open(f'{corpus}/seed', 'wb').write(bytes([3]) + stream)
else:
    # Four bytes that seed the splits, then a response of each framing.
    seeds = {
        'close': b'HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody to the close',
        'length': b'HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfourmore',
        'chunked': b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n'
                   b'5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n',
        'lf': b'HTTP/1.1 201 Created\nTransfer-Encoding: gzip,\n chunked\n\n3\nabc\n0\n\n',
        'refused': b'HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno',
    }
    for name, response in seeds.items():
        open(f'{corpus}/{name}', 'wb').write(b'\x2a\x00\x00\x00' + response)
PY
fi
"$build/tools/$program" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" "$corpus"
