#!/usr/bin/env bash
# Fuzzes the mesh file and text mesh readers for a bounded time (default 60
# seconds):
#   tools/fuzz_mesh.sh [SECONDS]
# Builds with clang's libFuzzer in build/fuzz; findings land in
# build/fuzz/findings. The corpus starts from a few packed meshes written
# with python3's struct and a few text meshes. Needs Debian's clang and
# libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$PWD/build/fuzz  # absolute: the target changes its working directory
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target mesh_fuzz

corpus=$build/corpus_mesh
mkdir -p "$corpus" "$build/findings"
if [ -z "$(ls -A "$corpus")" ]; then
  python3 - "$corpus" <<'PY'
import sys
sys.path.insert(0, 'tests/graphics3d')
from packed_mesh import mesh
frames = [((0, 0, 0), (0.1, 0.1, 0.1), [(0, 0, 0, 0, 0), (9, 0, 0, 5, 1), (0, 9, 0, 7, 1)])]
seeds = {
    'empty.qmf': mesh([], [], []),
    'one.qmf': mesh(frames, [0xFFFFFFFD, 0xFF], [(0, 0), (1, 0), (0, 1)]),
    'two.qmf': mesh(frames * 2, [0xFFFFFFFF, 0xFF00], []),
    'text10.txt': b'QMFA 1\n0\n1 255 0 0 3 0 0 1 0 2 0\n1 3 0 0 0 1 0 0 0 1 0\n',
    'text11.txt': b'QMFA 1.1 # normals\n3 0 0 1 0 0 1\n1 255 0 0 3 0 0 1 1 2 2\n'
                  b'2 3 0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1\n3 0 0 1 0 0 1 1 0 1 0 0 1 0 1 1 0 0 1\n',
}
for name, data in seeds.items():
    open(f'{sys.argv[1]}/{name}', 'wb').write(data)
PY
fi
"$build/tools/mesh_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" "$corpus"
