#!/bin/bash
# Runs the benchmarks of a release build (make bench): each row is printed as
# it is measured, each group with the time it took, and the whole table at the
# end. The benchmarks' own output goes to BUILD/bench/*.log.
#   bench/run.sh [BUILD]     KESTRUNE_BENCH_QUICK=1 for fewer rounds
set -euo pipefail
build=${1:-build-bench}
logs=$build/bench
rows=$logs/rows.tsv
: >"$rows"

rounds=15
startupRounds=21
if [ -n "${KESTRUNE_BENCH_QUICK:-}" ]; then
    rounds=3
    startupRounds=5
fi
# The large folders' size: the map lists, the folder list and the game
# search's ~/Games (1,000,000).
big=${KESTRUNE_BENCH_BIG:-1000000}

# Everything the benchmarks write goes into folders of their own in the
# temporary folder (TMPDIR's). The large folders live in one, made once for
# all; KESTRUNE_BENCH_KEEP=FOLDER makes them there the first time and keeps
# them.
if [ -n "${KESTRUNE_BENCH_KEEP:-}" ]; then
    root=$KESTRUNE_BENCH_KEEP
    mkdir -p "$root"
else
    root=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
fi
# The programs' runtime folder (Qt's XDG_RUNTIME_DIR), of the run's own.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-runtime-XXXXXX")
export XDG_RUNTIME_DIR=$runtime
remover=
cleanUp() {
    [ -n "$remover" ] && wait "$remover" 2>/dev/null
    [ -z "${KESTRUNE_BENCH_KEEP:-}" ] && rm -rf "$root"
    rm -rf "$runtime"
    return 0
}
trap cleanUp EXIT

began=$(date +%s)
# A row as it comes: its figure, both values, the target and whether it is
# met. (Read by the shell line by line: awk would wait for a pipe's buffer.)
show() {
    local figure kestrune peer ratio target met note
    while IFS=$'\t' read -r figure kestrune peer ratio target met note; do
        if [ "$figure" = "#" ]; then
            printf '  (%s: %s s)\n' "$kestrune" "$peer"
        else
            printf '  %-72s %10s  %-38s %-16s %s\n' "$figure" "$kestrune" "$peer" "$target" "$met"
        fi
    done
}
# run NAME LOG PROGRAM ARGS...: one benchmark, its rows shown and kept.
run() {
    local name=$1 log=$2
    shift 2
    local start
    start=$(date +%s)
    echo "$name..." >&2
    if ! "$@" 2>"$logs/$log" | tee -a "$rows" | show; then
        tail -n 20 "$logs/$log" >&2
        exit 1
    fi
    echo "  ($name took $(($(date +%s) - start)) s)" >&2
}

# What the build just wrote goes to the disk first, and the machine settles
# after the build (right after one, every figure here comes out slower).
sync
sleep "${KESTRUNE_BENCH_SETTLE:-20}"

if [ ! -e "$root/made" ]; then
    start=$(date +%s)
    echo "Making the folders ($big maps, $big folders, 100,000 maps) in $root..." >&2
    "$logs/kestrune_bench_answer" --make "$root" "$big" 2>"$logs/make.log" || { cat "$logs/make.log" >&2; exit 1; }
    echo "  (the folders took $(($(date +%s) - start)) s)" >&2
fi

run "Start-up and memory: $startupRounds rounds of the two programs in turns, then as many on a busy machine" \
    startup.log "$logs/kestrune_bench_startup" "$build/kestrune" "$logs/kestrune_bench_minimal" "$startupRounds" 200
run "Launch (offscreen)" ui.log "$logs/kestrune_bench_ui"
run "The first start's game search" finder.log "$logs/kestrune_bench_finder" "$rounds"
run "The check of the game's data before Raze starts" grp.log "$logs/kestrune_bench_grp" "$rounds"
run "The game search's memory, an empty home and one with $big folders in ~/Games" search_memory.log \
    "$logs/kestrune_bench_search_memory" "$root/home" "$rounds"
run "Lists, Save, \"here\", the first start and the viewer through the real program, $rounds rounds" answer.log \
    "$logs/kestrune_bench_answer" "$build/kestrune" "$root" "$rounds"

# The large folders go while the CPU of an idle window is measured: it is the
# window's own CPU time that counts, not the machine's.
if [ -z "${KESTRUNE_BENCH_KEEP:-}" ]; then
    rm -rf "$root" &
    remover=$!
fi
seconds=60
[ -n "${KESTRUNE_BENCH_QUICK:-}" ] && seconds=15
run "CPU of the idle window, while a started game shows no window and with its window, $seconds s each" watch.log \
    "$logs/kestrune_bench_watch" "$seconds"
if [ -n "$remover" ]; then
    wait "$remover"
    remover=
fi

echo
echo "Kestrune benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d ' ' -f 1-3 /proc/loadavg), $(($(date +%s) - began)) s"
grep -v '^#' "$rows" | awk -F '\t' '
    BEGIN { n = 0; cols = 7
            split("Figure|Kestrune|Peer (same run)|Ratio|Target|Met|Runs", head, "|") }
    { n++; for (i = 1; i <= cols; i++) { cell[n, i] = $i } }
    END {
        for (i = 1; i <= cols; i++) { w[i] = length(head[i]) }
        for (r = 1; r <= n; r++) for (i = 1; i <= cols; i++) if (length(cell[r, i]) > w[i]) w[i] = length(cell[r, i])
        line = ""; rule = ""
        for (i = 1; i <= cols; i++) {
            line = line sprintf("| %-" w[i] "s ", head[i])
            s = ""; for (k = 0; k < w[i]; k++) s = s "-"
            rule = rule "|-" s "-"
        }
        print line "|"; print rule "|"
        for (r = 1; r <= n; r++) {
            line = ""
            for (i = 1; i <= cols; i++) {
                fmt = (i == 2 || i == 4) ? "| %" w[i] "s " : "| %-" w[i] "s "
                line = line sprintf(fmt, cell[r, i])
            }
            print line "|"
        }
    }'
echo "Details: $logs/*.log"
