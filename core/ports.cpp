/*
 * Keeps what differs between the ports in one table and works out which places on disk belong to
 * each: data folders, settings file and log. portRow is the way into the table, and plays and
 * portName go through it. dataPlaces picks the function that lists a port's candidate folders in
 * order; most are listed without a look at whether they exist. gogInstalls and jfswBuiltDataFolder
 * get folders out of files instead, the first from desktop entries, the second from the program's
 * own bytes.
 */
#include "core/ports.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/grp_identity.h"
#include "core/key_values.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

// The data files each kind plays, by CRC32 (see knownGrps() for their titles).
// clang-format off
constexpr std::uint32_t kVoidSwPlays[] = {
    0x7545319F, 0xD4A1E153, 0x3EE68767, 0x1A8776D2,         // the full game: 1.2, Europe, UK, censored
    0xDAA6BECE, 0xF21A6B35, 0x08A7FA1F, 0x4227F535,         // shareware 1.0, 1.1, 1.2, the Mac's
    0xA9AAA7B7, 0xA1A65BE8,                                 // Wanton Destruction, Twin Dragon 1.2
};
// plays compares these numbers alone, so a build missing from a port's list is refused there even
// when another port takes it.
constexpr std::uint32_t kJfswPlays[] = {
    0x7545319F, 0xD54A99C9,                                 // the full game 1.2, the Mac's
    0x08A7FA1F, 0x4227F535,                                 // shareware 1.2, the Mac's
    0xA9AAA7B7, 0xA1A65BE8,
};
// The longest list: a build of an add-on found only here makes addonProblem refuse the file for
// the other ports and name the build they do play.
constexpr std::uint32_t kRazePlays[] = {
    0x7545319F, 0xD4A1E153, 0x3EE68767, 0x1A8776D2,
    0xDAA6BECE, 0xF21A6B35, 0x08A7FA1F, 0x4227F535,
    0xA9AAA7B7, 0x8B6E8011, 0x39893EF4,                     // Wanton Destruction, two other builds
    0xA1A65BE8, 0xACC8DCDE, 0xB5B71277,                     // Twin Dragon 1.2, older, repack
};

// The 1997 game plays only its own files, and is never checked.
constexpr PortRow kRows[] = {
//   port        name       nosetup level              map+level skill  switches byName addon                  map name  pack                sub-folders plays
    {Port::None,   "the game", false, LevelWay::Switch,  true,     true,  true,    false, AddonWay::None,        0,  PackWay::None,      false, {}},
    {Port::VoidSW, "VoidSW",   true,  LevelWay::Switch,  true,     true,  true,    false, AddonWay::Switch,      19, PackWay::AttachedG, true,  kVoidSwPlays},
    {Port::Jfsw,   "jfsw",     true,  LevelWay::Switch,  true,     true,  true,    false, AddonWay::GrpVariable, 19, PackWay::AttachedG, true,  kJfswPlays},
    {Port::Raze,   "Raze",     true,  LevelWay::Console, false,    false, false,   true,  AddonWay::GameGrp,     0,  PackWay::RazeFile,  true,  kRazePlays},
};
// clang-format on

// The shared data folders the ports' packages use.
constexpr const char* kJfswShared[] = {"/usr/share/games/jfsw", "/usr/local/share/games/jfsw"};
// VoidSW looks in jfsw's shared folders too, before these; jfsw does not look in VoidSW's.
constexpr const char* kVoidSwShared[] = {"/usr/share/games/voidsw", "/usr/local/share/games/voidsw"};
// Where Flathub's builds find extra data.
constexpr const char* kFlatpakExtra = "/app/extensions/extra";

// Gives an empty path for a missing lookup function, an unset variable and a relative folder
// alike, so callers need only test for empty.
fs::path envFolder(const Environment& env, const char* name)
{
    if (!env)
        return {};
    const fs::path folder = pathFromUtf8(env(name));
    return folder.is_absolute() ? folder : fs::path(); // a relative XDG folder is ignored
}

// A Steam installation's libraries: itself and those its libraryfolders.vdf names.
std::vector<fs::path> steamLibraries(const fs::path& steam)
{
    // The installation itself comes first, and since a libraryfolders.vdf may name it again, and
    // the two files often name the same libraries, each path is added only once. Paths are
    // compared as written: a link to a library already listed counts as another one.
    std::vector<fs::path> libraries {steam};
    for (const fs::path& vdf : {steam / "steamapps" / "libraryfolders.vdf", steam / "config" / "libraryfolders.vdf"}) {
        // Reads at most 1 MiB; a list cut off there still gives the entries before the cut, as the
        // parser tolerates an unclosed block.
        const FileHead head = readFileHead(vdf, 1 << 20);
        for (const std::string& library : steamLibraryPaths(head.bytes)) {
            const fs::path path = pathFromUtf8(library);
            if (std::find(libraries.begin(), libraries.end(), path) == libraries.end())
                libraries.push_back(path);
        }
    }
    return libraries;
}

