#!/bin/sh
# Fails when the program given needs a window-system library, directly or
# through another library (ldd follows the whole chain); prints each one.
set -eu
program=$1
if ! list=$(ldd "$program"); then
  echo "ldd cannot read $program" >&2
  exit 2
fi
# A list without Qt Core was not the program's: the check would prove nothing.
case "$list" in
  *libQt6Core*) ;;
  *) echo "ldd lists no Qt Core for $program" >&2; exit 2 ;;
esac
bad=$(printf '%s\n' "$list" |
  grep -E 'libQt6(Gui|Widgets|OpenGL)|libX11|libxcb|libEGL|libGL|libfontconfig|libfreetype' || true)
if [ -n "$bad" ]; then
  printf '%s needs:\n%s\n' "$program" "$bad"
  exit 1
fi
echo "$program needs no Qt Gui, Widgets or window-system library"
