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
# Kestrune's windows need a graphical session (an X11 or Wayland desktop).
case ${QT_QPA_PLATFORM:-} in
"" | xcb* | wayland*)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "make run: Kestrune needs a graphical session, and there is none here: neither DISPLAY (X11)" >&2
        echo "nor WAYLAND_DISPLAY (Wayland) is set. Run it from a terminal on your desktop. The build is" >&2
        echo "done: $build/kestrune, and the demo game folder is $build/demo-game." >&2
        exit 1
    fi
    ;;
esac
if [ -x "$build/kestrune" ]; then
    exec "$build/kestrune"
fi
echo "build/kestrune is not built yet; the demo game folder is in $build/demo-game" >&2
exit 1
