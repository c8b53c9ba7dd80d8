// The first start's search for the installed game, over a home folder of the
// usual kind with 10,000 unrelated folders beside the game, against a plain
// std::filesystem walk of the same searched folders (the least any search
// has to do). Prints one row of the `make bench` table.
//   kestrune_bench_finder [RUNS]

#include "bench/rows.h"
#include "core/game_finder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 10000;

void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A Steam library, a GOG folder, a Wine prefix and ~/Games with 10,000
// unrelated folders, 100 in each of 100 game folders.
void makeHome(const fs::path& home)
{
    const fs::path common = home / ".local/share/Steam/steamapps/common";
    for (int game = 0; game < 100; ++game)
        for (int sub = 0; sub < 100; ++sub)
            fs::create_directories(home / "Games" / ("game" + std::to_string(game)) / ("data" + std::to_string(sub)));
    for (const fs::path& folder : {common / "Shadow Warrior Classic", home / "GOG Games/Shadow Warrior",
                                   home / ".wine/drive_c/GOG Games/Shadow Warrior"}) {
        touch(folder / "sw.exe");
        touch(folder / "SW.GRP");
    }
    for (int i = 0; i < 200; ++i)
        touch(home / ".wine/drive_c/windows/system32" / ("lib" + std::to_string(i) + ".dll"));
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::string name = (fs::temp_directory_path() / "kestrune-bench-finder-XXXXXX").string();
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = name;
    makeHome(home);
    ::sync();
    const auto none = [](const char*) { return std::string(); };
    const std::vector<kestrune::SearchRoot> roots = kestrune::gameSearchRoots(home, none);

    std::vector<double> finder, walk;
    std::size_t found = 0, listed = 0;
    for (int run = 0; run < runs; ++run) {
        // In turns, so that both meet the same state of the machine.
        const auto a = Clock::now();
        const kestrune::FinderResult result = kestrune::findGameFolders(roots);
        finder.push_back(msSince(a));
        found = result.folders.size();
        listed = result.foldersListed;

        const auto b = Clock::now();
        std::size_t folders = 0;
        for (const kestrune::SearchRoot& root : roots) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(root.path, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec))
                if (it->is_directory(ec))
                    ++folders;
        }
        walk.push_back(msSince(b));
        if (folders == 0)
            return 1;
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    if (found != 3) {
        std::fprintf(stderr, "found %zu game folders, not 3\n", found);
        return 1;
    }
    std::fprintf(stderr, "finder: %zu folders listed, %zu found\n", listed, found);

    kestrune::bench::Row row;
    row.figure = "Game search, 10,000 unrelated folders";
    row.unit = "ms";
    row.kestrune = worst(finder);
    row.reference = worst(walk);
    row.referenceName = "recursive_directory_iterator";
    row.target = kestrune::bench::Row::Below;
    row.limit = 500;
    char spread[96];
    std::snprintf(spread, sizeof spread, " (median %.2f against %.2f)", median(finder), median(walk));
    row.note = std::to_string(runs) + " runs each, in turns, worst" + spread + "; off the window's thread";
    kestrune::bench::printRow(row);
    return 0;
}
