#!/usr/bin/env bash
# Installs what is missing and builds the program and its tools into
# build-run/ (Release, no tests). CMake configures only a new build
# directory: after that ninja runs CMake again by itself when a CMake file
# changed, so a warm start only builds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -f build-run/CMakeCache.txt ] || [ ! -f build-run/build.ninja ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWIATROWNIK_TESTS=OFF -DWIATROWNIK_BENCH=OFF >/dev/null
fi
cmake --build build-run -j "${JOBS:-$(nproc)}"
