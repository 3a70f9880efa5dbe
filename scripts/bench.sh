#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/ (not part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWIATROWNIK_TESTS=OFF -DWIATROWNIK_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
for b in $(find build-bench/bench -type f -perm -u+x -not -path '*/CMakeFiles/*' | sort); do
  echo "== $b"
  "$b"
done
