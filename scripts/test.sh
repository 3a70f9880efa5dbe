#!/usr/bin/env bash
# Sets up and runs every test: a normal build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build, each with the whole CTest suite, then
# builds the Debian package and checks it. The tests start their own
# services (a station simulator on a pseudo-terminal, Prosody on loopback)
# and stop them again.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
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

echo "== benchmarks"
# Every benchmark runs once and prints its figures. A missed timing goal
# (exit 1) is reported but does not fail the run on a loaded machine; a
# benchmark that cannot run does.
for b in $(find build-test/bench -type f -perm -u+x -not -path '*/CMakeFiles/*' \
  -not -name memory_bench | sort); do
  echo "-- $b"
  rc=0
  "$b" || rc=$?
  [ "$rc" -le 1 ] || { echo "$b did not run (exit $rc)" >&2; exit 1; }
  [ "$rc" -eq 0 ] || echo "$b: timing goal missed"
done

# The memory benchmark watches a serving copy for ten minutes: it runs in the
# background beside the sanitizer build and tests and the package, after the
# timing benchmarks, which it would disturb; its result is collected at the
# end.
memory_log=$(mktemp)
build-test/bench/memory/memory_bench >"$memory_log" 2>&1 &
memory_pid=$!
trap 'kill "$memory_pid" 2>/dev/null || true' EXIT

echo "== build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWIATROWNIK_SANITIZE=ON \
  -DWIATROWNIK_TESTS=ON -DWIATROWNIK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
echo "== tests under sanitizers"
# GCC 12's sanitizer runtime misreads the dynamic TLS block of a library
# loaded at run time (libjpeg, through Qt's JPEG plugin) and its leak
# checker then crashes at exit; it is told not to follow __tls_get_addr.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 600)

echo "== package"
deb=$(JOBS=$JOBS scripts/package.sh | tail -n1)
scripts/check-package.sh "$deb"

# As root (CI), the package is installed the way a user installs it, its
# program asked for its version with no display, and removed again.
if [ "$(id -u)" -eq 0 ]; then
  echo "== package install"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$deb")" >/dev/null
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/wiatrownik --version
  # The menu's way in makes its working directory with the example maps.
  home=$(mktemp -d)
  HOME=$home env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/wiatrownik-desktop --version
  ls "$home/.local/share/wiatrownik/maps/"*.txt >/dev/null
  rm -rf "$home"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq wiatrownik >/dev/null
fi

echo "== memory benchmark (started after the timing benchmarks)"
rc=0
wait "$memory_pid" || rc=$?
trap - EXIT
cat "$memory_log"
rm -f "$memory_log"
[ "$rc" -le 1 ] || { echo "memory_bench did not run (exit $rc)" >&2; exit 1; }
[ "$rc" -eq 0 ] || echo "memory_bench: goal missed"
