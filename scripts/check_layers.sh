#!/usr/bin/env bash
# The engine's folders in layers: a file may include its own folder and the
# folders below it, never one above. Prints the include graph between the
# folders (how many include lines go from each to each) and fails on an
# include that goes up. The front ends (app/, render/, tools/) reach the
# terminal through the session only: none of them includes the terminal
# itself or its inner parts, directly or through an engine header.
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

# The front ends: not even through an engine header (the session's
# included). Each engine header's includes are read once, then every
# front-end file's includes are followed through them.
inner_re='^terminal/(terminal|component_parts|receive_pump|vt_interpreter)\.h$'
declare -A deps=()
while IFS=: read -r file line; do
  inc=${line#*\"}
  inc=${inc%%\"*}
  [ -f "engine/$inc" ] && deps["${file#engine/}"]+="$inc "
done < <(grep -rH '^#include "' engine --include='*.h')
while IFS= read -r front; do
  declare -A seen=()
  queue=()
  while IFS= read -r inc; do
    [ -f "engine/$inc" ] && queue+=("$inc")
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$front")
  while [ ${#queue[@]} -gt 0 ]; do
    h=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$h]:-}" ] && continue
    seen[$h]=1
    if [[ $h =~ $inner_re ]]; then
      echo "$front reaches engine/$h: front ends reach the terminal through the session" >&2
      status=1
    fi
    for d in ${deps[$h]:-}; do queue+=("$d"); done
  done
  unset seen
done < <(find app render tools -name '*.cpp' -o -name '*.h' | sort)

if [ "${1:-}" = "--graph" ]; then
  for e in "${!edges[@]}"; do echo "$e (${edges[$e]})"; done | sort
fi
exit "$status"
