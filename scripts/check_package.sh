#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds its Debian package,
# then checks what a desktop and a package manager will see: the files, the
# desktop entry, the AppStream metadata, the manual pages against --help
# and the popup menu (the README too),
# --version without a display, the package's contents and dependencies, and
# lintian.   scripts/check_package.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/vexilon64-package.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

ID=org.vexilon64.Vexilon64
FILES=(
  bin/vexilon64
  bin/vexilon64-replay
  share/applications/$ID.desktop
  share/metainfo/$ID.metainfo.xml
  share/icons/hicolor/scalable/apps/vexilon64.svg
  share/icons/hicolor/48x48/apps/vexilon64.png
  share/icons/hicolor/128x128/apps/vexilon64.png
  share/man/man1/vexilon64.1.gz
  share/man/man1/vexilon64-replay.1.gz
  share/doc/vexilon64/copyright
  share/doc/vexilon64/changelog.gz
)

echo "--- install into a temporary prefix"
cmake --install "$BUILD" --prefix "$TMP/prefix" >/dev/null
P=$TMP/prefix
for f in "${FILES[@]}"; do [ -f "$P/$f" ] || fail "not installed: $f"; done
extra=$(cd "$P" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${FILES[@]}" | sort))
[ -z "$extra" ] || fail "installed but not expected: $extra"
for size in 48 128; do
  file "$P/share/icons/hicolor/${size}x${size}/apps/vexilon64.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size} px icon is not a ${size} x ${size} PNG"
done

desktop-file-validate "$P/share/applications/$ID.desktop" || fail "desktop-file-validate failed"
appstreamcli validate --no-net "$P/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate failed"

echo "--- the programs answer without a display"
for prog in vexilon64 vexilon64-replay; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$P/bin/$prog" --version >"$TMP/version" || fail "$prog --version failed"
  grep -qx "$prog [0-9][0-9.]*" "$TMP/version" || fail "$prog --version printed: $(cat "$TMP/version")"
done
env -u DISPLAY -u WAYLAND_DISPLAY "$P/bin/vexilon64" --help >"$TMP/help" || fail "vexilon64 --help failed"

echo "--- the manual pages"
for page in vexilon64 vexilon64-replay; do
  if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$P/share/man/man1/$page.1.gz" 2>&1 >"$TMP/$page.txt"); then
    fail "man $page failed: $out"
  fi
  [ -z "$out" ] || fail "man $page warns: $out"
done
# Every option --help lists, and every key the README names, is in the page.
grep -oE -- '--[a-z-]+' "$TMP/help" | sort -u | while read -r opt; do
  grep -q -- "$opt" "$TMP/vexilon64.txt" || fail "vexilon64(1) lacks $opt"
done
for key in Enter Alt+Enter Ctrl+Enter F11 F12 Ctrl+Space Ctrl+2 Ctrl+8 Alt+8 Alt+P Alt+Z Alt+L Alt+R Alt+B \
           Alt+1 Alt+2 Alt+3 Alt+4 Alt+7 Alt+A Alt+C Alt+D Alt+U Alt+M "Alt+," "Alt+." \
           Shift+PageUp Shift+PageDown Shift+Home Shift+End Shift+wheel Vexilon64.cfg vexilon64.pal; do
  grep -qF -- "$key" "$TMP/vexilon64.txt" || fail "vexilon64(1) lacks $key"
done
# Every item of the popup menu, submenus' items too, as the window builds
# it (its test holds the menu to this outline), is in the page and the README.
outline=$(sed -n '/kPopupMenuOutline =/,/;$/p' "$ROOT/engine/terminal/popup_menu_model.h" | grep -o '"[^"]*"' |
  tr -d '"\n' | sed 's/\\u2026/…/g')
[ -n "$outline" ] || fail "no menu outline in engine/terminal/popup_menu_model.h"
# The transfer items stand in the outline as {transfers}: the table's rows
# name them.
transfers=$(grep -o '\.menu = "[^"]*"' "$ROOT/engine/transfer/transfer_announcements.cpp" | grep -o '"[^"]*"' |
  tr -d '"' | grep -v '^$' | sed 's/\\u2026/…/g' | paste -sd '|' | sed 's/|/ | /g')
[ -n "$transfers" ] || fail "no transfer menu items in engine/transfer/transfer_announcements.cpp"
outline=${outline/\{transfers\}/$transfers}
flat() { tr -s ' \n' '  ' <"$1"; }
flat "$TMP/vexilon64.txt" >"$TMP/page.flat"
flat "$ROOT/README.md" >"$TMP/readme.flat"
items=0
while read -r item; do
  [ -n "$item" ] && [ "$item" != - ] || continue
  items=$((items + 1))
  grep -qF -- "$item" "$TMP/page.flat" || fail "vexilon64(1) lacks the menu item \"$item\""
  grep -qF -- "$item" "$TMP/readme.flat" || fail "README.md lacks the menu item \"$item\""
done < <(sed 's/ \[/ | /g; s/\]//g' <<<"$outline" | tr '|' '\n' | sed 's/^ *//; s/ *$//')
[ "$items" -gt 40 ] || fail "only $items menu items read from the outline"
for opt in --text --png --tx --state --offline --pasting --font --bright-mode --font-colour --palette --version; do
  grep -q -- "$opt" "$TMP/vexilon64-replay.txt" || fail "vexilon64-replay(1) lacks $opt"
done

echo "--- the Debian package"
(cd "$BUILD" && cpack -G DEB -B "$TMP/deb" >/dev/null) || fail "cpack -G DEB failed"
DEB=$(ls "$TMP"/deb/vexilon64_*.deb)
dpkg-deb --contents "$DEB" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort >"$TMP/contents"
diff -u <(printf '%s\n' "${FILES[@]}" | sort) "$TMP/contents" || fail "the package's contents differ (above)"
depends=$(dpkg-deb --field "$DEB" Depends)
for dep in fonts-dejavu-core libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$DEB" 2>/dev/null | tee "$TMP/lintian" || true
  ! grep -q '^E:' "$TMP/lintian" || fail "lintian reports errors"
fi
echo "package checks passed: $(basename "$DEB"), $(wc -l <"$TMP/contents") files"