bool isDirectory(const fs::path& folder)
{
    // With ec a folder that cannot be looked at counts as none, where the other overload would
    // throw.
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

// Lists VoidSW's candidates with the game folder in front. Without a home folder the Steam, GOG
// Games and .config places drop out, while the installs, the XDG folders and the shared ones
// remain.
void voidswPlaces(std::vector<DataPlace>& places, const PortSetup& s)
{
    places.push_back({s.gameFolder, false, true, true});
    const fs::path& home = s.home;
    if (!home.empty()) {
        if (!s.voidswUsesGameFolder)
            places.push_back({home / ".config" / "voidsw"});
        // Steam, native and Flatpak, with their libraries; in each the
        // Classic (Redux) copy, else the Original one.
        for (const fs::path& steam : {home / ".steam" / "steam",
                                      home / ".var" / "app" / "com.valvesoftware.Steam" / ".steam" / "steam"}) {
            for (const fs::path& library : steamLibraries(steam)) {
                const fs::path common = library / "steamapps" / "common";
                const fs::path classic = common / "Shadow Warrior Classic" / "gameroot";
                // Only the Classic folder is looked for on disk. The Original one is listed
                // unseen, so every library adds exactly one place.
                if (isDirectory(classic))
                    places.push_back({classic, true});
                else
                    places.push_back({common / "Shadow Warrior Original" / "gameroot"});
            }
        }
        places.push_back({home / "GOG Games" / "Shadow Warrior Classic Redux" / "game", true});
        places.push_back({home / "GOG Games" / "Shadow Warrior Classic Complete" / "data"});
    }
    // Both layouts are listed for each install, since its path does not tell which edition it
    // holds.
    for (const fs::path& install : s.gogInstalls) {
        places.push_back({install / "game", true});
        places.push_back({install / "data"});
    }
    if (const fs::path config = envFolder(s.env, "XDG_CONFIG_HOME"); !config.empty())
        places.push_back({config / "voidsw"});
    // The documents folder set in the environment replaces the one under home, whereas
    // XDG_CONFIG_HOME above is listed in addition to home's .config.
    if (const fs::path documents = envFolder(s.env, "XDG_DOCUMENTS_DIR"); !documents.empty())
        places.push_back({documents / "VoidSW"});
    else if (!home.empty())
        places.push_back({home / "Documents" / "VoidSW"});
    for (const char* shared : kJfswShared)
        places.push_back({shared});
    for (const char* shared : kVoidSwShared)
        places.push_back({shared});
    places.push_back({kFlatpakExtra});
}

void jfswPlaces(std::vector<DataPlace>& places, const PortSetup& s)
{
    // A data folder known for this program stands in for the usual shared ones; they are guessed
    // at only when there is none.
    if (!s.jfswData.empty()) {
        places.push_back({s.jfswData});
    } else {
        for (const char* shared : kJfswShared)
            places.push_back({shared, false, false});
    }
    std::error_code ec;
    // Follows links, so that a program started through a link in a bin folder gives the folder it
    // really lies in. When it cannot be resolved, the path as given is used.
    const fs::path real = fs::canonical(s.program, ec);
    places.push_back({(ec ? s.program : real).parent_path()});
    if (s.jfswUsesGameFolder)
        places.push_back({s.gameFolder, false, true, true});
    else if (!s.home.empty())
        places.push_back({s.home / ".jfsw"});
}

// The Path entry of a desktop file's text; empty when it has none.
std::string desktopPath(std::string_view text)
{
    // Goes line by line and returns the first line that starts with exactly "Path=". A last line
    // without a line break ends at the text's end, and at then passes the size, which ends the
    // loop. Sections are not told apart.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // A file with Windows line ends would otherwise leave a carriage return at the end of the
        // folder's name.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with("Path="))
            return std::string(line.substr(5));
    }
    return {};
}

} // namespace

Environment processEnvironment()
{
    return [](const char* name) {
        // getenv gives null for an unset variable, which a std::string must not be made from;
        // unset and empty therefore look the same to callers.
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    };
}

const PortRow& portRow(Port port)
{
    for (const PortRow& row : kRows)
        if (row.port == port)
            return row;
    // A port without a row is treated as the 1997 game, so the reference is good for any value.
    // That row must stay first in the table.
    return kRows[0];
}

bool plays(Port port, const KnownGrp& grp)
{
    // The row of the 1997 game has an empty list, so this is false there for every file: it means
    // "not known", not "refused".
    const auto& crcs = portRow(port).plays;
    return std::find(crcs.begin(), crcs.end(), grp.crc32) != crcs.end();
}

