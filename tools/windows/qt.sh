#!/bin/bash
# The static Qt that the Windows program is built against: qtbase from
# Debian's own source package, cross-built with MinGW-w64 for x86_64 Windows.
#
#   tools/windows/qt.sh prefix   prints the folder the finished Qt is (or would be) in
#   tools/windows/qt.sh build    builds it there unless it is there already
#
# The Qt lives outside the clone, in $KESTRUNE_CACHE (default
# ~/.cache/kestrune), in a folder named after the Qt version and a hash of
# everything that shapes the build (configure options, toolchain), so every
# clone on the machine shares it and a changed option builds a new one. It is
# built in a temporary folder and renamed into place only when it is complete:
# a folder with the final name is always a finished Qt. A lock lets a second
# build wait for the first instead of building the same Qt twice.
#
# Debian's qt6-base-dev-tools are the host tools (moc, rcc, uic), so the Qt
# version built is the one those tools have. The source comes through apt with
# a private state (its own sources list, lists and package cache under the
# work folder); the system's apt set-up is neither read for sources nor changed.
set -euo pipefail

cache=${KESTRUNE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrune}
jobs=${JOBS:-$(nproc)}
suite=${KESTRUNE_DEBIAN_SUITE:-bookworm}
mirror=${KESTRUNE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The host tools' version is the version to build.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
upstream=${host_version%%+*}   # 6.4.2+dfsg-10 -> 6.4.2
upstream=${upstream%%-*}

# Everything Kestrune uses: Core, Gui, Widgets, Test (and Concurrent, which is
# small). No OpenGL (INPUT_opengl=no also turns off the dynamic GL that
# FEATURE_opengl=OFF leaves on), no network, SQL, D-Bus or printing. The dfsg
# source lacks the Wintab headers, hence no tablet events. The third-party
# libraries are Qt's own copies, so the program needs no DLL beside it.
configure_options=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DFEATURE_static_runtime=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF
    -DINPUT_opengl=no
    -DFEATURE_tabletevent=OFF
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
)
# The toolchain Qt is built with; it is part of the key, so it lives here
# rather than in the project's cmake/ folder, which may change freely.
toolchain_text='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
'
key=$(printf '%s\n' "$upstream" "${configure_options[@]}" "$toolchain_text" | sha256sum | cut -c1-12)
prefix=$cache/qt-$upstream-mingw64-$key

case "${1:-}" in
prefix)
    echo "$prefix"
    exit 0
    ;;
build) ;;
*)
    echo "usage: $0 prefix|build" >&2
    exit 2
    ;;
esac

[ -n "$upstream" ] || { echo "qt6-base-dev-tools is not installed (tools/setup.sh installs it)" >&2; exit 1; }
[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] && exit 0

mkdir -p "$cache"
exec 9>"$cache/qt-$upstream-mingw64-$key.lock"
if ! flock -n 9; then
    echo "Another build of this Qt is running; waiting for it ($cache)"
    flock 9
fi
[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] && exit 0

# What an interrupted or failed build of this Qt left (the lock says none runs).
rm -rf "$cache/.qt-$upstream-mingw64-$key.building."*
work=$(mktemp -d "$cache/.qt-$upstream-mingw64-$key.building.XXXXXX")
log=$cache/qt-$upstream-mingw64-$key.log
: >"$log"
started=$(date +%s)
elapsed() { local s=$(( $(date +%s) - started )); printf '%d min %02d s' $((s / 60)) $((s % 60)); }

fail() {
    tail -n 20 "$log" >&2
    echo "Building the static Qt for Windows failed at: $1" >&2
    echo "  its log: $log" >&2
    echo "  the work folder, kept for a look until the next try: $work" >&2
    exit 1
}

echo "Building a static Qt $upstream for Windows (MinGW-w64 x86_64) once, into $prefix"
echo "  this takes about 8 minutes with 15 cores and 45 with 2; log: $log"

# 1. The source, through apt with a private state.
echo "[qt 1/4] fetching Debian's qt6-base source ($suite)"
apt_dir=$work/apt
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >"$apt_dir/sources.list"
apt_opts=(
    -o "Dir::State=$apt_dir/state"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "APT::Sandbox::User=$(id -un)"
    -o "Debug::NoLocking=1"
)
apt-get "${apt_opts[@]}" --error-on=any update >>"$log" 2>&1 \
    || fail "reading the source lists of $mirror $suite (apt-get update)"
# The very version of the host tools, else the suite's own (same upstream version).
(cd "$work/src" && { apt-get "${apt_opts[@]}" source --download-only "qt6-base=$host_version" \
    || apt-get "${apt_opts[@]}" source --download-only qt6-base; }) >>"$log" 2>&1 \
    || fail "fetching the qt6-base source (apt-get source)"
dsc=$(ls "$work"/src/qt6-base_*.dsc 2>/dev/null | head -n1)
[ -n "$dsc" ] || fail "fetching the qt6-base source (no .dsc came)"
got=$(basename "$dsc" .dsc); got=${got#qt6-base_}; got=${got%%+*}; got=${got%%-*}
[ "$got" = "$upstream" ] || fail "fetching the qt6-base source: the archive has $got, the host tools are $upstream"
(cd "$work/src" && dpkg-source --no-check -x "$dsc" qtbase) >>"$log" 2>&1 \
    || fail "unpacking the qt6-base source with dpkg-source"
rm -rf "$apt_dir"

# 2. Configure.
echo "[qt 2/4] configuring ($(elapsed))"
mkdir -p "$work/build"
printf '%s' "$toolchain_text" >"$work/toolchain.cmake"
cmake -S "$work/src/qtbase" -B "$work/build" "${configure_options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" >>"$log" 2>&1 \
    || fail "configuring qtbase (cmake)"

# 3. Build, with a progress line now and then.
echo "[qt 3/4] building with $jobs jobs ($(elapsed))"
cmake --build "$work/build" --parallel "$jobs" >>"$log" 2>&1 &
builder=$!
while kill -0 "$builder" 2>/dev/null; do
    sleep 20
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n1 || true)
    [ -n "$step" ] && echo "  $step steps, $(elapsed)"
done
wait "$builder" || fail "building qtbase"

# 4. Install into the temporary folder, then rename it into place.
echo "[qt 4/4] installing ($(elapsed))"
cmake --install "$work/build" --prefix "$work/install" >>"$log" 2>&1 \
    || fail "installing qtbase"
cp "$log" "$work/install/build.log"
rm -rf "$prefix"
mv "$work/install" "$prefix"
rm -rf "$work"
echo "Static Qt $upstream for Windows ready in $(elapsed): $prefix ($(du -sh "$prefix" | cut -f1))"
