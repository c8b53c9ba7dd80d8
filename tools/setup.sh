#!/bin/sh
# Installs the Debian packages that a make target needs, but only those that
# are missing. Safe to run again and again.
#
#   tools/setup.sh [SET | PACKAGE]...        (no argument: run)
#
# The sets, each for one make target:
#   run      building and running the program
#   test     run, and the tools the tests start (X server, window manager,
#            DOSBox, Wine, MinGW-w64, the packaging checkers)
#   bench    run, and Google Benchmark with the X libraries it measures with
#   fuzz     clang with libFuzzer
#   windows  run, and the cross build for Windows
# Any other word is taken as the name of a Debian package.
set -eu

# libxkbcommon-dev: Qt's own CMake files look for it when Qt Gui is found, and
# print a "Could NOT find XKB" line for each module without it.
run="
g++ cmake make pkg-config
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libx11-dev libxkbcommon-dev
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

[ -z "$missing" ] && exit 0
count=$(echo $missing | wc -w)
noun=packages; [ "$count" -eq 1 ] && noun=package
# The command this script runs; the same is printed when it cannot run it.
install="apt-get install -y --no-install-recommends$missing"
# Installing needs root: as root directly, otherwise through sudo, which may
# ask for the password when there is a terminal to ask on.
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "tools/setup.sh: missing $count Debian $noun:$missing" >&2
        echo "Installing them needs root, and sudo is not installed. As root, run" >&2
        echo "    apt-get update && $install" >&2
        echo "then run make again." >&2
        exit 1
    fi
    if ! sudo -n true 2>/dev/null && ! (true </dev/tty) 2>/dev/null; then
        echo "tools/setup.sh: missing $count Debian $noun:$missing" >&2
        echo "Installing them needs sudo, which wants a password here, and there is no terminal to ask for it." >&2
        echo "Run this in a terminal (or the same without sudo as root)," >&2
        echo "    sudo apt-get update && sudo $install" >&2
        echo "then run make again." >&2
        exit 1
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
    echo "setup: $what"
    echo "\$ $*" >>"$log"
    if ! "$@" >>"$log" 2>&1 </dev/null; then
        echo "setup: that failed; the package manager's output is in $log. Its end:" >&2
        tail -n 15 "$log" >&2
        exit 1
    fi
}
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package manager's lock: wait for it rather than fail.
lock="-o DPkg::Lock::Timeout=600"
# shellcheck disable=SC2086
step "updating Debian's package lists" $sudo apt-get $lock update -q
# shellcheck disable=SC2086
step "installing $count $noun:$missing" $sudo apt-get $lock install -y -q --no-install-recommends $missing
