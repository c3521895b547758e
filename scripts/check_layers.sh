#!/usr/bin/env bash
# The engine's folders in layers: a file may include its own folder and the
# folders below it, never one above. Prints the include graph between the
# folders (how many include lines go from each to each) and fails on an
# include that goes up. The front ends (app/, render/, tools/ and the
# control channel, engine/control) reach the terminal through the session
# only: of the terminal's headers they reach (directly or through an engine
# header) only those the session's facets expose, and a few free helpers
# over those values that name no other terminal part.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(common serial graphics transfer terminal input settings session control)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}

status=0
declare -A edges=()
for dir in engine/*/; do
  from=$(basename "$dir")
  from_rank=$(rank "$from")
  if [ "$from_rank" -lt 0 ]; then
    echo "engine/$from is in no layer: add it to scripts/check_layers.sh" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line; do
    to=${line#*\"}
    to=${to%%/*}
    to_rank=$(rank "$to")
    [ "$to_rank" -lt 0 ] && continue  # a generated header (build_info.h)
    [ "$to" != "$from" ] && edges["$from -> $to"]=$((${edges["$from -> $to"]:-0} + 1))
    if [ "$to_rank" -gt "$from_rank" ]; then
      echo "$file includes ${line#*#include } from a layer above engine/$from" >&2
      status=1
    fi
  done < <(grep -H '^#include "' "$dir"* | sed 's/^\([^:]*\):/\1:/')
done

# The front ends: not even through an engine header. Each engine header's
# includes are read once; what a header reaches is followed through them.
inner_re='^terminal/(terminal|component_parts|receive_pump|vt_interpreter)\.h$'
helpers=(terminal/cp437.h terminal/screen_reading.h terminal/screen_zoom.h)
declare -A deps=()
while IFS=: read -r file line; do
  inc=${line#*\"}
  inc=${inc%%\"*}
  [ -f "engine/$inc" ] && deps["${file#engine/}"]+="$inc "
done < <(grep -rH '^#include "' engine --include='*.h')
# reach FILE...: every engine header the files reach, one a line.
reach() {
  local -A seen=()
  local queue=() h d f inc
  for f in "$@"; do
    while IFS= read -r inc; do
      [ -f "engine/$inc" ] && queue+=("$inc")
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
  done
  while [ ${#queue[@]} -gt 0 ]; do
    h=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$h]:-}" ] && continue
    seen[$h]=1
    echo "$h"
    for d in ${deps[$h]:-}; do queue+=("$d"); done
  done
}
declare -A exposed=()
while IFS= read -r h; do exposed[$h]=1; done < <(reach engine/session/session.h)
for h in "${helpers[@]}"; do exposed[$h]=1; done
check_reach() {  # check_reach WHO FILE...
  local who=$1 h
  shift
  while IFS= read -r h; do
    [[ $h == terminal/* ]] || continue
    if [[ $h =~ $inner_re ]]; then
      echo "$who reaches engine/$h: front ends reach the terminal through the session" >&2
      status=1
    elif [ -z "${exposed[$h]:-}" ]; then
      echo "$who reaches engine/$h, which the session's facets do not expose" >&2
      status=1
    fi
  done < <(reach "$@")
}
for h in "${helpers[@]}"; do check_reach "engine/$h (a free helper)" "engine/$h"; done
while IFS= read -r front; do
  check_reach "$front" "$front"
done < <(find app render tools engine/control -name '*.cpp' -o -name '*.h' | sort)

if [ "${1:-}" = "--graph" ]; then
  for e in "${!edges[@]}"; do echo "$e (${edges[$e]})"; done | sort
fi
exit "$status"
