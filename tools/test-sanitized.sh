#!/bin/sh
# Runs the CTest suite of a build made with KESTRUNE_SANITIZE=ON (make
# test-sanitized). Every process the tests start inherits these options, the
# stand-in game and the program itself included: an error ends the process
# with a report and fails its test.
#
#   tools/test-sanitized.sh BUILD
#
# Left out: the tests of the Windows program, which cross-build it and run it
# under Wine (windows_*, WindowsProgramProcessTest.*, and WineStartTest.*,
# which starts the Win32 stand-in game); that program is built by MinGW-w64,
# without the sanitizers, and make test runs them already.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-sanitized}
supp=$root/tests/sanitizers
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 1200 -E '^(windows_|WindowsProgramProcessTest\.|WineStartTest\.)'
