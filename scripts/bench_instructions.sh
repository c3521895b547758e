#!/usr/bin/env bash
# Instructions per byte of the receive path next to libvterm's screen layer,
# counted with callgrind as (3 passes - 1 pass) / 2 / bytes, on the project's
# benchmark streams and on streams from an independent generator
# (bench/foreign_streams.py). A benchmark, not a test.
#   scripts/bench_instructions.sh [BUILD_DIR]        (default: build)
# Environment: FOREIGN_BYTES (1000000), SEED (7).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
FOREIGN_BYTES=${FOREIGN_BYTES:-1000000}
SEED=${SEED:-7}

"$ROOT/scripts/deps.sh" --bench
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$("$ROOT"/scripts/jobs.sh)" --target bench_receive >/dev/null
BENCH=$BUILD_DIR/bench_receive
WORK=$(mktemp -d /tmp/vx-ipb.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

for kind in text full scroll; do
  python3 "$ROOT/bench/foreign_streams.py" "$kind" "$FOREIGN_BYTES" "$WORK/foreign_$kind.bin" --seed "$SEED"
done

# The total instructions of one run, callgrind's summary.
count() {
  local out=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
  sed -n 's/^summary: //p' "$out"
}

# One line of the table: name, bytes, then the stream's arguments.
jobs=()
run_case() {
  local name=$1 bytes=$2
  shift 2
  (
    local v1 v3 l1 l3
    v1=$(count "$WORK/$name.v1" "$BENCH" --passes 1 "$@")
    v3=$(count "$WORK/$name.v3" "$BENCH" --passes 3 "$@")
    l1=$(count "$WORK/$name.l1" "$BENCH" --passes 1 "$@" --libvterm)
    l3=$(count "$WORK/$name.l3" "$BENCH" --passes 3 "$@" --libvterm)
    echo "$name $bytes $v1 $v3 $l1 $l3" >"$WORK/$name.row"
  ) &
  jobs+=($!)
}

STREAM_BYTES=$((4 << 20))
run_case project_text $STREAM_BYTES text
run_case project_full $STREAM_BYTES full
run_case project_scroll $STREAM_BYTES scroll
for kind in text full scroll; do
  run_case "foreign_$kind" "$(stat -c %s "$WORK/foreign_$kind.bin")" --file "$WORK/foreign_$kind.bin"
done
for j in "${jobs[@]}"; do wait "$j"; done

echo "| stream | bytes | vexilon64 instr/byte | libvterm instr/byte | ratio |"
echo "|---|---|---|---|---|"
for name in project_text project_full project_scroll foreign_text foreign_full foreign_scroll; do
  read -r n bytes v1 v3 l1 l3 <"$WORK/$name.row"
  python3 -c "
n, b, v1, v3, l1, l3 = '$n', $bytes, $v1, $v3, $l1, $l3
v = (v3 - v1) / 2 / b
l = (l3 - l1) / 2 / b
print('| %s | %d | %.1f | %.1f | %.3f |' % (n.replace('_', ' '), b, v, l, v / l))"
done
