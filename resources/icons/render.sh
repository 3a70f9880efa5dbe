#!/usr/bin/env bash
# Renders the desktop icon's sizes from hicolor/scalable/wiatrownik.svg with
# ImageMagick; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")/hicolor"
for s in 48 64 128 256; do
  mkdir -p "${s}x${s}"
  convert -background none -density 600 scalable/wiatrownik.svg -resize "${s}x${s}" \
    "png32:${s}x${s}/wiatrownik.png"
done
