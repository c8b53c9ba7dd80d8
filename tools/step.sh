#!/bin/bash
# One line for a step of make: what it did and where its whole output is kept.
# When the step fails, what went wrong: a build's error lines (or the end of
# its log), the tests that failed with the end of their output. The tests
# that were skipped are listed with the reason each gave. With
# KESTRUNE_VERBOSE=1 (make VERBOSE=1) the whole output is shown as it comes,
# and kept in the log all the same.
#
#   tools/step.sh LABEL LOG COMMAND [ARG]... [--then COMMAND [ARG]...]...
#   tools/step.sh --tests BUILD COMMAND [ARG]...
#
# The first runs the commands in turn into LOG, up to the first that fails.
# The second runs a CTest command into BUILD/test.log and sums up its results,
# with the output of each test from BUILD/Testing/Temporary/LastTest.log; the
# tests get a private XDG_RUNTIME_DIR (mode 0700) where none is set.
# Either exits with the status of the command that failed, or 0.
set -uo pipefail

verbose=${KESTRUNE_VERBOSE:-}
[ "$verbose" = 0 ] && verbose=""

# into LOG COMMAND...: the command's output appended to the log, and shown as
# well when verbose.
into() {
    local log=$1
    shift
    if [ -n "$verbose" ]; then
        "$@" 2>&1 | tee -a "$log"
        return "${PIPESTATUS[0]}"
    fi
    "$@" >>"$log" 2>&1
}

# start LABEL: the step's line, finished by what it comes to (when verbose,
# the line comes after the output).
start() {
    [ -n "$verbose" ] || printf '%s: ' "$1"
}
finish() {
    if [ -n "$verbose" ]; then printf '%s: %s\n' "$label" "$1"; else printf '%s\n' "$1"; fi
}

# What went wrong: CMake's first error and what follows it, or the
# compiler's and the linker's errors, or else the end of the log.
show_errors() {
    local log=$1 errors
    errors=$(sed -n '/^CMake Error/,$p' "$log" | head -n 40)
    [ -n "$errors" ] \
        || errors=$(grep -E -A3 --no-group-separator 'error:|undefined reference' "$log" | head -n 40)
    if [ -n "$errors" ]; then
        printf '%s\n' "$errors"
    else
        tail -n 40 "$log"
    fi
}

