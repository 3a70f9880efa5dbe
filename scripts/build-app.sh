#!/usr/bin/env bash
# Installs what is missing and builds the program and its tools into
# build-run/ (Release, no tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWIATROWNIK_TESTS=OFF -DWIATROWNIK_BENCH=OFF >/dev/null
cmake --build build-run -j "${JOBS:-$(nproc)}"
