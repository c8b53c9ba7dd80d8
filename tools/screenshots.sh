#!/bin/sh
# Takes a picture of every Kestrune window (splash, the four pages of the main
# window, viewer, help, about) on the demo game folder, under a private X
# server with openbox, and writes them as PNG files.
#
#   tools/screenshots.sh [BUILD_FOLDER [OUTPUT_FOLDER [SCALE...]]]
#
# BUILD_FOLDER defaults to build/, OUTPUT_FOLDER to docs/screenshots/. Each
# SCALE (device pixels to a pixel, default 1) is one run of the program with
# QT_SCALE_FACTOR at that scale; its pictures are named main-run@2x.png and so
# on, those at 1 main-run.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/screenshots}
[ $# -gt 2 ] && shift 2 || set -- 1
for scale in "$@"; do
    case $scale in
    *[!0-9.]* | "" | .* | *. | *.*.*)
        echo "screenshots.sh: $scale is not a scale (1, 1.5, 2, ...)" >&2
        exit 2
        ;;
    esac
done
# The screen holds the windows at the largest scale.
largest=$(printf '%s\n' "$@" | sort -g | tail -n 1)
screen=$(awk -v s="$largest" 'BEGIN { if (s < 1) s = 1; printf "%dx%dx24", 1024 * s + 0.5, 768 * s + 0.5 }')

for program in Xvfb openbox xprop xwininfo xmessage; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "screenshots.sh: $program is missing; tools/setup.sh installs it" >&2
        exit 1
    fi
done

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target kestrune_screenshots kestrune_demo -j"$(nproc)" >/dev/null
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-screens.XXXXXX")
xvfb=""
wm=""
probe=""
finish() {
    # Our own processes, by their ids.
    [ -n "$probe" ] && kill "$probe" 2>/dev/null && wait "$probe" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# Xvfb picks a free display and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
tries=0
until grep -q . "$tmp/display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "screenshots.sh: Xvfb did not start:" >&2
        cat "$tmp/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY

# openbox with its default settings, not the user's.
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
# openbox announces itself (_NET_SUPPORTING_WM_CHECK) before it manages new
# windows, and a window mapped in between stays unmanaged. So show it probe
# windows, a new one every two seconds, until one is in its _NET_CLIENT_LIST.
managing() {
    xmessage -name kestrune-wm-probe probe >/dev/null 2>&1 &
    probe=$!
    found=1
    for _ in $(seq 20); do
        id=$(xwininfo -name kestrune-wm-probe 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
        if [ -n "$id" ] && xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw -- "$id"; then
            found=0
            break
        fi
        sleep 0.1
    done
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    probe=""
    return $found
}
tries=0
until managing; do
    tries=$((tries + 1))
    if [ "$tries" -gt 30 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "screenshots.sh: openbox did not start managing windows:" >&2
        cat "$tmp/openbox.log" >&2
        exit 1
    fi
done

# The program's own look: no desktop theme, no scaling but the one asked for.
for scale in "$@"; do
    suffix=""
    [ "$(awk -v s="$scale" 'BEGIN { print (s == 1) }')" = 1 ] || suffix="@${scale}x"
    env -u WAYLAND_DISPLAY -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI -u QT_ENABLE_HIGHDPI_SCALING \
        -u QT_SCALE_FACTOR_ROUNDING_POLICY QT_SCALE_FACTOR="$scale" \
        QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" \
        "$build/tools/screenshots/kestrune_screenshots" "$build/demo-game" "$out" "$suffix"
done
