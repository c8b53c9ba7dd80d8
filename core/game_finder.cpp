#include "core/game_finder.h"

#include "core/ascii.h"
#include "core/game_programs.h"
#include "core/key_values.h"
#include "core/launch_command.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

constexpr const char* kGameData = "SW.GRP";
constexpr std::uintmax_t kMaxVdfBytes = 1 << 20;

bool isRegularFile(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_regular_file(ec);
}

// Whether inner is outer or lies below it; both are canonical.
bool isWithin(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break; // outer's trailing separator
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

std::string readSmallFile(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) // never a pipe or a device, which could block
        return {};
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxVdfBytes)
        return {};
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
fs::path envFolder(const Environment& env, const char* name, const fs::path& fallback)
{
    const std::string value = env(name);
    const fs::path p = pathFromUtf8(value);
    return !value.empty() && p.is_absolute() ? p : fallback; // relative XDG folders are ignored
}
#endif

void addSteam(std::vector<SearchRoot>& roots, const fs::path& install)
{
    std::error_code ec;
    if (!fs::is_directory(install, ec))
        return;
    std::vector<fs::path> libraries {install};
    for (const fs::path& vdf :
         {install / "steamapps" / "libraryfolders.vdf", install / "config" / "libraryfolders.vdf"})
        for (const std::string& library : steamLibraryPaths(readSmallFile(vdf)))
            libraries.push_back(pathFromUtf8(library));
    for (const fs::path& library : libraries)
        roots.push_back({library / "steamapps" / "common", 3, true});
}

} // namespace

fs::path homeFolder(const Environment& env)
{
#ifdef _WIN32
    if (const std::string profile = env("USERPROFILE"); !profile.empty())
        return pathFromUtf8(profile);
#endif
    return pathFromUtf8(env("HOME"));
}

std::vector<SearchRoot> gameSearchRoots(const fs::path& home, const Environment& env, const fs::path& systemRoot)
{
    std::vector<SearchRoot> roots;
#ifdef _WIN32
    for (const char* programs : {"ProgramFiles(x86)", "ProgramFiles"}) {
        const fs::path folder = pathFromUtf8(env(programs));
        if (folder.empty())
            continue;
        addSteam(roots, folder / "Steam");
        roots.push_back({folder / "GOG Galaxy" / "Games", 2, true});
    }
    const std::string drive = env("SystemDrive");
    roots.push_back({pathFromUtf8((drive.empty() ? std::string("C:") : drive) + "\\GOG Games"), 2, true});
    if (!home.empty())
        roots.push_back({home / "Games", 4});
    (void)systemRoot; // the ports' shared data folders are those of POSIX systems
#else
    if (home.empty())
        return roots;
    const fs::path data = envFolder(env, "XDG_DATA_HOME", home / ".local" / "share");
    const fs::path config = envFolder(env, "XDG_CONFIG_HOME", home / ".config");
    const fs::path flatpak = home / ".var" / "app";

    // Steam, native (Valve's installer, Debian's package, the snap) and Flatpak.
    for (const fs::path& steam :
         {data / "Steam", home / ".steam" / "steam", home / ".steam" / "root", home / ".steam" / "debian-installation",
          home / "snap" / "steam" / "common" / ".local" / "share" / "Steam",
          flatpak / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
          flatpak / "com.valvesoftware.Steam" / "data" / "Steam"})
        addSteam(roots, steam);

    // GOG's own installers, and the launchers' game folders (Heroic and Lutris
    // install into ~/Games by default, with their Wine prefixes beside the games).
    roots.push_back({home / "GOG Games", 3, true});
    roots.push_back({home / "Games", 7});
    roots.push_back({home / "games", 7});

    // Wine prefixes: the default one, and those of PlayOnLinux, Bottles and winetricks.
    roots.push_back({home / ".wine" / "drive_c", 5});
    roots.push_back({home / ".PlayOnLinux" / "wineprefix", 7});
    roots.push_back({data / "bottles" / "bottles", 7});
    roots.push_back({flatpak / "com.usebottles.bottles" / "data" / "bottles" / "bottles", 7});
    roots.push_back({data / "wineprefixes", 7});

    // The ports' own data folders; the data alone counts in those the ports
    // read it from (VoidSW's is always under $HOME/.config).
    roots.push_back({home / ".jfsw", 2, true});
    roots.push_back({home / ".voidsw", 2});
    roots.push_back({home / ".config" / "voidsw", 2, true});
    roots.push_back({home / ".config" / "raze", 2, true, Port::Raze}); // Raze's, whatever XDG_CONFIG_HOME says
    if (config != home / ".config")
        roots.push_back({config / "voidsw", 2});
    for (const fs::path& port : {config / "jfsw", data / "voidsw", data / "jfsw"})
        roots.push_back({port, 2});

    // The shared data folders that packages install the data into.
    if (!systemRoot.empty()) {
        for (const char* port : {"jfsw", "voidsw"})
            for (const char* share : {"usr/share/games", "usr/local/share/games"})
                roots.push_back({systemRoot / share / port, 0, true});
        for (const char* share : {"usr/share/games", "usr/local/share/games"})
            roots.push_back({systemRoot / share / "raze", 0, true, Port::Raze});
    }
#endif
    return roots;
}

