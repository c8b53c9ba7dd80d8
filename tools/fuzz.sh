#!/bin/sh
# Fuzzes the Kestrune.cfg reader with libFuzzer for a bounded time.
set -eu
seconds=${FUZZ_SECONDS:-60}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKESTRUNE_WITH_QT=OFF -DKESTRUNE_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_store -j"$(nproc)"
mkdir -p build-fuzz/corpus
printf '"C:\\GAMES\\SW\\"\r\n' > build-fuzz/corpus/quoted
printf '/games/sw/,x\n' > build-fuzz/corpus/plain
exec build-fuzz/tests/fuzz/fuzz_store -max_total_time="$seconds" build-fuzz/corpus
