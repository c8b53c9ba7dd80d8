#pragma once
// The game programs Kestrune can start: the 1997 game's sw.exe and today's
// source ports (VoidSW, jfsw, Raze) under the names they have on this system,
// and which of them "here" starts in a game folder.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Which game a program is. jfsw's names are shared: a file under one of them
// is jfsw only when it holds kJfswMark (its window title, in every build);
// otherwise it is the 1997 game (sw.exe) or a program of the player's own (sw).
enum class Port { None, VoidSW, Jfsw, Raze };

inline constexpr std::string_view kJfswMark = "JFShadowWarrior";

// Raze as Flathub has it, started through the flatpak program; Kestrune.cfg
// stores it as kFlatpakPrefix followed by its application ID.
inline constexpr std::string_view kRazeFlatpak = "org.zdoom.Raze";
inline constexpr std::string_view kFlatpakPrefix = "flatpak:";

struct GameProgramName {
    std::string_view name;
    bool native; // a program of this system, found by its exact name and only
                 // as a regular executable file; otherwise a DOS or Windows
                 // file, found whatever the case of its name
    Port port; // the port this name stands for (jfsw's: see Port)
    bool onPath; // the name packages install the port under: looked for on
                 // the PATH too, and stored by its full path when chosen there
};

// In the order "here" tries them in the game folder when no program is
// stored: the native ports first, the Shadow Warrior ones before Raze (a
// player who put a port beside the 1997 data wants the port), then sw.exe
// (run by its kind: natively, in DOSBox or with Wine), then voidsw.exe. On
// Windows: voidsw.exe, sw.exe, then raze.exe. The ports on the PATH come
// after all of these, VoidSW, then jfsw, then Raze (the Flatpak last).
std::span<const GameProgramName> gameProgramNames();

// The names above as a sentence: "voidsw, sw, raze, sw.exe or voidsw.exe".
std::string gameProgramNameList();

// The entry above that name is (the .exe ones in any case); null when none.
// Says nothing about the file itself.
const GameProgramName* gameProgramNamed(std::string_view name);
bool isGameProgramName(std::string_view name);

// Whether file can be started as program: for a native program a regular
// file that someone may run (a link to one counts); for a DOS or Windows
// file anything but a folder, its runner deciding the rest. The one test of
// a file for the finder, the Setup page's list and "here".
bool isUsableGameProgram(const std::filesystem::path& file, const GameProgramName& program);

// The Setup page's file list shows an entry of folder (UTF-8, empty for the
// current directory) when this holds: a game program name, and for a native
// name a regular executable file.
bool isGameProgramFile(std::string_view folder, std::string_view name);

// Whether program is a name Kestrune.cfg may hold as the game program: a game
// program's name (one in the game folder), an absolute path whose file name
// is one of a port's names on the PATH (see onPath), or Raze's Flatpak
// (kFlatpakPrefix and kRazeFlatpak).
bool isStorableProgram(std::string_view program);

// Whether file holds kJfswMark. Reads the file through, up to 256 MiB.
bool holdsJfswMark(const std::filesystem::path& file);

// A program "here" may start, as found.
struct FoundProgram {
    std::string path; // the file: the game folder followed by its name, or a full path
    std::string name; // its file name as it stands on disk
    Port port = Port::None;
    bool native = false; // a program of this system (see GameProgramName)
    bool inGameFolder = false;
    std::string flatpak; // the Flatpak's application ID when it is one; path is then the flatpak program
    std::string data; // Raze: the game folder's SW.GRP as its name stands there (findProgram), which
                      // Raze is told to play; empty when there is none
    std::string folderName; // Raze: the last part of the game folder's real path, for -gamegrp
    bool empty() const { return path.empty(); }
};

// What Kestrune.cfg stores for program when it is chosen outside the game
// folder: its full path, or kFlatpakPrefix and the Flatpak's ID.
std::string storedName(const FoundProgram& program);

// Raze's Flatpak as a program found: started by the flatpak program (its
// path; empty until known).
FoundProgram razeFlatpak(std::string flatpakProgram);

// The port's name in the player's words: "VoidSW", "jfsw", "Raze"; "the game"
// for the 1997 game or a program of the player's own.
const char* portName(Port port);

// The program as the player is shown it: its full path, or "org.zdoom.Raze
// (Flatpak)" (UTF-8 as it is; the caller makes it showable).
std::string shownProgram(const FoundProgram& program);

// The ports installed on this system: the first voidsw, the first sw that is
// jfsw and the first raze in the absolute folders of PATH (and, on Linux,
// /usr/games after them), by their full paths; VoidSW first, Raze last. The
// Flatpak is not among them (platform::installedPorts adds it). Off the window's thread: it looks
// at files in every PATH folder and reads each sw it finds.
std::vector<FoundProgram> findPortsOnPath();
// The same for a PATH text of your own (folders separated as the system does).
std::vector<FoundProgram> findPortsOnPath(std::string_view pathVariable);
// And with the system's usr in systemRoot ("/" for the system itself): on
// Linux its usr/games is looked in after PATH; an empty systemRoot adds none.
std::vector<FoundProgram> findPortsOnPath(std::string_view pathVariable, const std::filesystem::path& systemRoot);
// The PATH text findPortsOnPath() looks in: PATH, or the system's default when it is unset.
std::string pathVariable();
// The absolute folders of a PATH text, in its order (a relative one would
// depend on where Kestrune was started). The one reading of PATH.
std::vector<std::filesystem::path> pathFolders(std::string_view pathVariable);
// The first file named name in those folders that someone may run (a
// regular file, a link to one counting); empty when none is.
std::filesystem::path findOnPath(std::string_view name, std::string_view pathVariable);

// Whether folder (empty: the current one) holds the game's data, SW.GRP,
// whatever its case; its name as it stands there, empty when none.
std::string gameDataName(std::string_view folder);

// The program "here" starts for folder (UTF-8, empty for the current one):
// stored when it is present (a name in folder, a full path to a port, or the
// Flatpak when it is among ports); else the first present of
// gameProgramNames() in folder; else, when folder holds the game's data
// (gameDataName), the first of ports. Empty when none. For Raze, data is
// filled in.
FoundProgram findProgram(std::string_view folder, std::string_view stored, const std::vector<FoundProgram>& ports);

// The file name (as it stands on disk) of the program "here" starts in folder
// among its own programs: stored when it is present, else the first present
// of gameProgramNames(); empty when there is none. An exact name costs one
// look at the file; the folder is read only when one of the names that may
// differ in case is not there exactly.
std::string findGameProgram(std::string_view folder, std::string_view stored);

// What Kestrune.cfg stores as the program when chosen was double-clicked and
// folder is stored: nothing for sw.exe (so a classic file stays as it was),
// unless folder holds a port that "here" would start instead; else chosen
// (a port on the PATH by its full path).
std::string programToStore(std::string_view folder, std::string_view chosen);

// The settings files "View sw.cfg" looks at, in this order: the game folder's
// sw.cfg (whatever the case of its name), which the 1997 game keeps there;
// then, when program (the one "here" starts) is a port, the port's own file
// (portSettingsFile in ports.h). UTF-8 paths; program may be a full path or
// what storedName gives.
std::vector<std::string> gameConfigFiles(std::string_view folder, std::string_view program);

// The log a port keeps of its own (portLogFile in ports.h), for the user of HOME.
std::string portLogFile(const FoundProgram& program);

} // namespace kestrune
