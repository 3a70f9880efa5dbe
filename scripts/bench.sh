#!/usr/bin/env bash
# Runs every benchmark under bench/ once and prints its figures against its
# goal. A missed timing goal (exit 1) is reported but does not fail the run
# on a loaded machine; a benchmark that cannot run does. It reuses the test
# build (build-test, which has the benchmarks) when there is one, so CI does
# not build twice; otherwise it builds build-bench (Release). The memory
# benchmark watches a serving copy for ten minutes and runs last, alone, so
# it neither disturbs nor is disturbed by the timing benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

if [ -f build-test/CMakeCache.txt ] &&
  grep -q '^WIATROWNIK_BENCH:BOOL=ON' build-test/CMakeCache.txt; then
  build=build-test
else
  build=build-bench
  [ -f $build/CMakeCache.txt ] || cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWIATROWNIK_TESTS=OFF -DWIATROWNIK_BENCH=ON >/dev/null
fi
cmake --build $build -j "${JOBS:-$(nproc)}"

failed=0
run() {
  echo "-- $1"
  rc=0
  "$@" || rc=$?
  if [ "$rc" -gt 1 ]; then
    echo "$1 did not run (exit $rc)" >&2
    failed=1
  elif [ "$rc" -eq 1 ]; then
    echo "$1: goal missed"
  fi
}
for b in $(find $build/bench -type f -perm -u+x -not -path '*/CMakeFiles/*' \
  -not -name memory_bench | sort); do
  run "$b"
done
run $build/bench/memory/memory_bench
exit $failed
