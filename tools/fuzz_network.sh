#!/usr/bin/env bash
# Fuzzes the packet framing and the net game message decoding for a bounded
# time (default 60 seconds):
#   tools/fuzz_network.sh [SECONDS]
# Builds with clang's libFuzzer in build/fuzz; findings land in
# build/fuzz/findings. Needs Debian's clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$PWD/build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target network_fuzz

corpus=$build/network_corpus
mkdir -p "$corpus" "$build/findings"
if [ -z "$(ls -A "$corpus")" ]; then
  # A piece size byte, then frames holding an announcement, a text and a
  # request, as a peer writes them.
  /usr/bin/python3 - "$corpus/seed" <<'PY'
import struct, sys
def frame(payload):
    return struct.pack('>2sH', b'NL', len(payload)) + payload
def message(kind, target, sender, payload=b''):
    return struct.pack('<4sBIii', b'QVNN', kind, len(payload), target, sender) + payload + bytes(3)
record = struct.pack('<iiBB128s14x', -1, -1, 0, 0, b'player')
stream = frame(message(1, 0, -1, record)) + frame(message(3, -1, 101, b'hello'))
stream += frame(message(102, 0, 102, struct.pack('<i', 1)))
open(sys.argv[1], 'wb').write(bytes([3]) + stream)
PY
fi
"$build/tools/network_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" "$corpus"
