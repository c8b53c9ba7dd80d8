#!/bin/sh
# Starts Kestrune on the demo game folder that the build made. Kestrune keeps
# its Kestrune.cfg in its current directory; for the demo that is
# <build>/demo-run, pointed at <build>/demo-game/ on the first run.
set -eu
build=$(cd "${1:-build}" && pwd)
run="$build/demo-run"
mkdir -p "$run"
if [ ! -f "$run/Kestrune.cfg" ]; then
    printf '"%s/"\r\n' "$build/demo-game" > "$run/Kestrune.cfg"
fi
cd "$run"
if [ -x "$build/kestrune" ]; then
    exec "$build/kestrune"
fi
echo "build/kestrune is not built yet; the demo game folder is in $build/demo-game" >&2
exit 1