steps() {
    label=$1 log=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    : >"$log"
    start "$label"
    local command=() status
    while [ $# -gt 0 ]; do
        command=()
        while [ $# -gt 0 ] && [ "$1" != --then ]; do
            command+=("$1")
            shift
        done
        [ $# -gt 0 ] && shift
        echo "\$ ${command[*]}" >>"$log"
        into "$log" "${command[@]}"
        status=$?
        if [ "$status" -ne 0 ]; then
            finish "failed ($log)"
            [ -n "$verbose" ] || show_errors "$log"
            exit "$status"
        fi
    done
    finish "done ($log)"
}

# The name of a test as shown: without the "  # GetParam() = ..." that
# GoogleTest's parameterised tests add to it.
shown() {
    sed 's/  # GetParam() = [^\t]*//'
}

# outputs MODE NAMES-FILE LASTTEST-LOG: for each test named (one a line), in
# that order, its skip reason as "NAME<TAB>REASON" (MODE reason) or what it
# printed under a "NAME:" line (MODE failure). A GoogleTest skip gives the
# message after its "file:line: Skipped" line; another test the last line
# that speaks of skipping, or its last line.
outputs() {
    awk -v mode="$1" '
        FNR == NR { wanted[$0] = FNR; named[FNR] = $0; count = FNR; next }
        END {
            for (i = 1; i <= count; i++) {
                if (i in found) printf "%s", found[i]
                else if (mode == "reason") print named[i] "\tits output was not kept"
            }
        }
        reading && /^<end of output>$/ { reading = 0; report(); name = ""; next }
        reading { lines[++n] = $0; next }
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
        /^Output:$/ && name in wanted { getline; n = 0; reading = 1; next }
        function report(   i, from, to, fail, reason, skipped, last, shown) {
            shown = name
            sub(/  # GetParam\(\) = .*/, "", shown)
            if (mode == "reason") {
                for (i = 1; i <= n; i++)
                    if (lines[i] ~ /: Skipped$/) { skipped = i; break }
                if (skipped) {
                    for (i = skipped + 1; i <= n && lines[i] !~ /^\[  SKIPPED \]/; i++)
                        reason = reason (reason == "" ? "" : " ") lines[i]
                } else {
                    for (i = 1; i <= n; i++) {
                        if (lines[i] ~ /^\[  SKIPPED \]/ || lines[i] ~ /^[ \t]*$/) continue
                        last = lines[i]
                        if (tolower(lines[i]) ~ /skip/) reason = lines[i]
                    }
                    if (reason == "") reason = last
                }
                sub(/^[ \t]*[Ss]kipped: */, "", reason)
                sub(/ *([:;,] *skipped\.?|\(skipped\))[ \t]*$/, "", reason)
                if (reason == "") reason = "no reason given"
                found[wanted[name]] = shown "\t" reason "\n"
                return
            }
            # A GoogleTest run: its first failed test, from its [ RUN ] line
            # on, or the test it ended in. Any other test: from its first
            # error, or its last lines.
            fail = 0; from = 0
            for (i = 1; i <= n; i++) {
                if (lines[i] ~ /^\[ RUN      \]/) from = i
                if (lines[i] ~ /^\[  FAILED  \]/) { fail = i; break }
            }
            if (!from)
                for (i = 1; i <= n; i++) if (lines[i] ~ /error:|undefined reference|FAILED/) { from = i; break }
            if (from) {
                to = fail ? fail : n
                if (to - from >= 15) to = from + 14
            } else {
                to = n
                from = n > 15 ? n - 14 : 1
            }
            found[wanted[name]] = shown ":\n" (n ? "" : "    (nothing)\n")
            for (i = from; i <= to; i++) found[wanted[name]] = found[wanted[name]] "    " lines[i] "\n"
        }
    ' "$2" "$3"
}

# The skipped tests, from "NAME<TAB>REASON" lines: one line for a test when
# it fits in 80 columns, otherwise its name and the reason folded under it;
# tests skipped for the same reason under that reason.
print_skipped() {
    awk -F'\t' '
        { if (!($2 in seen)) { seen[$2] = ++reasons; reason[reasons] = $2 }
          names[seen[$2]] = names[seen[$2]] $1 "\n"; count[seen[$2]]++ }
        END {
            for (r = 1; r <= reasons; r++) {
                if (count[r] == 1) {
                    name = names[r]; sub(/\n$/, "", name)
                    if (length(name) + length(reason[r]) + 4 <= 80) print "  " name ": " reason[r]
                    else { print "  " name; fold(reason[r], "      ") }
                } else {
                    fold(reason[r] " (" count[r] " tests):", "  ")
                    k = split(names[r], list, "\n")
                    for (i = 1; i < k; i++) print "    " list[i]
                }
            }
        }
        # The words of text on lines of at most 80 columns, each indented.
        function fold(text, indent,   words, k, i, line) {
            k = split(text, words, " ")
            line = ""
            for (i = 1; i <= k; i++) {
                if (line != "" && length(indent line " " words[i]) > 80) { print indent line; line = words[i] }
                else line = (line == "" ? words[i] : line " " words[i])
            }
            if (line != "") print indent line
        }'
}

tests() {
    label=Testing
    local build=$1
    shift
    local log=$build/test.log lasttest=$build/Testing/Temporary/LastTest.log status=0
    mkdir -p "$build"
    : >"$log"
    local names runtime=""
    names=$(mktemp) || exit 1
    # Without a session's runtime folder Qt warns in every process, and uses
    # one in /tmp that every test run on the machine shares.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        runtime=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-runtime.XXXXXX") || exit 1
        export XDG_RUNTIME_DIR=$runtime
    fi
    # shellcheck disable=SC2064 # the names are known now
    trap "rm -rf '$names' ${runtime:+'$runtime'}" EXIT
    start "$label"
    rm -f "$lasttest"
    into "$log" "$@" || status=$?

    local counts total failed skipped disabled
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -n 1)
    if [ -z "$counts" ]; then
        if grep -q "^No tests were found" "$log"; then
            finish "no tests found ($log)"
        else
            finish "failed ($log)"
            [ -n "$verbose" ] || tail -n 40 "$log"
        fi
        exit "$status"
    fi
    read -r failed total <<<"$counts"
    # ctest's lists at the end, "<tab> 12 - Name (Skipped)" and the like, as
    # "not run|failed <tab> Name <tab> Skipped".
    local list
    list=$(awk '
        /^The following tests did not run:$/ { part = "not run"; next }
        /^The following tests FAILED:$/ { part = "failed"; next }
        part != "" && /^\t/ {
            sub(/^\t *[0-9]+ - /, ""); why = $0
            sub(/ \([^()]*\)$/, ""); why = substr(why, length($0) + 3, length(why) - length($0) - 3)
            print part "\t" $0 "\t" why; next }
        { part = "" }' "$log")
    skipped=$(grep -c $'^not run\t.*\tSkipped$' <<<"$list")
    disabled=$(grep -c $'^not run\t.*\tDisabled$' <<<"$list")
    local line="$total tests, $((total - failed - skipped - disabled)) passed, $skipped skipped"
    [ "$disabled" -eq 0 ] || line="$line, $disabled disabled"
    finish "$line, $failed failed ($log)"

    if [ "$skipped" -gt 0 ]; then
        echo "Skipped:"
        awk -F'\t' '$1 == "not run" && $3 == "Skipped" { print $2 }' <<<"$list" >"$names"
        if [ -f "$lasttest" ]; then
            outputs reason "$names" "$lasttest" | print_skipped
        else
            shown <"$names" | sed 's/^/  /'
        fi
    fi
    if [ "$failed" -gt 0 ]; then
        echo "Failed:"
        awk -F'\t' '$1 == "failed" { print $2 "\t" $3 }' <<<"$list" | shown \
            | awk -F'\t' '{ print "  " $1 " (" $2 ")" }'
        if [ -z "$verbose" ] && [ -f "$lasttest" ]; then
            # Of those that ran: a test that was not run (its fixture failed,
            # say) has printed nothing.
            awk -F'\t' '$1 == "failed" && $3 != "Not Run" { print $2 }' <<<"$list" >"$names"
            local ran
            ran=$(wc -l <"$names")
            sed -i '4,$d' "$names"
            if [ "$ran" -gt 3 ]; then
                echo "What the first 3 printed (all of it is in $log):"
            elif [ "$ran" -gt 0 ]; then
                echo "What they printed (all of it is in $log):"
            fi
            outputs failure "$names" "$lasttest"
        fi
    fi
    exit "$status"
}

case ${1:-} in
--tests)
    shift
    tests "$@"
    ;;
"" | -*)
    echo "usage: $0 LABEL LOG COMMAND... [--then COMMAND...]... | --tests BUILD COMMAND..." >&2
    exit 2
    ;;
*)
    steps "$@"
    ;;
esac
