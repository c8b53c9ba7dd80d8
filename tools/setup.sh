#!/bin/sh
# Installs the Debian packages that a make target needs, but only those that
# are missing. Safe to run again and again.
#
#   tools/setup.sh [SET | PACKAGE]...        (no argument: run)
#
# The sets, each for one make target:
#   run      building and running the program
#   test     run, and the tools the tests start (X server, window manager,
#            DOSBox, Wine, MinGW-w64, the packaging checkers, sudo)
#   bench    run, and Google Benchmark with the X libraries it measures with
#   fuzz     clang with libFuzzer
#   windows  run, and the cross build for Windows
# Any other word is taken as the name of a Debian package.
set -eu

# libxkbcommon-dev: Qt's own CMake files look for it when Qt Gui is found, and
# print a "Could NOT find XKB" line for each module without it. libxrandr-dev:
# the monitors, for the middle of the one a game's window is on.
# libzip-dev: the directories of the zips in the game folder, for the map list.
run="
g++ cmake make pkg-config
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libx11-dev libxrandr-dev libxkbcommon-dev
libzip-dev
fonts-liberation fonts-wine
"
windows="
g++-mingw-w64-x86-64 googletest wine wine64 ninja-build perl dpkg-dev
"
test="
libgtest-dev googletest
xvfb xauth openbox x11-utils xfwm4 i3-wm libxtst-dev libsdl2-dev
dosbox
desktop-file-utils appstream dpkg-dev file man-db
sudo
$windows
"
bench="
libbenchmark-dev libxdamage-dev libxtst-dev
xvfb xauth openbox x11-utils dbus-daemon
"
fuzz="
clang libclang-rt-14-dev
"

[ $# -eq 0 ] && set -- run
packages=""
for word in "$@" ${KESTRUNE_EXTRA_PACKAGES:-}; do
    case $word in
    run) packages="$packages $run" ;;
    test) packages="$packages $run $test" ;;
    bench) packages="$packages $run $bench" ;;
    windows) packages="$packages $run $windows" ;;
    fuzz) packages="$packages $fuzz" ;;
    *) packages="$packages $word" ;;
    esac
done

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "Packages: none missing"
    exit 0
fi
count=$(echo $missing | wc -w)

# words FIRST INDENT WORD...: the words on lines of at most 80 columns, the
# first line starting with FIRST, the others indented by INDENT; with " \" at
# the end of all but the last when CONTINUED=1 (a command to paste as it is).
words() {
    first=$1 indent=$2
    shift 2
    printf '%s\n' "$@" | awk -v first="$first" -v indent="$indent" -v continued="${CONTINUED:-0}" '
        BEGIN { start = first }
        { if (line != "" && length(start line " " $0) + 2 * continued > 80) { print start line (continued ? " \\" : ""); start = indent; line = $0 }
          else line = (line == "" ? $0 : line " " $0) }
        END { if (line != "") print start line }'
}

# shellcheck disable=SC2086
words "Packages: $count missing: " "    " $missing

# Installing needs root. When this script cannot get it (no sudo, sudo refused,
# or no terminal for sudo's password), it says why and what to run as root, and
# fails, so that make stops before building.
# shellcheck disable=SC2086
needs_root() {
    {
        for line in "$@"; do echo "$line"; done
        echo "As root, run"
        echo "    apt-get update && apt-get install -y --no-install-recommends \\"
        CONTINUED=1 words "        " "        " $missing
        echo "then run make again."
    } >&2
    exit 1
}

# As root directly, otherwise through sudo. sudo -v asks for the password on
# the terminal where there is one, and refuses a user that the sudoers file
# does not let in (its own message says why); either way nothing has been
# installed yet.
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        needs_root "Installing them needs root, and sudo is not installed."
    fi
    if ! sudo -n true 2>/dev/null; then
        if ! (true </dev/tty) 2>/dev/null; then
            needs_root "Installing them needs root. sudo wants a password, and there is no terminal" \
                "here to ask for it on: run make again in a terminal, or do this instead."
        fi
        if ! sudo -v; then
            needs_root "Installing them needs root, and sudo refused (its message is above)."
        fi
    fi
    sudo="sudo"
fi

# The package manager's own output goes to a log, named when a step fails.
log=${KESTRUNE_SETUP_LOG:-$(cd "$(dirname "$0")/.." && pwd)/build/setup.log}
mkdir -p "$(dirname "$log")"
: >"$log"
step() {
    what=$1
    shift
    printf 'Packages: %s: ' "$what"
    echo "\$ $*" >>"$log"
    status=0
    "$@" >>"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -eq 0 ]; then
        echo "done ($log)"
        return
    fi
    echo "failed"
    # sudo that lets the user in but not to run apt-get ends with status 1 and
    # its own message (apt-get fails with 100).
    if [ -n "$sudo" ] && [ "$status" -eq 1 ] \
        && tail -n 2 "$log" | grep -Eq '^(sudo: |Sorry, user )|is not in the sudoers file'; then
        tail -n 1 "$log" >&2
        needs_root "Installing them needs root, and sudo refused (its message is above)."
    fi
    echo "Packages: that failed; the package manager's output is in $log. Its end:" >&2
    tail -n 15 "$log" >&2
    exit 1
}
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package manager's lock: wait for it rather than fail.
lock="-o DPkg::Lock::Timeout=600"
# shellcheck disable=SC2086
step "updating Debian's package lists" $sudo apt-get $lock update -q
# shellcheck disable=SC2086
step "installing them" $sudo apt-get $lock install -y -q --no-install-recommends $missing
