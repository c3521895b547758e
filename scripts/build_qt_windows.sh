#!/usr/bin/env bash
# Builds a static Qt 6 for 64-bit Windows (MinGW-w64) from Debian's own
# qt6-base source package, the same version as the host's Qt, whose moc, rcc
# and uic serve as the host tools. Only what the window needs: Core, Gui,
# Widgets, the windows platform plugin and its style.
#
# The result goes to a cache folder outside the tree, named after the Qt
# version, and is reused until that version (or this recipe) changes:
#   scripts/build_qt_windows.sh        prints the Qt prefix on its last line
# VX_QT_CACHE overrides ${XDG_CACHE_HOME:-$HOME/.cache}/vexilon64.
# The source is fetched with a private apt state, so the machine's own apt
# settings and package lists stay as they are.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VX_JOBS:-$(nproc)}

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
cache=${VX_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vexilon64}
prefix=$cache/qt-mingw-${qt_version//[:+~]/_}
work=$cache/work-${qt_version//[:+~]/_}

# What the build below depends on; a change here rebuilds Qt.
recipe=$(sed -n '/^# recipe-start/,/^# recipe-end/p' "$0" | sha256sum | cut -c1-16)
stamp=$prefix/.vexilon64-recipe
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
  echo "$prefix"
  exit 0
fi

fetch_source() {
  local apt=$work/apt
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$work/src"
  cat >"$apt/sources.list" <<SRC
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
deb-src http://deb.debian.org/debian bookworm-updates main
SRC
  local opts=(-o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt" -o "Dir::Cache::archives=$apt/archives"
    -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root" -qq)
  apt-get "${opts[@]}" update
  (cd "$work/src" && apt-get "${opts[@]}" source --download-only "qt6-base=$qt_version")
  rm -rf "$work/src/tree"
  dpkg-source --no-check -x "$work/src"/qt6-base_*.dsc "$work/src/tree" >/dev/null
  touch "$work/src/tree/.vexilon64-unpacked"
}

# recipe-start
# With OpenGL off the Windows platform plugin still asks the dynamic GL
# loader whether it is a software GL; the answer is "no" without OpenGL.
guard_software_gl() {
  sed -i '/^static inline bool isSoftwareGl()$/,/^}$/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$work/src/tree/src/plugins/platforms/windows/qwindowswindow.cpp"
}

configure_and_build() {
  guard_software_gl
  local tree=$work/src/tree build=$work/build
  rm -rf "$build"
  cmake -S "$tree" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_static_runtime=ON \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_icu=OFF -DFEATURE_harfbuzz=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF
  cmake --build "$build" -j "$jobs"
  rm -rf "$prefix"
  cmake --install "$build" >/dev/null
}
# recipe-end

# The unpacked source is kept with the cache and fetched again only when missing.
[ -f "$work/src/tree/.vexilon64-unpacked" ] || fetch_source >&2
configure_and_build >&2
echo "$recipe" >"$stamp"
rm -rf "$work/build"
echo "$prefix"
