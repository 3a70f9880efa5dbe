#!/usr/bin/env bash
# Sets up and starts Wiatrownik. With no real station configured it starts
# the station simulator on a virtual serial port (a pseudo-terminal) and
# points the program at it; pick "Połączenie" -> "Połącz" -> "Port szeregowy"
# to see live values. The program works in run/ (its INI files live there).
# Without a display it runs under Xvfb, connects to the port by itself,
# saves run/screenshot.png once values are on the gauges, and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/build-app.sh

WORK=$ROOT/run
mkdir -p "$WORK"
[ -d "$WORK/maps" ] || cp -r "$ROOT/maps" "$WORK/maps"
cd "$WORK"

SIM_LINK=$WORK/stacja
SIM_PID=""
cleanup() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true; }
trap cleanup EXIT
trap "exit 130" INT TERM

# The port the user chose, if any ("" when configport.ini names none).
current_port=""
if [ -f configport.ini ]; then
  current_port=$(sed -n 's/^[Pp][Oo][Rr][Tt][[:space:]]*=[[:space:]]*//p' configport.ini | head -n1 | tr -d '\r')
fi
if [ -z "$current_port" ] || [ "$current_port" = "COM1" ] || [ "$current_port" = "$SIM_LINK" ]; then
  SIM=$(find "$ROOT/build-run/tools" -type f -name wiatrownik-station-sim -perm -u+x | head -n1)
  "$SIM" --link "$SIM_LINK" >"$WORK/station-sim.log" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 100); do [ -e "$SIM_LINK" ] && break; sleep 0.1; done
  if [ -f configport.ini ]; then
    sed -i "s|^[Pp][Oo][Rr][Tt][[:space:]]*=.*|Port=$SIM_LINK|" configport.ini
    grep -qi '^port[[:space:]]*=' configport.ini || printf '[Serial]\nPort=%s\n' "$SIM_LINK" >>configport.ini
  else
    printf '[Serial]\nPort=%s\nBaudRate=9600\n' "$SIM_LINK" >configport.ini
  fi
  echo "Station simulator on $SIM_LINK (its log: run/station-sim.log)"
else
  echo "Using the configured port $current_port"
fi

# The web page's address, from section Web of Konfiguracja.ini.
web_key() {
  [ -f Konfiguracja.ini ] || return 0
  awk -v key="$1" 'BEGIN { IGNORECASE = 1 }
    /^[[:space:]]*\[/ { web = tolower($0) ~ /^[[:space:]]*\[web\]/ ; next }
    web { split($0, kv, "="); k = kv[1]; gsub(/[[:space:]]/, "", k)
          if (tolower(k) == tolower(key)) { sub(/^[^=]*=[[:space:]]*/, ""); sub(/\r$/, ""); print; exit } }' Konfiguracja.ini
}
web_enabled=$(web_key Enabled)
web_listen=$(web_key Listen)
web_listen=${web_listen:-127.0.0.1:8089}
if [ "${web_enabled:-1}" = "0" ]; then
  echo "Web page: off (Enabled=0 in section Web of run/Konfiguracja.ini)"
else
  web_port=${web_listen##*:}
  web_host=${web_listen%:*}
  case "$web_host" in 0.0.0.0|"[::]") web_host=127.0.0.1 ;; esac
  echo "Web page: http://$web_host:$web_port/ (served once the serial link is up)"
fi

APP=$ROOT/build-run/app/wiatrownik
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under Xvfb, connecting by itself to $(sed -n 's/^[Pp][Oo][Rr][Tt][[:space:]]*=[[:space:]]*//p' configport.ini | head -n1)"
  rm -f "$WORK/screenshot.png"
  status=0
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$APP" --connect serial \
    --screenshot "$WORK/screenshot.png" --screenshot-delay 2000 --quit-after-screenshot "$@" ||
    status=$?
  if [ -s "$WORK/screenshot.png" ]; then
    echo "Done: the program ran in $WORK; its main window with live values is $WORK/screenshot.png"
  else
    echo "Failed: no screenshot was saved (status $status); the program's journal is above" >&2
    exit 1
  fi
else
  "$APP" "$@"
fi
