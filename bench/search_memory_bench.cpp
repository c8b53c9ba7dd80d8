// The memory of the first start's search, as the program runs it: the caller
// (platform::findInstalledGamesApart) and its helper process, which is this
// program run again as the program's helper is Kestrune run again. Peak
// resident sets (ru_maxrss) of both, added, for a home with 1,000,000 folders
// under ~/Games (a home given, or one made here: 1,000 folders of 1,000)
// against an empty home, in rounds (15), the worst of each. Prints one row of
// the `make bench` table.
//   kestrune_bench_search_memory [HOME | FOLDERS] [ROUNDS]

#include "bench/rows.h"
#include "platform/helper_process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kMeasure = "--measure";

// In a process of its own: one search of home, then the peaks, in KiB, of
// this process and of its largest helper, once every helper has ended.
int measure(const char* home)
{
    std::atomic<bool> cancel {false};
    const kestrune::FinderResult result = kestrune::platform::findInstalledGamesApart(home, false, cancel);
    while (::waitpid(-1, nullptr, 0) > 0) { // the helpers left to reap (this process has no others)
    }
    rusage self {}, children {};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf("%ld %ld %zu %zu %d\n", self.ru_maxrss, children.ru_maxrss, result.folders.size(), result.foldersListed,
                result.complete ? 1 : 0);
    return 0;
}

struct Peak {
    double parentMiB = 0, helperMiB = 0;
    std::size_t found = 0, listed = 0;
    bool complete = false;
    bool ok = false;
};

Peak run(const fs::path& self, const fs::path& home)
{
    Peak peak;
    int out[2];
    if (::pipe(out) != 0)
        return peak;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = self.string(), where = home.string();
    char* argv[]
        = {const_cast<char*>(program.c_str()), const_cast<char*>(kMeasure), const_cast<char*>(where.c_str()), nullptr};
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (err != 0) {
        ::close(out[0]);
        return peak;
    }
    std::string text;
    char block[256];
    for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long parent = 0, helper = 0;
    int complete = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0
        && std::sscanf(text.c_str(), "%ld %ld %zu %zu %d", &parent, &helper, &peak.found, &peak.listed, &complete)
            == 5) {
        peak.parentMiB = parent / 1024.0;
        peak.helperMiB = helper / 1024.0;
        peak.complete = complete != 0;
        peak.ok = true;
    }
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    if (argc == 3 && std::strcmp(argv[1], kMeasure) == 0)
        return measure(argv[2]);
    std::string name = (fs::temp_directory_path() / "kestrune-bench-search-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = name;
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    // A home made by the caller (bench/run.sh: the folder list's, whose ~/Games
    // holds its million folders in one), or one made here.
    const bool given = argc > 1 && fs::is_directory(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const fs::path big = given ? fs::path(argv[1]) : root / "big";
    long made = 0;
    std::string shape;
    if (given) {
        std::error_code ec;
        for (fs::directory_iterator it(big / "Games", ec), end; !ec && it != end; it.increment(ec))
            ++made;
        shape = "in one folder";
    } else {
        const long folders = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000;
        fs::create_directories(big / "Games");
        const long side = std::max(1L, std::lround(std::sqrt(static_cast<double>(folders))));
        const std::string games = (big / "Games").string();
        char path[4096];
        for (long i = 0; made < folders; ++i) {
            std::snprintf(path, sizeof path, "%s/g%ld", games.c_str(), i);
            bool ok = ::mkdir(path, 0755) == 0;
            ++made;
            for (long j = 0; ok && j < side && made < folders; ++j, ++made) {
                std::snprintf(path, sizeof path, "%s/g%ld/d%ld", games.c_str(), i, j);
                ok = ::mkdir(path, 0755) == 0;
            }
            if (!ok) {
                std::fprintf(stderr, "mkdir %s: %s\n", path, std::strerror(errno));
                return 1;
            }
        }
        ::sync();
        shape = "in " + std::to_string(side) + " of " + std::to_string(side);
    }
    std::fprintf(stderr, "search memory: %ld folders under ~/Games, %s\n", made, shape.c_str());

    const fs::path self = fs::read_symlink("/proc/self/exe");
    // Rounds in turns, the worst of each.
    std::vector<double> empties, larges;
    for (int r = 0; r < rounds; ++r) {
        for (int which = 0; which < 2; ++which) {
            const bool large = (which == 0) == (r % 2 == 0);
            const Peak p = run(self, large ? big : empty);
            if (!p.ok) {
                std::fprintf(stderr, "search memory: a measuring run failed\n");
                std::error_code ec;
                fs::remove_all(root, ec);
                return 1;
            }
            std::fprintf(stderr, "search memory: %s: caller %.1f MiB, helper %.1f MiB, %zu folders listed, %s\n",
                         large ? "the large home" : "empty home", p.parentMiB, p.helperMiB, p.listed,
                         p.complete ? "complete" : "cut by its bounds");
            (large ? larges : empties).push_back(p.parentMiB + p.helperMiB);
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    kestrune::bench::Row row;
    row.figure = "Peak RSS of the game search, " + std::to_string(made) + " folders in ~/Games " + shape;
    row.unit = "MiB";
    row.kestrune = worst(larges);
    row.reference = worst(empties);
    row.referenceName = "empty home";
    row.target = kestrune::bench::Row::Within;
    row.limit = 64;
    row.note = std::to_string(rounds) + " runs each, in turns, worst; caller and helper process, peaks added";
    kestrune::bench::printRow(row);
    return 0;
}
