/*
 * Decides which program starts for a game folder, and finds ports installed elsewhere by looking
 * through the folders of PATH. The table kNames drives both searches: its order is the order of
 * preference, and its flags say how a name is matched and whether it counts outside the game
 * folder. findProgram takes the stored choice first, then the folder's own programs, then the
 * first of the ports its caller passes in, so that list has to be gathered beforehand. Results are
 * not kept between calls; a Listing remembers a folder's names only for the call that made it.
 */
#include "core/game_programs.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/launch_command.h"
#include "core/ports.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

#ifdef _WIN32
// No entry is native here, so names match in any case and no execute permission is asked for.
constexpr std::array<GameProgramName, 3> kNames {{
    {"voidsw.exe", false, Port::VoidSW, true},
    {"sw.exe", false, Port::Jfsw, true},
    {"raze.exe", false, Port::Raze, true},
}};
constexpr char kPathSeparator = ';';
#else
// Order matters: the first usable entry wins, so a folder with both sw and sw.exe starts sw. The
// .exe entries are not native and not on the PATH, so they are found only in a game folder.
constexpr std::array<GameProgramName, 5> kNames {{
    {"voidsw", true, Port::VoidSW, true},
    {"sw", true, Port::Jfsw, true},
    {"raze", true, Port::Raze, true},
    {"sw.exe", false, Port::Jfsw, false},
    {"voidsw.exe", false, Port::VoidSW, false},
}};
constexpr char kPathSeparator = ':';
#endif

// An empty path cannot be listed as a directory, so the current folder has to be spelled as a dot.
fs::path folderPath(std::string_view folder) { return folder.empty() ? fs::path(".") : pathFromUtf8(folder); }

// isUsableGameProgram reads only the native flag of the entry, so the other fields made up here do
// not matter.
bool usable(const fs::path& file, bool native)
{
    return isUsableGameProgram(file, GameProgramName {{}, native, Port::None, false});
}

// The names of a folder, read once and only when needed.
class Listing {
public:
    explicit Listing(fs::path folder) : folder_(std::move(folder)) { }
    // The first entry whose name is name without regard to ASCII case, and
    // that is usable; empty when none.
    std::string matching(std::string_view name, bool native)
    {
        // The optional tells a folder not read yet from one read and found to hold no game
        // program, so an empty result is not read again.
        if (!names_) {
            names_.emplace();
            std::error_code ec;
            // A folder that cannot be opened leaves the list empty, and an error on the way ends
            // it early with the names gathered so far; neither is reported.
            fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::string entry = pathToUtf8(it->path().filename());
                if (isGameProgramName(entry))
                    names_->push_back(std::move(entry));
            }
        }
        // An entry that matches but is not usable, such as a folder called SW.EXE, is passed over
        // so that another spelling can still be taken.
        for (const std::string& entry : *names_)
            if (equalsIgnoringCase(entry, name) && usable(folder_ / pathFromUtf8(entry), native))
                return entry;
        return {};
    }

private:
    fs::path folder_;
    std::optional<std::vector<std::string>> names_;
};

// name as it stands in folder: exactly (one look at the file), or, for a
// name that may differ in case, as the listing has it.
std::string present(const fs::path& folder, Listing& listing, std::string_view name, bool native)
{
    if (usable(folder / pathFromUtf8(name), native))
        return std::string(name);
#ifdef _WIN32
    (void)listing;
    return {}; // the file system ignores case: the exact look was all there is
#else
    // A native name counts only when spelled exactly, so the look above has settled it. For sw.exe
    // a file called SW.EXE is still found here, and that spelling is returned.
    return native ? std::string() : listing.matching(name, native);
#endif
}

// The game folder's own program: its name as it stands there and its entry;
// stored first when it is a name there, then the table's order.
std::pair<std::string, const GameProgramName*> folderProgram(const fs::path& dir, Listing& listing,
                                                             std::string_view stored)
{
    // A stored text that is no table name, the empty one included, skips to the table's order. So
    // does a name whose file has gone.
    if (const GameProgramName* program = gameProgramNamed(stored)) {
        std::string found = present(dir, listing, stored, program->native);
        if (!found.empty())
            return {std::move(found), program};
    }
    for (const GameProgramName& program : kNames) {
        std::string found = present(dir, listing, program.name, program.native);
        if (!found.empty())
            return {std::move(found), &program};
    }
    return {};
}

