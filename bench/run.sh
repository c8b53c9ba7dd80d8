#!/bin/sh
# Runs the benchmarks of a release build (make bench) and prints one table.
# The benchmarks' own output goes to BUILD/bench/*.log.
#   bench/run.sh [BUILD]     KESTRUNE_BENCH_QUICK=1 for fewer runs
set -eu
build=${1:-build-bench}
logs=$build/bench
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

runs=21
[ -n "${KESTRUNE_BENCH_QUICK:-}" ] && runs=5

# What the build just wrote goes to the disk first, and the machine settles
# after the build (right after one, every figure here comes out slower).
sync
sleep "${KESTRUNE_BENCH_SETTLE:-20}"

echo "Start-up and memory: $runs rounds of the two programs in turns, then as many on a busy machine, on a private Xvfb with openbox..." >&2
if ! "$logs/kestrune_bench_startup" "$build/kestrune" "$logs/kestrune_bench_minimal" "$runs" 300 \
        >>"$rows" 2>"$logs/startup.log"; then
    cat "$logs/startup.log" >&2
    exit 1
fi
echo "Launch (Google Benchmark, offscreen)..." >&2
if ! "$logs/kestrune_bench_ui" >>"$rows" 2>"$logs/ui.log"; then
    cat "$logs/ui.log" >&2
    exit 1
fi
echo "The first start's game search..." >&2
if ! "$logs/kestrune_bench_finder" "$runs" >>"$rows" 2>"$logs/finder.log"; then
    cat "$logs/finder.log" >&2
    exit 1
fi

echo "The check of the game's data before Raze starts..." >&2
if ! "$logs/kestrune_bench_grp" "$runs" >>"$rows" 2>"$logs/grp.log"; then
    cat "$logs/grp.log" >&2
    exit 1
fi

# KESTRUNE_BENCH_SEARCH_FOLDERS: the folders under ~/Games (1,000,000; making
# and removing them takes a minute or two).
echo "The game search's memory, an empty home and one with ${KESTRUNE_BENCH_SEARCH_FOLDERS:-1000000} folders under ~/Games..." >&2
if ! "$logs/kestrune_bench_search_memory" "${KESTRUNE_BENCH_SEARCH_FOLDERS:-1000000}" \
        >>"$rows" 2>"$logs/search_memory.log"; then
    cat "$logs/search_memory.log" >&2
    exit 1
fi

watchRuns=3
[ -n "${KESTRUNE_BENCH_QUICK:-}" ] && watchRuns=1
echo "CPU while a started game shows no window: $watchRuns launches on a private Xvfb with openbox..." >&2
if ! "$logs/kestrune_bench_watch" "$watchRuns" >>"$rows" 2>"$logs/watch.log"; then
    cat "$logs/watch.log" >&2
    exit 1
fi

# KESTRUNE_BENCH_BIG: the large lists' size (1,000,000; making and removing
# the folders takes a few minutes).
answerRuns=3
answerRounds=15
[ -n "${KESTRUNE_BENCH_QUICK:-}" ] && answerRuns=1 && answerRounds=3
echo "Lists, Save and the viewer through the real program on a private Xvfb with openbox..." >&2
if ! "$logs/kestrune_bench_answer" "$build/kestrune" "${KESTRUNE_BENCH_BIG:-1000000}" "$answerRuns" "$answerRounds" \
        >>"$rows" 2>"$logs/answer.log"; then
    cat "$logs/answer.log" >&2
    exit 1
fi

echo
echo "Kestrune benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
awk -F '\t' '
    BEGIN { n = 0; cols = 7
            split("Figure|Kestrune|Reference (same run)|Ratio|Target|Met|Runs", head, "|") }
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
    }' "$rows"
echo "Details: $logs/startup.log, $logs/ui.log, $logs/finder.log, $logs/search_memory.log, $logs/watch.log, $logs/answer.log, $logs/grp.log"
