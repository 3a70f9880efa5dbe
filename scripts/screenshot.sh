#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window under Xvfb, connected to the
# station simulator so the gauges show live values.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/build-app.sh

WORK=$(mktemp -d)
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

cp -r maps "$WORK/maps"
cd "$WORK"
SIM=$(find "$ROOT/build-run/tools" -type f -name wiatrownik-station-sim -perm -u+x | head -n1)
"$SIM" --link "$WORK/stacja" --seed 7 >"$WORK/sim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do [ -e "$WORK/stacja" ] && break; sleep 0.1; done
printf '[Serial]\nPort=%s\nBaudRate=9600\n' "$WORK/stacja" >configport.ini

mkdir -p "$ROOT/docs"
xvfb-run -a -s "-screen 0 1024x768x24" "$ROOT/build-run/app/wiatrownik" --connect serial \
  --screenshot "$ROOT/docs/screenshot.png" --screenshot-delay 3000 --quit-after-screenshot
echo "saved docs/screenshot.png"