// The port a file found under program's name is.
Port portOf(const fs::path& file, const GameProgramName& program)
{
    // Only the names jfsw shares need their contents read; the others are settled by name alone.
    if (program.port != Port::Jfsw)
        return program.port;
    return holdsJfswMark(file) ? Port::Jfsw : Port::None;
}

FoundProgram inFolder(std::string_view folder, std::string name, const GameProgramName& program)
{
    FoundProgram found;
    // The two texts are joined as they are, so folder must be empty or end with its separator:
    // "/games/sw/" and "SW.EXE" give "/games/sw/SW.EXE".
    found.path = std::string(folder) + name;
    // Uses name before it is moved from below; keep this order.
    found.port = portOf(folderPath(folder) / pathFromUtf8(name), program);
    found.name = std::move(name);
    found.native = program.native;
    found.inGameFolder = true;
    return found;
}

// The entry of a port's name on the PATH; null for any other name.
const GameProgramName* pathProgramNamed(std::string_view name)
{
    const GameProgramName* program = gameProgramNamed(name);
    return program && program->onPath ? program : nullptr;
}

// file as a port found outside the game folder, when it is one; else empty.
FoundProgram portAt(const fs::path& file)
{
    const GameProgramName* program = pathProgramNamed(pathToUtf8(file.filename()));
    // The cheap tests come first, because portOf may read through a whole file.
    if (!program || !file.is_absolute() || !isUsableGameProgram(file, *program))
        return {};
    const Port port = portOf(file, *program);
    if (port == Port::None)
        return {}; // a sw of some other program
    return {pathToUtf8(file), pathToUtf8(file.filename()), port, program->native, false, {}, {}, {}};
}

} // namespace

std::span<const GameProgramName> gameProgramNames() { return kNames; }

std::string storedName(const FoundProgram& program)
{
    return program.flatpak.empty() ? program.path : std::string(kFlatpakPrefix) + program.flatpak;
}

std::string shownProgram(const FoundProgram& program)
{
    return program.flatpak.empty() ? program.path : program.flatpak + " (Flatpak)";
}

FoundProgram razeFlatpak(std::string flatpakProgram)
{
    FoundProgram raze;
    raze.path = std::move(flatpakProgram);
    raze.name = std::string(kRazeFlatpak);
    raze.port = Port::Raze;
    raze.native = true;
    raze.flatpak = std::string(kRazeFlatpak);
    return raze;
}

namespace {
bool isRazeFlatpak(std::string_view stored)
{
    // With the length fixed at 8 + 14 = 22 characters, prefix and ID can neither overlap nor leave
    // anything between them, so this is an exact comparison without building a string.
    return stored.size() == kFlatpakPrefix.size() + kRazeFlatpak.size() && stored.starts_with(kFlatpakPrefix)
        && stored.ends_with(kRazeFlatpak);
}
} // namespace

bool isStorableProgram(std::string_view program)
{
    if (isGameProgramName(program) || isRazeFlatpak(program))
        return true;
    // A quote or a line break would end the quoted field in Kestrune.cfg too soon. The length 4 is
    // given so that the NUL counts as one of the characters instead of ending the list.
    if (program.empty() || program.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos)
        return false;
    const fs::path file = pathFromUtf8(program);
    return file.is_absolute() && pathProgramNamed(pathToUtf8(file.filename())) != nullptr;
}

bool holdsJfswMark(const fs::path& file)
{
    bool found = false;
    // A mark of 15 bytes cut by a chunk's border has at most 14 of them on one side, hence size()
    // - 1. The answer stays false unless some window holds the whole mark.
    readInChunks(file, kJfswMark.size() - 1, std::uintmax_t {256} << 20, [&](std::string_view window) {
        found = window.find(kJfswMark) != std::string_view::npos;
        return !found;
    });
    return found;
}

