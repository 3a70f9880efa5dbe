#!/usr/bin/env bash
# Builds the Debian package (CPack) into build-package/: Release, as
# scripts/run.sh builds (so CI builds that way too), stripped, installed
# under /usr, with Debian's hardening flags (dpkg-buildflags: fortify,
# stack protector, relro and bindnow). WIATROWNIK_MAINTAINER sets the
# package's Maintainer field. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
maintainer=()
[ -n "${WIATROWNIK_MAINTAINER:-}" ] && maintainer=(-DWIATROWNIK_MAINTAINER="$WIATROWNIK_MAINTAINER")
# The flags are given on every run, so a build directory made before takes
# them too.
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" "${maintainer[@]}" \
  -DWIATROWNIK_TESTS=OFF -DWIATROWNIK_BENCH=OFF >/dev/null
cmake --build build-package -j "${JOBS:-$(nproc)}"
rm -f build-package/wiatrownik_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/wiatrownik_*.deb
