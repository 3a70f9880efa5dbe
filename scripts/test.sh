#!/usr/bin/env bash
# Sets up and runs every test: the format check, a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build, each with the whole
# CTest suite, then builds the Debian package and checks it. The tests start
# their own services (a station simulator on a pseudo-terminal, Prosody and
# mosquitto on loopback) and stop them again. The benchmarks are
# scripts/bench.sh. An installed wiatrownik package is left alone: the built
# one is unpacked into a throw-away root and its programs run from there.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build (RelWithDebInfo)"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWIATROWNIK_TESTS=ON -DWIATROWNIK_BENCH=ON >/dev/null
cmake --build build-test -j "$JOBS"

echo "== tests"
(cd build-test && ctest --output-on-failure -j "$JOBS" --timeout 300)

echo "== build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWIATROWNIK_SANITIZE=ON \
  -DWIATROWNIK_TESTS=ON -DWIATROWNIK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
echo "== tests under sanitizers"
# GCC 12's sanitizer runtime misreads the dynamic TLS block of a library
# loaded at run time (libjpeg, through Qt's JPEG plugin) and its leak
# checker then crashes at exit; it is told not to follow __tls_get_addr.
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 600
)

echo "== package"
deb=$(JOBS=$JOBS scripts/package.sh | tail -n1)
scripts/check-package.sh "$deb"

echo "== package in a throw-away root"
# Its dependencies resolve (apt only simulates the install), and its
# programs, unpacked into a temporary directory, run from there with no
# display: the version, the station program beside `wiatrownik --headless`,
# and the menu's way in, its paths pointed into the unpacked tree.
apt-get install -s -qq "$(realpath "$deb")" >/dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
"${nodisplay[@]}" "$root/usr/bin/wiatrownik" --version
"${nodisplay[@]}" "$root/usr/bin/wiatrownik-station" --version
tests/app/check-links.sh "$root/usr/bin/wiatrownik-station"
mkdir "$root/work"
rc=0
out=$(cd "$root/work" && "${nodisplay[@]}" "$root/usr/bin/wiatrownik" --headless --serve 2>&1) || rc=$?
if [ "$rc" -ne 2 ] || ! grep -q '^wiatrownik-station: --serve: ' <<<"$out"; then
  echo "wiatrownik --headless did not run the packaged wiatrownik-station (status $rc): $out" >&2
  exit 1
fi
for f in usr/bin/wiatrownik-desktop usr/libexec/wiatrownik/wiatrownik-serve-setup; do
  sed -i "s|/usr/|$root/usr/|g" "$root/$f"
done
home="$root/home"
mkdir "$home"
HOME=$home "${nodisplay[@]}" "$root/usr/bin/wiatrownik-desktop" --version
ls "$home/.local/share/wiatrownik/maps/"*.txt >/dev/null
echo "package OK in $root (removed)"
