#!/usr/bin/env bash
# Fuzzes the archive reader for a bounded time (default 60 seconds):
#   tools/fuzz_archive.sh [SECONDS]
# Builds with clang's libFuzzer in build/fuzz; findings land in
# build/fuzz/findings. Needs Debian's clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$PWD/build/fuzz  # absolute: the target changes its working directory
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target archive_fuzz pack_archive

corpus=$build/corpus
mkdir -p "$corpus" "$build/findings"
if [ -z "$(ls -A "$corpus")" ]; then
  seed=$(mktemp -d)
  printf 'first entry' >"$seed/a"
  head -c 3000 /dev/zero >"$seed/B.png"
  "$build/tools/pack_archive" "$corpus/seed.sbx" "$seed/a" "$seed/B.png"
  rm -r "$seed"
fi
"$build/tools/archive_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -artifact_prefix="$build/findings/" "$corpus"