std::vector<FoundProgram> findPortsOnPath(std::string_view pathVariable)
{
    return findPortsOnPath(pathVariable, fs::path("/"));
}

std::vector<fs::path> pathFolders(std::string_view pathVariable)
{
    std::vector<fs::path> folders;
    // With "/usr/bin::bin:/opt" the pieces start at 0, 9, 10 and 14. The empty one and "bin" are
    // not absolute and are dropped, leaving /usr/bin and /opt. The last piece sets start past the
    // size, which ends the loop.
    for (std::size_t start = 0; start <= pathVariable.size();) {
        std::size_t end = pathVariable.find(kPathSeparator, start);
        if (end == std::string_view::npos)
            end = pathVariable.size();
        const fs::path folder = pathFromUtf8(pathVariable.substr(start, end - start));
        start = end + 1;
        // A relative entry would depend on where Kestrune was started.
        if (folder.is_absolute())
            folders.push_back(folder);
    }
    return folders;
}

fs::path findOnPath(std::string_view name, std::string_view pathVariable)
{
    for (const fs::path& folder : pathFolders(pathVariable))
        if (const fs::path file = folder / pathFromUtf8(name); usable(file, true))
            return file;
    return {};
}

std::vector<FoundProgram> findPortsOnPath(std::string_view pathVariable, const fs::path& systemRoot)
{
    std::vector<fs::path> folders = pathFolders(pathVariable);
#if defined(__linux__)
    // Debian and others put games there, and not every PATH holds it.
    if (!systemRoot.empty())
        folders.push_back(systemRoot / "usr" / "games");
#else
    (void)systemRoot;
#endif
    std::vector<FoundProgram> ports;
    for (const GameProgramName& program : kNames) {
        if (!program.onPath)
            continue;
        for (const fs::path& folder : folders) {
            // A sw without jfsw's mark comes back empty, so the search goes on to later folders;
            // the first real port ends it for this name only.
            FoundProgram found = portAt(folder / pathFromUtf8(program.name));
            if (!found.empty()) {
                ports.push_back(std::move(found));
                break;
            }
        }
    }
    // VoidSW, jfsw, Raze, whatever the order of the table.
    auto rank = [](Port port) { return port == Port::VoidSW ? 0 : port == Port::Jfsw ? 1 : 2; };
    // findProgramOnly takes the front of the list it is given, so this order decides which port
    // plays a folder that holds only the data.
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const FoundProgram& a, const FoundProgram& b) { return rank(a.port) < rank(b.port); });
    return ports;
}

std::string pathVariable()
{
    const char* variable = std::getenv("PATH");
#ifdef _WIN32
    return variable ? variable : "";
#else
    // Only an unset PATH gets the default; one set to nothing stays empty and yields no folders.
    return variable ? variable : "/usr/local/bin:/usr/bin:/bin";
#endif
}

std::vector<FoundProgram> findPortsOnPath() { return findPortsOnPath(pathVariable()); }

std::string gameDataName(std::string_view folder)
{
    const std::string name = nameOnDisk(folder, "SW.GRP");
    std::error_code ec;
    const fs::file_status status = fs::status(folderPath(folder) / pathFromUtf8(name), ec);
    // A folder named SW.GRP does not count as data, while a link to a regular file does, since
    // status follows links.
    return !ec && fs::is_regular_file(status) ? name : std::string();
}

namespace {

// A stored Flatpak or full path wins over programs in the folder. When it no longer holds, stored
// is cleared and the search goes on as if nothing had been chosen.
FoundProgram findProgramOnly(std::string_view folder, std::string_view stored, const std::vector<FoundProgram>& ports)
{
    const fs::path dir = folderPath(folder);
    if (isRazeFlatpak(stored)) {
        for (const FoundProgram& port : ports)
            if (port.flatpak == kRazeFlatpak)
                return port;
        stored = {}; // no longer installed: the usual order
    } else if (const fs::path file = pathFromUtf8(stored); !stored.empty() && file.is_absolute()) {
        FoundProgram found = portAt(file);
        if (!found.empty())
            return found;
        stored = {}; // gone, or no longer a port: the usual order
    }
    Listing listing(dir);
    if (auto [name, program] = folderProgram(dir, listing, stored); program)
        return inFolder(folder, std::move(name), *program);
    // The last resort: the folder has no program of its own, so an installed port is used, but
    // only when there is data for it to play.
    if (!ports.empty() && !gameDataName(folder).empty())
        return ports.front();
    return {};
}

} // namespace

