#!/usr/bin/env bash
# Renders the committed PNG icons from vexilon64.svg; run after editing it.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
cd "$HERE/icons"
if ! command -v rsvg-convert >/dev/null; then
  "$HERE/../scripts/deps.sh" --icons
fi
for size in 48 128; do
  rsvg-convert -w "$size" -h "$size" vexilon64.svg -o "vexilon64-$size.png"
done
