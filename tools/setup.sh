#!/bin/sh
# Installs the Debian packages that building, running and testing Kestrune
# need, but only those that are missing. Safe to run again and again.
set -eu

packages="
g++ cmake make pkg-config
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libx11-dev
libgtest-dev googletest
xvfb xauth openbox x11-utils xfwm4 i3-wm libxtst-dev
fonts-liberation
wine wine64 dosbox
g++-mingw-w64-x86-64
desktop-file-utils appstream dpkg-dev file man-db
libbenchmark-dev libxdamage-dev libxtst-dev
"
[ -n "${KESTRUNE_EXTRA_PACKAGES:-}" ] && packages="$packages $KESTRUNE_EXTRA_PACKAGES"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

# Installing needs root: as root directly, otherwise through sudo, which may
# ask for the password when there is a terminal to ask on.
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "tools/setup.sh: these Debian packages are missing:$missing" >&2
        echo "Installing them needs root, and sudo is not installed. As root, run" >&2
        echo "    apt-get update && apt-get install$missing" >&2
        echo "then run make again." >&2
        exit 1
    fi
    if ! sudo -n true 2>/dev/null && ! (true </dev/tty) 2>/dev/null; then
        echo "tools/setup.sh: these Debian packages are missing:$missing" >&2
        echo "Installing them needs sudo, which wants a password here, and there is no terminal to ask for it." >&2
        echo "Run this in a terminal (or the same without sudo as root)," >&2
        echo "    sudo apt-get update && sudo apt-get install$missing" >&2
        echo "then run make again." >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "Installing missing packages:$missing"
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package manager's lock: wait for it rather than fail.
lock="-o DPkg::Lock::Timeout=600"
# shellcheck disable=SC2086
$sudo apt-get $lock update -qq
# shellcheck disable=SC2086
$sudo apt-get $lock install -y -qq --no-install-recommends $missing
