#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its tools need.
# Runs apt-get only for what is missing; as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libsqlite3-dev sqlite3
  libicu-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
  prosody lua-sec openssl
  libmosquitto-dev mosquitto libssl-dev
  fonts-liberation xvfb xauth imagemagick clang-format
  desktop-file-utils dpkg-dev file systemd lintian qt6-translations-l10n
  chromium python3 python3-slixmpp
  busybox apache2-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO="sudo"; else
    echo "Missing packages: ${missing[*]} (run as root or install sudo)" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt (an upgrade, another helper) may hold the dpkg lock: wait for
# it up to ten minutes instead of failing at once.
APT=(apt-get -o DPkg::Lock::Timeout=600)
$SUDO "${APT[@]}" update -qq
$SUDO "${APT[@]}" install -y -qq "${missing[@]}"
# The tests start their own Prosody; the packaged service is not needed. The
# packaged mosquitto may stay: the tests' brokers take free ports of their own.
if command -v systemctl >/dev/null && systemctl is-active --quiet prosody 2>/dev/null; then
  $SUDO systemctl stop prosody || true
fi
