#!/bin/sh
# Starts Kestrune on the demo game folder that the build made. Kestrune keeps
# its Kestrune.cfg in its current directory; for the demo that is
# <build>/demo-run, pointed at <build>/demo-game/ on the first run.
set -eu
shown=${1:-build}
build=$(cd "$shown" && pwd)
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
        echo "make run: Kestrune needs a graphical session, and there is none here:" >&2
        echo "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set. Run it from a" >&2
        echo "terminal on your desktop. The build is done: $shown/kestrune, and the" >&2
        echo "demo game folder is $shown/demo-game." >&2
        exit 1
    fi
    ;;
esac
if [ ! -x "$build/kestrune" ]; then
    echo "$shown/kestrune is not built yet; the demo game folder is in $shown/demo-game" >&2
    exit 1
fi
echo "Starting: $shown/kestrune on the demo game folder $shown/demo-game"
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    exec "$build/kestrune"
fi
# Outside a desktop session there is no runtime folder: Kestrune and the game
# get a private one (mode 0700) for this run, rather than Qt's warning and one
# in /tmp shared by every run.
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-runtime.XXXXXX")
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
"$build/kestrune" || status=$?
exit "$status"
