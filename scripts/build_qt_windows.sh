#!/usr/bin/env bash
# Builds a static Qt 6 for Windows (MinGW-w64, 64-bit or 32-bit) from
# Debian's own qt6-base source package, the same version as the host's Qt,
# whose moc, rcc and uic serve as the host tools. Only what the window
# needs: Core, Gui, Widgets, the windows platform plugin and its style (no
# Direct2D plugin, no image format plugins: PNG is built into Gui). The
# DirectWrite 3 font database goes with Direct2D (Qt builds it only with
# that), and the window draws with FreeType anyway.
#
# The result goes to a cache folder outside the tree, one per architecture
# and Qt version, reused until that version, this recipe or the toolchain
# file changes; both architectures share one unpacked source:
#   scripts/build_qt_windows.sh [x86_64|i686]   prints the Qt prefix on its last line
# VX_QT_CACHE overrides ${XDG_CACHE_HOME:-$HOME/.cache}/vexilon64.
# The source is fetched with a private apt state whose deb-src entries are
# the machine's own apt sources turned into source entries, so a machine
# behind a local mirror or proxy fetches from there, and the machine's own
# apt settings and package lists stay as they are.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VX_JOBS:-$(nproc)}
arch=${1:-x86_64}
toolchain=$repo/cmake/mingw-w64-$arch.cmake
[ -f "$toolchain" ] || { echo "build_qt_windows.sh: no toolchain file for '$arch' (x86_64 or i686)" >&2; exit 2; }

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
cache=${VX_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vexilon64}
prefix=$cache/qt-mingw-$arch-${qt_version//[:+~]/_}
work=$cache/work-${qt_version//[:+~]/_}

# What the build below depends on; a change here rebuilds Qt.
recipe=$( (sed -n '/^# recipe-start/,/^# recipe-end/p' "$0" && cat "$toolchain" "$repo/cmake/mingw-w64-common.cmake") | sha256sum | cut -c1-16)
stamp=$prefix/.vexilon64-recipe
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
  echo "$prefix"
  exit 0
fi

fetch_source() {
  local apt=$work/apt
  rm -rf "$apt"
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$work/src"
  local list parts
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  python3 "$repo/scripts/apt_deb_src.py" "$list" "$parts" "$apt/sources.list" "$apt/parts"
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
  local tree=$work/src/tree build=$work/build-$arch
  rm -rf "$build"
  cmake -S "$tree" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_static_runtime=ON \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_icu=OFF -DFEATURE_harfbuzz=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF
  cmake --build "$build" -j "$jobs"
  rm -rf "$prefix"
  cmake --install "$build" >/dev/null
  # The licences ship beside the program.
  cp -r "$tree/LICENSES" "$prefix/LICENSES"
}
# recipe-end

# The unpacked source is kept with the cache and fetched again only when missing.
[ -f "$work/src/tree/.vexilon64-unpacked" ] || fetch_source >&2
configure_and_build >&2
echo "$recipe" >"$stamp"
rm -rf "$work/build-$arch"
echo "$prefix"
