#!/bin/bash
# Kestrune's Windows targets, from the host build's CTest:
#   run-under-wine.sh build SOURCE_DIR CROSS_DIR HOST_BUILD
#       configures and builds the MinGW-w64 cross tree in CROSS_DIR
#       (tools/windows/cross.sh: the whole program once make windows has
#       built the static Qt for Windows, else the core and the Windows layer)
#   run-under-wine.sh program SOURCE_DIR CROSS_DIR PROGRAM.exe...
#       as test, when the cross tree holds the whole program
#   run-under-wine.sh test CROSS_DIR PROGRAM.exe...
#       runs each test program under wine, in a wine prefix made for this run
#       in CROSS_DIR/wineprefix, on a private Xvfb; at the end the wineserver
#       and the Xvfb are ended, so nothing is left running, and the wineserver's
#       own temporary folder is removed.
# Exit code 77 means skipped, as the line printed says: a tool is missing, or
# every test ran and none failed but some skipped themselves.
set -u

skip() {
    echo "skipped: $*"
    exit 77
}

mode=${1:-}
case "$mode" in
build)
    src=$2 cross=$3 host=$4
    command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 \
        || skip "the Windows tests need the MinGW-w64 compiler x86_64-w64-mingw32-g++ (Debian: g++-mingw-w64-x86-64; tools/setup.sh installs it)"
    bash "$src/tools/windows/cross.sh" "$cross" "$host"
    ;;
program)
    src=$2 cross=$3
    qt=$(bash "$src/tools/windows/qt.sh" prefix)
    [ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] \
        || skip "the whole Windows program is built and tested once its static Qt is there: run make windows (it builds it into $qt)"
    shift 3
    exec bash "$0" test "$cross" "$@"
    ;;
test)
    cross=$2
    shift 2
    command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 \
        || skip "the Windows tests need the MinGW-w64 compiler x86_64-w64-mingw32-g++ (Debian: g++-mingw-w64-x86-64)"
    for tool in wine wineserver Xvfb; do
        command -v "$tool" >/dev/null 2>&1 \
            || skip "the Windows tests need $tool (Debian: wine wine64 xvfb; tools/setup.sh installs them)"
    done
    for program in "$@"; do
        [ -f "$program" ] || { echo "missing $program: the Windows cross build did not make it"; exit 1; }
    done

    run="$cross/wine-run"
    rm -rf "$run"
    mkdir -p "$run"
    export WINEPREFIX="$cross/wineprefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No Mono or Gecko to offer, no menu entries written into the user's desktop.
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    unset WAYLAND_DISPLAY
    # Wine turns Windows file names into Unix ones through the locale: names
    # such as "Shadow Warrior ü 影" need UTF-8, whatever the caller has set.
    export LC_ALL=C.UTF-8
    unset LANGUAGE
    # The wineserver makes its socket folder (wine-XXXXXX) in TMPDIR: a folder
    # of this run, removed at the end, instead of one left in the system's.
    TMPDIR=$(mktemp -d -t kestrune-wineserver.XXXXXX) || { echo "mktemp failed"; exit 1; }
    export TMPDIR

    xvfb=""
    cleanup() {
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
        if [ -n "$xvfb" ]; then
            kill "$xvfb" 2>/dev/null
            wait "$xvfb" 2>/dev/null
        fi
        rm -rf "$TMPDIR"
    }
    trap cleanup EXIT
    trap 'exit 1' INT TERM

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
    xvfb=$!
    display=""
    for _ in $(seq 300); do # up to 30 s on a busy machine
        display=$(head -n1 "$run/display" 2>/dev/null)
        [ -n "$display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$display" ] || { cat "$run/xvfb.log"; echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$display"

    rm -rf "$WINEPREFIX"
    started=$(date +%s)
    wine wineboot --init >"$run/wineboot.log" 2>&1 \
        || { cat "$run/wineboot.log"; echo "making the wine prefix $WINEPREFIX failed"; exit 1; }
    # A wine desktop of its own: wine then manages the windows as Windows does
    # (frames, maximizing to the work area, the foreground), with no X window
    # manager in between. It takes effect when the wineserver starts again.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$run/wineboot.log" 2>&1 \
        && wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >>"$run/wineboot.log" 2>&1 \
        || { cat "$run/wineboot.log"; echo "setting up the wine desktop failed"; exit 1; }
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    echo "wine prefix $WINEPREFIX made in $(( $(date +%s) - started )) s ($(wine --version 2>/dev/null))"

    # A drive of its own (K:) for the tests that start a game from a drive root.
    mkdir -p "$run/drive-k"
    ln -s "$run/drive-k" "$WINEPREFIX/dosdevices/k:"
    export KESTRUNE_TEST_DRIVE=K:

    status=0
    for program in "$@"; do
        echo "== wine $program"
        (cd "$run" && wine "$program" --gtest_color=no) >"$run/output" 2>&1
        code=$?
        cat "$run/output"
        [ $code -eq 0 ] || { echo "FAILED under wine: $program"; status=1; }
        # The cases that skipped themselves, by name ("[  SKIPPED ] Suite.Name (0 ms)").
        grep -E '^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)' "$run/output" | sed "s|^|${program##*/}: |" >>"$run/skipped"
    done
    if [ $status -eq 0 ] && [ -s "$run/skipped" ]; then
        skip "$(wc -l <"$run/skipped") test case(s) skipped themselves under wine:
$(cat "$run/skipped")"
    fi
    exit $status
    ;;
*)
    echo "usage: $0 build SOURCE_DIR CROSS_DIR HOST_BUILD | test CROSS_DIR PROGRAM.exe... | program SOURCE_DIR CROSS_DIR PROGRAM.exe..." >&2
    exit 2
    ;;
esac
