#!/bin/bash
# make windows: the whole program for 64-bit Windows, cross-built here.
#
#   tools/windows/make-windows.sh [BUILD]      (BUILD defaults to build)
#
# 1. installs what the cross build needs and is missing (tools/setup.sh);
# 2. builds the picture generator in the native build BUILD/;
# 3. builds the static Qt for Windows once, into the cache outside the clone
#    (tools/windows/qt.sh; minutes the first time, nothing after);
# 4. cross-builds everything into BUILD/win64/ and packs
#    BUILD/kestrune-<version>-win64.zip (tools/windows/cross.sh).
# A failing step says which one and where its log is.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
started=$(date +%s)

echo "make windows [1/4]: packages"
"$root/tools/setup.sh" windows \
    || { echo "make windows: installing the packages failed (apt's messages are above)" >&2; exit 1; }

echo "make windows [2/4]: the picture generator for the build machine, in $build"
log=$build/windows-host.log
{
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j"${JOBS:-$(nproc)}" --target kestrune_artgen
} >"$log" 2>&1 || {
    echo "make windows: building the picture generator failed; the end of its log, $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
}

echo "make windows [3/4]: the static Qt for Windows"
"$root/tools/windows/qt.sh" build || exit 1
echo "  $("$root/tools/windows/qt.sh" prefix)"

echo "make windows [4/4]: cross build"
"$root/tools/windows/cross.sh" "$build/win64" "$build" --whole-program

exe=$build/win64/kestrune.exe
zip=$(ls -t "$build"/kestrune-*-win64.zip | head -n1)
size() { du -h --apparent-size "$1" | cut -f1; }
echo "make windows: done in $(( $(date +%s) - started )) s"
echo "  $exe ($(size "$exe"), $(size "$build/win64/packaging/windows/stage/"*/kestrune.exe) stripped)"
echo "  $zip ($(size "$zip"))"
