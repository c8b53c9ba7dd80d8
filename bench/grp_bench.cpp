// What checking the game's data costs before Raze starts: a file of the full
// game's size (47,536,148 bytes, random bytes, in the page cache) told by its
// size and CRC32, the first time and again once the answer is kept. The
// references are reading the same file through without a CRC32, and looking
// at its size and time.
//
//   kestrune_bench_grp RUNS

#include "bench/rows.h"
#include "core/grp_identity.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The file read through in chunks of 1 MiB, as identifyGrp reads it.
std::size_t readThrough(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::size_t total = 0;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
        total += static_cast<std::size_t>(in.gcount());
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::string name = (fs::temp_directory_path() / "kestrune-bench-grp-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = name;
    const fs::path file = folder / "SW.GRP";
    {
        std::mt19937 random(1997);
        std::vector<char> bytes(47536148);
        for (char& b : bytes)
            b = static_cast<char>(random());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    readThrough(file); // in the page cache from now on

    std::vector<double> first, again, plainRead, look;
    auto time = fs::last_write_time(file);
    for (int run = 0; run < runs; ++run) {
        time += std::chrono::seconds(1); // a new time: the kept answer no longer stands
        fs::last_write_time(file, time);
        Clock::time_point start = Clock::now();
        const kestrune::GrpIdentity read = kestrune::identifyGrp(file);
        first.push_back(msSince(start));
        if (!read.crc32 || read.size != 47536148)
            std::fprintf(stderr, "grp bench: the file was not read: %s\n", read.error.c_str());

        start = Clock::now();
        kestrune::identifyGrp(file);
        again.push_back(msSince(start));

        start = Clock::now();
        readThrough(file);
        plainRead.push_back(msSince(start));

        start = Clock::now();
        std::error_code ec;
        (void)fs::file_size(file, ec);
        (void)fs::last_write_time(file, ec);
        look.push_back(msSince(start));
    }
    fs::remove_all(folder);

    using kestrune::bench::Row;
    auto note = [&](const std::vector<double>& kestrune, const std::vector<double>& reference) {
        char text[128];
        std::snprintf(text, sizeof text, "%d rounds, worst (median %.2f against %.2f)", runs, median(kestrune),
                      median(reference));
        return std::string(text);
    };
    kestrune::bench::printRow({"Raze's data check, a 47 MB SW.GRP read and its CRC32", "ms", worst(first),
                               worst(plainRead), "the same file read, no CRC32", Row::Within, 30,
                               note(first, plainRead)});
    kestrune::bench::printRow({"Raze's data check again, the answer kept", "ms", worst(again), worst(look),
                               "its size and time looked at", Row::Below, 1, note(again, look)});
    return 0;
}
