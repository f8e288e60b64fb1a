#!/usr/bin/env bash
# Fuzzes an image reader for a bounded time (default 60 seconds):
#   tools/fuzz_image.sh bmp|png [SECONDS]
# Builds with clang's libFuzzer in build/fuzz; findings land in
# build/fuzz/findings. The PNG corpus starts from the PngSuite, the BMP
# corpus from a few small files of every accepted kind. Needs Debian's clang
# and libclang-rt-14-dev, and python3 for the BMP seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${1:?bmp or png}
seconds=${2:-60}
build=$PWD/build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target "${format}_fuzz"

corpus=$build/corpus_$format
mkdir -p "$corpus" "$build/findings"
if [ -z "$(ls -A "$corpus")" ]; then
  if [ "$format" = png ]; then
    cp tests/data/pngsuite/*.png "$corpus"/
  else
    python3 - "$corpus" <<'PY'
import struct, sys
for bits, header, height in [(8, 40, 3), (8, 12, 2), (24, 40, -3), (24, 12, 2), (32, 40, 3)]:
    palette = bytes(range(256)) * (3 if header == 12 else 4) if bits == 8 else b''
    stride = (bits * 5 // 8 + 3) // 4 * 4
    if header == 12:
        info = struct.pack('<IHHHH', 12, 5, height, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', 40, 5, height, 1, bits, 0, 0, 0, 0, 0, 0)
    offset = 14 + header + len(palette)
    data = bytes(i * 37 & 255 for i in range(stride * abs(height)))
    body = b'BM' + struct.pack('<IHHI', 0, 0, 0, offset) + info + palette + data
    open(f'{sys.argv[1]}/seed{bits}_{header}_{height}.bmp', 'wb').write(body)
PY
  fi
fi
"$build/tools/${format}_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" "$corpus"
