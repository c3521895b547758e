#!/usr/bin/env bash
# Fails when a C++ source under engine/ render/ app/ tools/ tests/ bench/
# fuzz/ is not formatted as .clang-format says (clang-format --dry-run -Werror).
#   scripts/check_format.sh          check
#   scripts/check_format.sh --count  print how many lines formatting would change
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/deps.sh --test
mapfile -t files < <(git ls-files --cached --others --exclude-standard \
  engine render app tools tests bench fuzz | grep -E '\.(cpp|h)$')
if [ "${1:-}" = "--count" ]; then
  changed=0
  changed_files=0
  for f in "${files[@]}"; do
    n=$(clang-format "$f" | diff "$f" - | grep -c '^<' || true)
    changed=$((changed + n))
    [ "$n" -eq 0 ] || changed_files=$((changed_files + 1))
  done
  echo "$changed of $(cat "${files[@]}" | wc -l) lines in $changed_files of ${#files[@]} files would change"
  exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