// The names in the table are string literals, so data() ends in a null and stays good for as long
// as the program runs.
const char* portName(Port port) { return portRow(port).name.data(); }

std::vector<DataPlace> dataPlaces(Port port, const PortSetup& setup)
{
    std::vector<DataPlace> places;
    if (port == Port::VoidSW)
        voidswPlaces(places, setup);
    else if (port == Port::Jfsw)
        jfswPlaces(places, setup);
    // Raze and the 1997 game get an empty list.
    return places;
}

std::vector<fs::path> gogInstalls(const fs::path& home)
{
    std::vector<fs::path> installs;
    if (home.empty())
        return installs;
    std::error_code ec;
    const fs::path applications = home / ".local" / "share" / "applications";
    // A missing folder sets ec, and the loop does not run: no installs, no error.
    for (fs::directory_iterator it(applications, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (!name.starts_with("gog_com-Shadow_Warrior") || !name.ends_with(".desktop"))
            continue;
        const FileHead head = readFileHead(it->path(), 1 << 16);
        // An entry without a Path or with a relative one is passed over, as there is nothing to
        // resolve it against.
        if (const std::string path = desktopPath(head.bytes); !path.empty() && pathFromUtf8(path).is_absolute())
            installs.push_back(pathFromUtf8(path));
    }
    // A folder is listed in no fixed order; sorting makes the order of the places the same each
    // time.
    std::sort(installs.begin(), installs.end());
    return installs;
}

// Finds the data folder built into a jfsw program by looking for a text in its bytes that ends in
// kTail, and reading back from there to the text's start.
fs::path jfswBuiltDataFolder(const fs::path& program)
{
    constexpr std::string_view kTail = "/share/games/jfsw";
    std::vector<std::string> found;
    readInChunks(program, 4096, std::uintmax_t {256} << 20, [&](std::string_view window) {
        for (std::size_t at = window.find(kTail); at != std::string_view::npos; at = window.find(kTail, at + 1)) {
            const std::size_t end = at + kTail.size();
            // A '/' after the tail is accepted as well, but not kept: "/usr/share/games/jfsw/x"
            // gives the same folder as the text without "/x".
            if (end >= window.size() || (window[end] != '\0' && window[end] != '/'))
                continue; // not the end of a string (or cut by the chunk: seen whole in the next)
            // The text starts after the nearest null byte before the tail. With a null at 0 and
            // "/usr/share/games/jfsw" after it, at is 5, begin 1 and end 22, which cuts out the
            // whole folder.
            const std::size_t nul = window.rfind('\0', at);
            const std::size_t begin = nul == std::string_view::npos ? 0 : nul + 1;
            const std::string text(window.substr(begin, end - begin));
            // Only an absolute folder counts, and one met again, as in overlapping chunks, must
            // not count twice, because the result depends on the number found.
            if (text.starts_with('/') && std::find(found.begin(), found.end(), text) == found.end())
                found.push_back(text);
        }
        return true;
    });
    // Two different folders leave it open which one the program uses, so the answer is then empty,
    // as when none is found.
    return found.size() == 1 ? pathFromUtf8(found.front()) : fs::path();
}

std::string portSettingsFile(std::string_view program, const std::string& home)
{
#ifdef _WIN32
    (void)program;
    (void)home;
    return {}; // where the Windows builds keep theirs has not been measured
#else
    if (home.empty())
        return {};
    // The Flatpak is known by its whole stored name, so it is compared before the text is taken
    // for a path and cut down to a file name.
    if (program == storedName(razeFlatpak({})))
        return home + "/.var/app/" + std::string(kRazeFlatpak) + "/.config/raze/raze.ini";
    const std::string name = pathToUtf8(pathFromUtf8(program).filename());
    // Only the name with .exe is matched in any case; the others must match exactly, so "sw.exe"
    // gets no settings file here.
    if (name == "voidsw" || equalsIgnoringCase(name, "voidsw.exe"))
        return home + "/.config/voidsw/voidsw.cfg";
    if (name == "sw")
        return home + "/.jfsw/sw.cfg";
    if (name == "raze")
        return home + "/.config/raze/raze.ini";
    return {};
#endif
}

std::string portLogFile(const FoundProgram& program, const std::string& home)
{
    if (program.port != Port::Raze || home.empty())
        return {};
    const std::string settings = portSettingsFile(storedName(program), home);
    // The log lies beside the settings: "/home/u/.config/raze/raze.ini" is cut after its last '/'
    // and gives "/home/u/.config/raze/raze.log". Where no settings file is known there is no log
    // either.
    return settings.empty() ? std::string() : settings.substr(0, settings.rfind('/') + 1) + "raze.log";
}

} // namespace kestrune
