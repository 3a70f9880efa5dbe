#!/usr/bin/env bash
# Makes docs/web.png: the web page of the program beside the station
# simulator, as headless chromium shows it. The copy's history gets a day
# of made-up samples that end at the simulator's values, so the charts have
# something to show at once.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/build-app.sh

WORK=$(mktemp -d)
SIM_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

cp -r maps "$WORK/maps"
cd "$WORK"
"$ROOT/build-run/tools/station-sim/wiatrownik-station-sim" --link "$WORK/stacja" --seed 7 >sim.log 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do [ -e "$WORK/stacja" ] && break; sleep 0.1; done
printf '[Serial]\nPort=%s\nBaudRate=9600\n' "$WORK/stacja" >configport.ini
printf '[Web]\nListen=127.0.0.1:0\n' >Konfiguracja.ini
env -u DISPLAY -u WAYLAND_DISPLAY "$ROOT/build-run/app/wiatrownik" --headless --connect serial \
  >app.log 2>&1 &
APP_PID=$!
URL=""
for _ in $(seq 100); do
  URL=$(sed -n 's/.*web page at \(http:[^ ]*\).*/\1/p' app.log | head -n1)
  [ -n "$URL" ] && break
  sleep 0.1
done
[ -n "$URL" ] || { cat app.log >&2; echo "the page was not served" >&2; exit 1; }
python3 - "$URL" <<'PY'
import json, math, sqlite3, sys, time, urllib.request
current = json.load(urllib.request.urlopen(sys.argv[1] + "api/current"))
now_values = {e["kind"]: e["value"] for p in current["pages"] for e in p["entries"]
              if e["value"] is not None}
db = sqlite3.connect("historia.db", timeout=10)
db.execute("CREATE TABLE IF NOT EXISTS samples (kind TEXT NOT NULL, time INTEGER NOT NULL, "
           "value REAL NOT NULL, PRIMARY KEY (kind, time)) WITHOUT ROWID")
now = int(time.time()) // 60 * 60
swing = {"temp": 3.0, "humi": 8.0, "press": 2.0, "tin": 0.6, "hin": 2.0}
rows = []
for t in range(now - 86400, now - 60, 60):
    age = (now - t) / 86400.0
    for kind, last in now_values.items():
        s = swing.get(kind, 1.0)
        # A daily swing and a slower wobble, ending at the value shown now.
        shape = lambda a: s * (math.sin(2 * math.pi * a + 1.0) + 0.15 * math.sin(a * 50.0))
        rows.append((kind, t, round(last + shape(age) - shape(0.0), 1)))
db.executemany("INSERT OR REPLACE INTO samples VALUES (?, ?, ?)", rows)
db.commit()
PY
sleep 2
mkdir -p "$ROOT/docs"
"$ROOT/build-run/tools/web-shot/web-shot" "$URL" "$ROOT/docs/web.png" 1100
echo "saved docs/web.png"
