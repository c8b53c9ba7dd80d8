#!/bin/bash
# Configures and builds the Windows cross tree with MinGW-w64.
#
#   tools/windows/cross.sh CROSS_DIR HOST_BUILD [--whole-program]
#
# With the static Qt for Windows in the cache (tools/windows/qt.sh), the whole
# program is built: kestrune.exe, its tests and the screenshot tool, the
# pictures painted by HOST_BUILD's kestrune_artgen. Without it only the core,
# the Windows platform layer and their tests; --whole-program makes that an
# error instead. The output of each step goes to CROSS_DIR.configure.log and
# CROSS_DIR.build.log; a failing step says so and shows the end of its log.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cross=$1 host=$2 whole=${3:-}
mkdir -p "$cross"
cross=$(cd "$cross" && pwd)
host=$(cd "$host" && pwd)

failed() {
    echo "make windows: $1 failed; the end of its log, $2:" >&2
    tail -n 40 "$2" >&2
    exit 1
}

qt=$("$root/tools/windows/qt.sh" prefix)
if [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    qt_options=(-DKESTRUNE_WITH_QT=ON "-DKESTRUNE_QT_MINGW=$qt"
        "-DKESTRUNE_HOST_ARTGEN=$host/assets/kestrune_artgen"
        "-DKESTRUNE_ZIP=$(dirname "$cross")/kestrune-$(sed -n 's/^project(Kestrune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")-win64.zip")
    targets=(all kestrune_zip)
    what="the whole program"
elif [ "$whole" = --whole-program ]; then
    echo "make windows: the static Qt for Windows is not in $qt (tools/windows/qt.sh build makes it)" >&2
    exit 1
else
    qt_options=(-DKESTRUNE_WITH_QT=OFF -DKESTRUNE_QT_MINGW= -DKESTRUNE_HOST_ARTGEN=)
    targets=(all)
    what="the core and the Windows layer (no Qt for Windows yet: make windows builds it)"
fi

echo "Windows cross build of $what in $cross"
cmake -S "$root" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${qt_options[@]}" >"$cross.configure.log" 2>&1 \
    || failed "configuring the Windows cross build (cmake)" "$cross.configure.log"
: >"$cross.build.log"
for target in "${targets[@]}"; do
    cmake --build "$cross" -j"${JOBS:-$(nproc)}" --target "$target" >>"$cross.build.log" 2>&1 \
        || failed "building $target in the Windows cross build" "$cross.build.log"
done
