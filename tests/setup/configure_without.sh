#!/bin/bash
# Configures the source tree as a machine without some Debian packages would:
# in a private mount namespace, the files of the named packages are hidden
# behind overlays whose upper layers hold whiteouts, so CMake finds the system
# as it is without them. The system itself is not changed.
#
#   tests/setup/configure_without.sh SOURCE WORK PACKAGE...
#
# Passes when CMake configures without an error and without a "Could NOT
# find" line; exits 77 (skipped) where no private mount namespace or overlay
# can be made (not root, no overlayfs), saying why.
set -euo pipefail
export LC_ALL=C
src=$1
work=$2
shift 2

if [ -z "${KESTRUNE_PRIVATE_MOUNTS:-}" ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
        echo "hiding packages needs root and unshare: skipped"
        exit 77
    fi
    rm -rf "$work"
    mkdir -p "$work"
    if ! unshare --mount --propagation unchanged true 2>"$work/unshare.err"; then
        cat "$work/unshare.err" >&2
        echo "no mount namespace of its own can be made here: skipped"
        exit 77
    fi
    export KESTRUNE_PRIVATE_MOUNTS=1
    exec unshare --mount --propagation unchanged bash "$0" "$src" "$work" "$@"
fi

# Nothing mounted here may show in another namespace: the mounts are made
# private from "/" down. In a chroot into a plain folder "/" is no mount point,
# so its propagation cannot be changed, and the mount that holds it is out of
# reach; entering this same namespace again starts mount(8) at the
# namespace's own root (the system's that holds the chroot), from where all
# of it is made private.
if ! mount --make-rprivate / 2>/dev/null \
    && ! nsenter --mount=/proc/self/ns/mnt mount --make-rprivate / 2>"$work/private.err"; then
    cat "$work/private.err" >&2
    echo "\"/\" is no mount point, and the mounts of its namespace could not be made private: skipped"
    exit 77
fi

# What to hide: each file of the packages, or a whole folder when everything
# in it is theirs.
listed=$(for p in "$@"; do dpkg-query -L "$p" 2>/dev/null || true; done | grep -v '^/\.$' | sort -u)
hidden=""
for f in $listed; do
    skip=no
    for h in $hidden; do
        case "$f" in "$h"/*) skip=yes; break ;; esac
    done
    [ "$skip" = yes ] && continue
    if [ -d "$f" ] && [ ! -L "$f" ]; then
        if [ -z "$(find "$f" -mindepth 1 -maxdepth 1 | sort | comm -23 - <(printf '%s\n' "$listed"))" ] \
            && [ -z "$(find "$f" -mindepth 1 | sort | comm -23 - <(printf '%s\n' "$listed"))" ]; then
            hidden="$hidden
$f"
        fi
    elif [ -e "$f" ] || [ -L "$f" ]; then
        hidden="$hidden
$f"
    fi
done
hidden=$(printf '%s\n' "$hidden" | grep .)
# The folders that hold them; one overlay on each that lies in none of the
# others (overlays stack only two deep), its upper layer holding a whiteout
# for each file to hide below it, in the sub-folders where they lie. Every
# layer is filled before its overlay is mounted.
dirs=$(printf '%s\n' "$hidden" | sed -n 's|/[^/]*$||p' | sort -u)
tops=""
for d in $dirs; do
    inner=no
    for t in $dirs; do
        case "$d" in "$t"/*) inner=yes; break ;; esac
    done
    [ "$inner" = no ] && tops="$tops $d"
done
n=0
for t in $tops; do
    n=$((n + 1))
    upper=$work/layers/$n/upper
    mkdir -p "$upper" "$work/layers/$n/work"
    printf '%s\n' "$hidden" | while read -r f; do
        case "$f" in "$t"/*) ;; *) continue ;; esac
        rel=${f#"$t"/}
        mkdir -p "$upper/$(dirname "$rel")"
        [ -e "$upper/$rel" ] || mknod "$upper/$rel" c 0 0
    done
    if ! mount -t overlay overlay -o "lowerdir=$t,upperdir=$upper,workdir=$work/layers/$n/work" "$t" 2>"$work/mount.err"; then
        cat "$work/mount.err" >&2; echo "overlay on $t failed" >&2
        echo "no overlay file system here: skipped"
        exit 77
    fi
done
for f in $hidden; do
    if [ -e "$f" ] || [ -L "$f" ]; then
        echo "could not hide $f" >&2
        exit 1
    fi
done
echo "hidden: $(printf '%s\n' "$hidden" | grep -c . || true) files of $*"

log=$work/configure.log
status=0
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
    echo "FAILED: CMake could not configure without $*" >&2
    exit 1
fi
if grep -q "Could NOT find" "$log"; then
    echo "FAILED: CMake printed \"Could NOT find\" without $*" >&2
    exit 1
fi
# The program and the demo game folder are what make run builds.
targets=$(cmake --build "$work/build" --target help)
# Read from a string, not a pipe: grep -q stops at the first match, and the
# writer's broken pipe would fail the pipeline under pipefail.
grep -qw kestrune_demo <<<"$targets" || {
    echo "FAILED: no kestrune_demo target without $*" >&2
    exit 1
}
