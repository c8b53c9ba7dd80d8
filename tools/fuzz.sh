#!/bin/sh
# Fuzzes with libFuzzer, each target for a bounded time (FUZZ_SECONDS each, 60
# by default), from a corpus of its own in build-fuzz/corpus/<target>:
#   fuzz_store         the Kestrune.cfg reader, and what it reads stored again
#   fuzz_start_plan    how a launch command starts: DOS names and options
#   fuzz_program_kind  a program's kind and a script's interpreter
#   fuzz_config_text   the viewer's text splitting, in pieces and whole
#   fuzz_library_folders  Steam's libraryfolders.vdf reader, and what it reads
#                      written out and read again
#   fuzz_grp_directory the GRP directory reader, from memory and from a file
# Seeds are written below, and copied from tests/fuzz/seeds/<target>/ where
# a target has such a folder.
set -eu
seconds=${FUZZ_SECONDS:-60}
targets="fuzz_store fuzz_start_plan fuzz_program_kind fuzz_config_text fuzz_library_folders fuzz_grp_directory"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKESTRUNE_WITH_QT=OFF -DKESTRUNE_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets -j"$(nproc)"

# seed TARGET NAME PRINTF-TEXT
seed() {
    mkdir -p "build-fuzz/corpus/$1"
    printf "$3" > "build-fuzz/corpus/$1/$2"
}
seed fuzz_store quoted '"C:\\GAMES\\SW\\"\r\n'
seed fuzz_store plain '/games/sw/,x\n'
# One byte for the kind (0 DOS, 1 Windows, 2 script, 3 ELF), then NUL-separated
# program name, folder name, script line and options.
seed fuzz_start_plan dos '\000SW.EXE\000sw\000\000-level3\000-monst\000-s2\000-map\000E1L1.MAP'
seed fuzz_start_plan dos-refused '\000shadow warrior.exe\000my "games"\000\000-level1; x\000-map\000my map.map'
seed fuzz_start_plan windows '\001sw.exe\000Shadow Warrior\000\000-level1\000-map\000my map.map'
seed fuzz_start_plan script '\002sw.exe\000port\000/usr/bin/env -S sh\000-level1'
seed fuzz_program_kind script '#! /bin/sh -e\nexit 0\n'
seed fuzz_program_kind elf '\177ELF\002\001\001'
seed fuzz_program_kind dos 'MZ\220\000\003\000\000\000\004\000'
# Two bytes for the size of the pieces, then the file.
seed fuzz_config_text mixed '\000\007[Setup]\r\nSetupVersion = "1.2"\r\n\r\na\rb\nc'
# GRP files: KenSilverman, a count of lumps (32 bits, little-endian), an entry
# for each (a name of 12 bytes, NUL-padded, and a size of 32 bits), the data.
grp='KenSilverman'
seed fuzz_grp_directory two-lumps "$grp"'\002\000\000\000SHADSW.BIN\000\000\003\000\000\000TILES000.ART\002\000\000\000SWRAR'
seed fuzz_grp_directory full-lower-case "$grp"'\001\000\000\000swreg.bin\000\000\000\000\000\000\000'
seed fuzz_grp_directory no-lumps "$grp"'\000\000\000\000'
seed fuzz_grp_directory header-cut "$grp"'\002\000'
seed fuzz_grp_directory not-a-grp 'KenSilvermen\001\000\000\000SWREG.BIN\000\000\000\000\000\000\000'
seed fuzz_grp_directory count-past-end "$grp"'\003\000\000\000SHADSW.BIN\000\000\001\000\000\000x'
seed fuzz_grp_directory count-overflows "$grp"'\377\377\377\377SWREG.BIN\000\000\000\000\000\000\000'
seed fuzz_grp_directory count-over-most "$grp"'\001\000\004\000SWREG.BIN\000\000\000\000\000\000\000'
seed fuzz_grp_directory negative-sizes "$grp"'\002\000\000\000SHADSW.BIN\000\000\377\377\377\377SWREG.BIN\000\000\000\000\000\000\200'
seed fuzz_grp_directory sizes-overflow "$grp"'\002\000\000\000TILES000.ART\360\377\377\377PALETTE.DAT\000\040\000\000\000abc'
seed fuzz_grp_directory names-without-nul "$grp"'\003\000\000\000SHADSW.BINXY\000\000\000\000SWREG.BINXYZ\001\000\000\000\000SWREG.BIN\000\000\000\000\000\000x'
seed fuzz_grp_directory junk-after-nul "$grp"'\001\000\000\000SHADSW.BIN\000Z\000\000\000\000'
{ printf 'MZ'; head -c 58 /dev/zero; printf '\100\000\000\000PE\000\000'; } \
    > build-fuzz/corpus/fuzz_program_kind/windows
for target in $targets; do
    if [ -d "tests/fuzz/seeds/$target" ]; then
        mkdir -p "build-fuzz/corpus/$target"
        cp tests/fuzz/seeds/"$target"/* "build-fuzz/corpus/$target/"
    fi
done

for target in $targets; do
    echo "== $target: ${seconds} s"
    build-fuzz/tests/fuzz/$target -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ "build-fuzz/corpus/$target"
done