bool isGameFolder(const fs::path& folder)
{
    bool program = false;
    bool data = false;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && !(program && data); it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (const GameProgramName* p = gameProgramNamed(name); p && !program)
            program = isUsableGameProgram(it->path(), *p);
        else if (equalsIgnoringCase(name, kGameData))
            data = isRegularFile(*it);
    }
    return program && data;
}

FinderResult findGameFolders(const std::vector<SearchRoot>& roots, const FinderLimits& limits,
                             const std::atomic<bool>* cancel, const FinderProgress& progress, std::size_t firstPlace,
                             const std::vector<FoundProgram>& ports)
{
    FinderResult result;
    auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };

    // The places begun so far as they really are, and the others as written
    // (resolving one touches its file system, which waits until it is begun):
    // links are followed only to folders within one of them.
    std::vector<fs::path> real;
    for (const SearchRoot& root : roots)
        real.push_back(root.path.lexically_normal());
    auto insideRoots = [&](const fs::path& p) {
        return std::any_of(real.begin(), real.end(), [&](const fs::path& root) { return isWithin(p, root); });
    };

    std::set<fs::path> listed; // canonical folders, so that loops and overlaps are read once
    for (std::size_t place = firstPlace; place < roots.size(); ++place) {
        // The port that starts a folder of this place that holds only the data.
        const FoundProgram* port = ports.empty() ? nullptr : &ports.front();
        if (roots[place].port != Port::None) {
            const auto own = std::find_if(ports.begin(), ports.end(),
                                          [&](const FoundProgram& p) { return p.port == roots[place].port; });
            port = own == ports.end() ? nullptr : &*own;
        }
        if (cancelled()) {
            result.complete = false;
            return result;
        }
        if (progress.placeBegun)
            progress.placeBegun(place);
        const auto deadline = std::chrono::steady_clock::now() + limits.time;
        std::size_t placeListed = 0;
        // A bound met: this place is given up, the next one begun.
        auto mustStop = [&] {
            if (cancelled() || std::chrono::steady_clock::now() >= deadline || placeListed >= limits.folders) {
                result.complete = false;
                return true;
            }
            return false;
        };

        std::error_code rootEc;
        const fs::path root = fs::canonical(roots[place].path, rootEc);
        if (rootEc || !fs::is_directory(root, rootEc))
            continue;
        real[place] = root;
        const int maxDepth = roots[place].depth;
        // Breadth first, so that what lies near the top is found first; the
        // queue holds no more folders than the place may still list.
        std::deque<std::pair<fs::path, int>> queue {{root, 0}};
        while (!queue.empty() && !mustStop()) {
            auto [folder, depth] = std::move(queue.front());
            queue.pop_front();
            if (!listed.insert(folder).second)
                continue;
            ++result.foldersListed;
            ++placeListed;

            const bool inDriveC = equalsIgnoringCase(pathToUtf8(folder.filename()), "drive_c");
            bool program = false;
            bool data = false;
            std::size_t names = 0;
            std::error_code ec;
            for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                if (++names % 256 == 0 && mustStop())
                    break; // a folder of a million names is not read to its end
                const fs::directory_entry& entry = *it;
                const std::string name = pathToUtf8(entry.path().filename());
                if (const GameProgramName* p = gameProgramNamed(name); p && !program)
                    program = isUsableGameProgram(entry.path(), *p);
                else if (!data && equalsIgnoringCase(name, kGameData))
                    data = isRegularFile(entry);
                if (depth >= maxDepth)
                    continue;
                // A Wine prefix's own Windows folder holds no games, only thousands of files.
                if (inDriveC && equalsIgnoringCase(name, "windows"))
                    continue;
                std::error_code typeEc;
                if (placeListed + queue.size() >= limits.folders) {
                    if (entry.is_directory(typeEc))
                        result.complete = false; // a folder the place's bound leaves unread
                } else if (entry.is_symlink(typeEc)) {
                    const fs::path target = fs::canonical(entry.path(), typeEc);
                    if (!typeEc && fs::is_directory(target, typeEc) && insideRoots(target))
                        queue.emplace_back(target, depth + 1);
                } else if (entry.is_directory(typeEc)) {
                    queue.emplace_back(folder / entry.path().filename(), depth + 1);
                }
            }
            if (data && (program || (roots[place].dataOnly && port))) {
                // "here" starts a folder's own program before any port.
                result.folders.push_back(folder);
                result.ports.push_back(program ? FoundProgram {} : *port);
                if (progress.found)
                    progress.found(folder, result.ports.back());
            }
        }
    }
    return result;
}

} // namespace kestrune
