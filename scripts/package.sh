#!/usr/bin/env bash
# Builds the Debian package (CPack) into build-package/: Release, as
# scripts/run.sh builds (so CI builds that way too), stripped, installed
# under /usr. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DWIATROWNIK_TESTS=OFF -DWIATROWNIK_BENCH=OFF >/dev/null
cmake --build build-package -j "${JOBS:-$(nproc)}"
rm -f build-package/wiatrownik_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/wiatrownik_*.deb
