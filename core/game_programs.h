#pragma once
// The game programs Kestrune can start: the 1997 game's sw.exe and today's
// source ports (VoidSW, jfsw) under the names they have on this system, and
// which of them "here" starts in a game folder.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct GameProgramName {
    std::string_view name;
    bool native; // a program of this system, found by its exact name and only
                 // as a regular executable file; otherwise a DOS or Windows
                 // file, found whatever the case of its name
};

// In the order "here" tries them when no program is stored: the native ports
// first (a player who put a port beside the 1997 data wants the port), then
// sw.exe (run by its kind: natively, in DOSBox or with Wine), then voidsw.exe.
// On Windows: voidsw.exe, then sw.exe.
std::span<const GameProgramName> gameProgramNames();

// The names above as a sentence: "voidsw, sw, sw.exe or voidsw.exe".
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

// The file name (as it stands on disk) of the program "here" starts in folder:
// stored when it is present, else the first present of gameProgramNames();
// empty when there is none. An exact name costs one look at the file; the
// folder is read only when one of the names that may differ in case is not
// there exactly.
std::string findGameProgram(std::string_view folder, std::string_view stored);

// What Kestrune.cfg stores as the program when chosen was double-clicked and
// folder is stored: nothing for sw.exe (so a classic file stays as it was),
// unless folder holds a port that "here" would start instead; else chosen.
std::string programToStore(std::string_view folder, std::string_view chosen);

// The settings files "View sw.cfg" looks at, in this order: the game folder's
// sw.cfg (whatever the case of its name), which the 1997 game keeps there;
// then, when program (the one "here" starts) is a port, the port's own file:
// $XDG_CONFIG_HOME/voidsw/voidsw.cfg (~/.config when unset) for VoidSW,
// ~/.jfsw/sw.cfg for jfsw. UTF-8 paths.
std::vector<std::string> gameConfigFiles(std::string_view folder, std::string_view program);

} // namespace kestrune
