#!/bin/bash
# tools/setup.sh run by a user who may not install packages: the user nobody,
# whom no sudoers rule lets in, with a package that is always missing. Through
# sudo without a terminal (sudo -n wants a password), through sudo on a
# terminal (sudo -v refuses), and with a PATH that has the tools the script
# uses but not sudo. Each time the script has to name the missing package and
# the command to run as root, and fail before it touches the package manager.
#
#   tests/setup/sudo_refused.sh SOURCE
#
# Exits 77 (skipped) where it cannot run as nobody (not root, no such user) or
# where sudo lets nobody in.
set -euo pipefail
export LC_ALL=C
src=$1
package=kestrune-test-absent-package

skip() {
    echo "$1: skipped"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "running the set-up as the user nobody needs root"
id nobody >/dev/null 2>&1 || skip "there is no user nobody here"
group=$(id -gn nobody)
if command -v sudo >/dev/null && ! sudo -l -U nobody | grep -q "is not allowed to run sudo"; then
    skip "sudo lets the user nobody in here"
fi

# A copy of the script in a folder of its own that nobody can reach, whatever
# the modes of the folders that hold the source and build trees.
work=$(mktemp -d /tmp/kestrune-setup-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$src/tools/setup.sh" "$work/setup.sh"
chmod 755 "$work" "$work/setup.sh"
chown nobody "$work"
as_nobody="setpriv --reuid=nobody --regid=$group --clear-groups env HOME=$work KESTRUNE_SETUP_LOG=$work/setup.log"

failed=0
# check NAME EXPECTED-LINE...: the output of the run NAME holds each line.
check() {
    name=$1
    shift
    out=$work/$name.out
    status=$(cat "$work/$name.status")
    problems=""
    [ "$status" -ne 0 ] || problems="$problems; it exited 0"
    for line in "Packages: 1 missing: $package" "$@" "As root, run" \
        "    apt-get update && apt-get install -y --no-install-recommends \\" \
        "        $package" "then run make again."; do
        grep -qxF -- "$line" "$out" || problems="$problems; no line \"$line\""
    done
    if grep -q "^Packages: updating" "$out"; then
        problems="$problems; it went on to the package manager"
    fi
    if [ -n "$problems" ]; then
        echo "FAILED: $name${problems}. Its output:"
        cat "$out"
        failed=1
    else
        echo "passed: $name"
    fi
}

# run NAME COMMAND...: the command's output (without a terminal's carriage
# returns) and status kept under NAME.
run() {
    name=$1
    shift
    status=0
    "$@" >"$work/$name.raw" 2>&1 </dev/null || status=$?
    tr -d '\r' <"$work/$name.raw" >"$work/$name.out"
    echo "$status" >"$work/$name.status"
}

# shellcheck disable=SC2086
if command -v sudo >/dev/null; then
    # No controlling terminal (a new session): sudo -n needs a password.
    run no_terminal setsid -w $as_nobody sh "$work/setup.sh" "$package"
    check no_terminal \
        "Installing them needs root. sudo wants a password, and there is no terminal"
    # On a terminal of its own: sudo -v refuses nobody, and says so.
    run terminal script -qec "$as_nobody sh $work/setup.sh $package" /dev/null
    check terminal \
        "Installing them needs root, and sudo refused (its message is above)."
else
    echo "sudo is not installed (make test installs it): only the run without it"
fi
mkdir "$work/bin"
for tool in sh awk cat dirname dpkg-query grep id mkdir tail wc; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
# shellcheck disable=SC2086
run no_sudo setsid -w $as_nobody PATH="$work/bin" sh "$work/setup.sh" "$package"
check no_sudo "Installing them needs root, and sudo is not installed."
exit "$failed"
