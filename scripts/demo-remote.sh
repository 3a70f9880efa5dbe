#!/usr/bin/env bash
# The whole remote path on one machine: a private Prosody on loopback, the
# station simulator, a server copy beside it (--connect serial --serve), a
# client copy that picks the server by itself (--connect xmpp --remote
# auto), and the chart service. Each copy has a working directory of its
# own under a temporary directory. With a display the client window stays
# open until it is closed (or Ctrl+C); without one the client runs under
# Xvfb and a screenshot of it is saved as demo-remote.png.
#
# --chart-screenshot [FILE]: instead of the client window, a client copy
# (tools/chart-shot) waits until the server copy's history holds a few
# minutes of the simulator's values (CHART_SHOT_DELAY_MS, default 190000),
# clicks the temperature's chart button under Xvfb and saves a picture of
# the chart window as it shows on the screen, to FILE (default chart.png in
# the demo's temporary directory, which is then kept).
set -euo pipefail
CHART_SHOT=0
CHART_FILE=""
if [ "${1:-}" = "--chart-screenshot" ]; then
  CHART_SHOT=1
  CHART_FILE=${2:-}
  [ -n "$CHART_FILE" ] && CHART_FILE=$(realpath -m "$CHART_FILE")
fi
cd "$(dirname "$0")/.."
ROOT=$PWD

# WIATROWNIK_BUILD names a build directory to take the programs from;
# otherwise they are built into build-run/.
BUILD=${WIATROWNIK_BUILD:-}
if [ -z "$BUILD" ]; then
  scripts/build-app.sh
  BUILD="$ROOT/build-run"
fi
BIN="$BUILD/app/wiatrownik"
SIM="$BUILD/tools/station-sim/wiatrownik-station-sim"
CHART="$BUILD/tools/chart-service/wiatrownik-chart-service"
command -v prosody >/dev/null || { echo "demo-remote: prosody is not installed" >&2; exit 1; }

WORK=$(mktemp -d)
KEEP_WORK=0
if [ "$CHART_SHOT" = 1 ] && [ -z "$CHART_FILE" ]; then
  CHART_FILE="$WORK/chart.png"
  KEEP_WORK=1
fi
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ "$KEEP_WORK" = 1 ] || rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# A free loopback port for the XMPP server.
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
PASSWORD=demo-$RANDOM$RANDOM
export XDG_CONFIG_HOME="$WORK/config"  # the demo's own password key

# Prosody on loopback only, reached the way a copy signs in by default: TLS
# from the first byte (TLS=1 with a port other than 5222) and SCRAM, with a
# certificate made for the demo, which the copies trust as their CAFile.
mkdir -p "$WORK/prosody/data" "$WORK/prosody/certs"
CERT="$WORK/prosody/certs/localhost.crt"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$WORK/prosody/certs/localhost.key" -out "$CERT" >"$WORK/prosody/openssl.log" 2>&1
RUN_AS=""
[ "$(id -u)" = 0 ] && RUN_AS=$'run_as_root = true\nprosody_user = "root"\nprosody_group = "root"'
cat >"$WORK/prosody/prosody.cfg.lua" <<EOF
$RUN_AS
daemonize = false
pidfile = "$WORK/prosody/prosody.pid"
data_path = "$WORK/prosody/data"
certificates = "$WORK/prosody/certs"
admins = {}
modules_enabled = { "roster", "presence", "message", "disco", "ping", "saslauth", "tls" }
modules_disabled = { "s2s" }
c2s_ports = {}
c2s_direct_tls_ports = { $PORT }
c2s_direct_tls_interfaces = { "127.0.0.1" }
s2s_ports = {}
http_ports = {}
https_ports = {}
c2s_require_encryption = true
allow_unencrypted_plain_auth = false
authentication = "internal_hashed"
ssl = { certificate = "$CERT", key = "$WORK/prosody/certs/localhost.key" }
log = { { levels = { min = "info" }, to = "file", filename = "$WORK/prosody/prosody.log" } }
VirtualHost "localhost"
EOF
prosodyctl --config "$WORK/prosody/prosody.cfg.lua" register tarvel localhost "$PASSWORD"
prosody --config "$WORK/prosody/prosody.cfg.lua" -F >"$WORK/prosody/out.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 200); do
  grep -q "Activated service 'c2s_direct_tls' on \[127.0.0.1\]:$PORT" "$WORK/prosody/prosody.log" 2>/dev/null && break
  sleep 0.1
done

# The station and the chart service.
"$SIM" --link "$WORK/stacja" --seed 7 >"$WORK/sim.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$WORK/stacja" ] && break; sleep 0.1; done
stdbuf -oL "$CHART" --port 0 >"$WORK/chart.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q "listening on" "$WORK/chart.log" 2>/dev/null && break; sleep 0.1; done
CHART_PORT=$(sed -n 's/.*listening on .* port \([0-9]*\).*/\1/p' "$WORK/chart.log" | head -n1)

# A working directory per copy: the account (password stored protected),
# the example data maps.
copy_dir() {
  mkdir -p "$1"
  cp -r maps "$1/maps"
  printf '[Account]\nServer=localhost\nPort=%s\nCAFile=%s\nUser=tarvel\n' "$PORT" "$CERT" \
    >"$1/Konfiguracja.ini"
  if [ -n "$CHART_PORT" ]; then
    printf '[Chart]\nurl=http://127.0.0.1:%s/chart/remote-temp/\n' "$CHART_PORT" >>"$1/Konfiguracja.ini"
  fi
  (cd "$1" && printf '%s\n' "$PASSWORD" | "$BIN" --set-password >/dev/null)
}
copy_dir "$WORK/server"
copy_dir "$WORK/client"
printf '[Serial]\nPort=%s\nBaudRate=9600\n' "$WORK/stacja" >"$WORK/server/configport.ini"

(cd "$WORK/server" && exec "$BIN" --headless --connect serial --serve) 2>"$WORK/server/journal.log" &
PIDS+=($!)
for _ in $(seq 200); do grep -q "signed in to XMPP" "$WORK/server/journal.log" 2>/dev/null && break; sleep 0.1; done
echo "server copy: $(grep -m1 'signed in to XMPP' "$WORK/server/journal.log" || echo 'not signed in, see its journal')"

cd "$WORK/client"
if [ "$CHART_SHOT" = 1 ]; then
  mkdir -p "$(dirname "$CHART_FILE")"
  echo "chart: waiting for the server copy's history to gather samples"
  xvfb-run -a -s "-screen 0 1024x768x24" "$BUILD/tools/chart-shot/chart-shot" \
    "$CHART_FILE" --delay "${CHART_SHOT_DELAY_MS:-190000}"
  echo "saved $CHART_FILE (a chart of the simulator's temperature)"
elif [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "client copy: close its window (or press Ctrl+C) to end the demo"
  "$BIN" --connect xmpp --remote auto
else
  xvfb-run -a -s "-screen 0 1024x768x24" "$BIN" --connect xmpp --remote auto \
    --screenshot "$ROOT/demo-remote.png" --screenshot-delay 8000 --quit-after-screenshot
  echo "saved demo-remote.png (the client copy showing the station's values)"
fi
