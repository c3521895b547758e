#!/usr/bin/env bash
# Renders the committed PNG icons from vexilon64.svg; run after editing it.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
cd "$HERE/icons"
if ! command -v rsvg-convert >/dev/null || ! command -v convert >/dev/null; then
  "$HERE/../scripts/deps.sh" --icons
fi
for size in 48 128; do
  rsvg-convert -w "$size" -h "$size" vexilon64.svg -o "vexilon64-$size.png"
done
# The Windows programs' icon, every size Explorer asks for.
convert vexilon64-128.png -define icon:auto-resize=128,64,48,32,16 vexilon64.ico