FoundProgram findProgram(std::string_view folder, std::string_view stored, const std::vector<FoundProgram>& ports)
{
    FoundProgram found = findProgramOnly(folder, stored, ports);
    if (portRow(found.port).dataByName) {
        found.data = gameDataName(folder);
        // Raze matches -gamegrp against its start folder's real path.
        std::error_code ec;
        const fs::path dir = NativePath(std::string(folder)).folder();
        // Links are resolved, so a folder reached through a link "game" to "/data/SW" gives "SW".
        // When that fails, the last part of the path as given is used.
        const fs::path real = fs::canonical(dir, ec);
        found.folderName = pathToUtf8((ec ? dir : real).filename());
    }
    return found;
}

std::string gameProgramNameList()
{
    std::string text;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // The last name is joined with "or" and the ones between with commas, as in "voidsw.exe,
        // sw.exe or raze.exe".
        if (i > 0)
            text += i + 1 == kNames.size() ? " or " : ", ";
        text += kNames[i].name;
    }
    return text;
}

const GameProgramName* gameProgramNamed(std::string_view name)
{
    // "Sw.Exe" finds the entry of sw.exe, but "SW" finds none where sw is a native name. The
    // pointer leads into the constant table, so it stays valid and nobody frees it.
    for (const GameProgramName& program : kNames)
        if (program.native ? name == program.name : equalsIgnoringCase(name, program.name))
            return &program;
    return nullptr;
}

bool isGameProgramName(std::string_view name) { return gameProgramNamed(name) != nullptr; }

bool isUsableGameProgram(const fs::path& file, const GameProgramName& program)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status))
        return false;
    if (!program.native)
        return !fs::is_directory(status);
    // Any one of the three execute bits is enough; whether the current user holds the right one is
    // not checked.
    constexpr fs::perms anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return fs::is_regular_file(status) && (status.permissions() & anyExec) != fs::perms::none;
}

bool isGameProgramFile(std::string_view folder, std::string_view name)
{
    const GameProgramName* program = gameProgramNamed(name);
    return program && usable(folderPath(folder) / pathFromUtf8(name), program->native);
}

std::string findGameProgram(std::string_view folder, std::string_view stored)
{
    Listing listing(folderPath(folder));
    // A full path or a Flatpak in stored matches no table name, so it is ignored here and the
    // folder's own programs are tried in order.
    return folderProgram(folderPath(folder), listing, stored).first;
}

std::string programToStore(std::string_view folder, std::string_view chosen)
{
    if (pathFromUtf8(chosen).is_absolute() || !equalsIgnoringCase(chosen, "sw.exe"))
        return std::string(chosen);
    // sw.exe is what "here" starts without a choice, unless a port lies beside it.
    const std::string found = findGameProgram(folder, {});
    // With only SW.EXE in the folder the result is empty; with a usable voidsw beside it,
    // findGameProgram names voidsw, so the choice of sw.exe has to be stored to hold.
    return found.empty() || equalsIgnoringCase(found, "sw.exe") ? std::string() : std::string(chosen);
}

namespace {
std::string homeText()
{
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME counts as none.
    return home && home[0] == '/' ? std::string(home) : std::string();
}
} // namespace

std::vector<std::string> gameConfigFiles(std::string_view folder, std::string_view program)
{
    std::vector<std::string> files {std::string(folder) + nameOnDisk(folder, "sw.cfg")};
    // The port's file is added only when portSettingsFile names one, so the list has one or two
    // entries, the game folder's first.
    if (std::string own = portSettingsFile(program, homeText()); !own.empty())
        files.push_back(std::move(own));
    return files;
}

std::string portLogFile(const FoundProgram& program) { return portLogFile(program, homeText()); }

} // namespace kestrune
