#!/usr/bin/env bash
# Checks a built Debian package: its file list (programs, units, desktop
# entry, icons, man pages, maps), its dependencies, lintian (an error fails),
# the desktop entry with desktop-file-validate, and the units with
# `systemd-analyze verify --user` and `systemd-analyze security` (exposure at
# most SECURITY_THRESHOLD tenths, default 40, that is 4.0).
# Usage: scripts/check-package.sh build-package/wiatrownik_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
DEB=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail=0
bad() { echo "package: $*" >&2; fail=1; }

dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/files"
expected=(
  /usr/bin/wiatrownik /usr/bin/wiatrownik-station /usr/bin/wiatrownik-station-sim /usr/libexec/wiatrownik/wiatrownik-serve-setup
  /usr/bin/wiatrownik-desktop
  /usr/lib/systemd/user/wiatrownik-serve.service /usr/lib/systemd/user/wiatrownik-watch.service
  /usr/share/applications/wiatrownik.desktop
  /usr/share/icons/hicolor/scalable/apps/wiatrownik.svg
  /usr/share/doc/wiatrownik/copyright /usr/share/doc/wiatrownik/changelog.gz
)
for size in 48x48 64x64 128x128 256x256; do
  expected+=("/usr/share/icons/hicolor/$size/apps/wiatrownik.png")
done
for m in maps/*; do expected+=("/usr/share/wiatrownik/maps/$(basename "$m")"); done
if [ -f tools/chart-service/CMakeLists.txt ]; then
  expected+=(/usr/bin/wiatrownik-chart-service /usr/lib/systemd/user/wiatrownik-chart.service)
fi
# Every program in /usr/bin has its man page.
while read -r f; do
  case $f in /usr/bin/?*) expected+=("/usr/share/man/man1/$(basename "$f").1.gz") ;; esac
done <"$WORK/files"
for f in "${expected[@]}"; do grep -qxF "$f" "$WORK/files" || bad "missing $f"; done

depends=$(dpkg-deb -f "$DEB" Depends)
for d in libqt6core6 libqt6widgets6 libqt6serialport6 libqt6sql6-sqlite qt6-qpa-plugins libmosquitto1 libjs-strophe; do
  grep -q "\b$d\b" <<<"$depends" || bad "Depends lacks $d: $depends"
done

dpkg-deb -x "$DEB" "$WORK/root"
for exe in "$WORK"/root/usr/bin/wiatrownik "$WORK"/root/usr/bin/wiatrownik-station \
  "$WORK"/root/usr/bin/wiatrownik-station-sim; do
  [[ $(file -b "$exe") == ELF* ]] || bad "$exe is not a program"
done
desktop-file-validate "$WORK/root/usr/share/applications/wiatrownik.desktop" | grep -v ': hint: ' \
  >"$WORK/desktop.out" || true
[ -s "$WORK/desktop.out" ] && bad "desktop-file-validate: $(cat "$WORK/desktop.out")"
# The package says what it serves.
description=$(dpkg-deb -f "$DEB" Description)
for word in 'web' 'Home Assistant'; do
  grep -qF "$word" <<<"$description" || bad "Description does not name $word"
done
# The station PC's unit runs the program without widgets and needs no account.
grep -q '^ExecStart=/usr/bin/wiatrownik-station .*--serve-if-account' \
  "$WORK/root/usr/lib/systemd/user/wiatrownik-serve.service" ||
  bad "the serving unit does not run wiatrownik-station --serve-if-account"
# The watcher's unit runs the program without widgets with --watch.
grep -q '^ExecStart=/usr/bin/wiatrownik-station --watch ' \
  "$WORK/root/usr/lib/systemd/user/wiatrownik-watch.service" ||
  bad "the watcher's unit does not run wiatrownik-station --watch"
zcat "$WORK/root/usr/share/man/man1/wiatrownik.1.gz" >"$WORK/man.1"
for word in '\-\-headless' '\-\-log\-file' '\-\-watch' ReconnectSeconds AllowedClients KeepDays CAFile WatchSeconds; do
  grep -qF -- "$word" "$WORK/man.1" || bad "man page lacks $word"
done

# systemd-analyze verify wants the commands at their paths: the units are
# checked with their /usr/bin/ and /usr/libexec/ pointing into the unpacked package. It needs
# a runtime directory for the user manager, which a container may not have.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d -p "$WORK")}
mkdir -p "$WORK/units"
for unit in "$WORK"/root/usr/lib/systemd/user/*.service; do
  sed "s|/usr/bin/|$WORK/root/usr/bin/|g; s|/usr/libexec/|$WORK/root/usr/libexec/|g" "$unit" >"$WORK/units/$(basename "$unit")"
done
if out=$(systemd-analyze verify --user --man=no "$WORK"/units/*.service 2>&1) && [ -z "$out" ]; then
  :
else
  bad "systemd-analyze verify: $out"
fi

# The units' sandbox, rated as systemd rates it.
for unit in "$WORK"/units/*.service; do
  if ! out=$(systemd-analyze security --user --offline=true \
    --threshold="${SECURITY_THRESHOLD:-40}" "$unit" 2>&1); then
    bad "systemd-analyze security $(basename "$unit"): $(grep 'Overall exposure' <<<"$out")"
  fi
done

# lintian: an error fails; warnings are printed.
if out=$(lintian --tag-display-limit 0 "$DEB" 2>&1); then :; fi
[ -n "$out" ] && echo "$out"
grep -q '^E: ' <<<"$out" && bad "lintian reports errors"

[ $fail -eq 0 ] && echo "package OK: $DEB"
exit $fail
