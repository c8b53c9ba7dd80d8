#pragma once
// The game's command line, built from the game folder and the start options.

#include "core/game_programs.h"
#include "core/native_path.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct KnownGrp;

struct LaunchOptions {
    std::string level = "1";
    bool noPrediction = false;
    bool noMonsters = false;
    bool noDemos = false;
    bool noMeters = false;
    bool useSkill = false;
    std::string skill = "1";
    bool useMap = false;
    // The chosen map's file name in the file system's form (NativePath::bytes,
    // which need not be UTF-8), given to the game as it is; messages show it
    // by showableUtf8. Empty while none is chosen.
    std::string map;
    // The pack (a .zip or .grp file in the game folder) that holds the
    // chosen map, by its file name in the file system's form; map is then
    // the map's name inside it. Empty for a map in the game folder or in one
    // of its sub-folders (map is then "maps/deep.map", '/' between the parts).
    std::string mapPack;
    // The add-on file the chosen map is (see grp_identity.h), for a port that
    // plays add-ons; null for a map.
    const KnownGrp* addon = nullptr;

    bool operator==(const LaunchOptions&) const = default;
};

// program and workingFolder are in the file system's form (NativePath::bytes).
struct LaunchCommand {
    std::string program;                // game folder followed by the program's file name
    std::vector<std::string> arguments; // one switch an item, texts as typed
    std::vector<std::string> environment; // NAME=value, set for the game over Kestrune's own
    std::string workingFolder;          // the game folder; empty means the current directory
    std::string text;                   // the command as the user is shown it (commandText)
};

struct LaunchBuild {
    LaunchCommand command;
    std::string error; // empty when the command can be started
    bool ok() const { return error.empty(); }
};

inline constexpr const char* kProgramName = "sw.exe";

// The start level typed, as a number: empty for an empty text or one that
// is no whole number (of at most four digits). The one reading of it.
std::optional<int> startLevel(std::string_view level);

// Why level cannot be given to the game; empty when it can. An empty text is
// given as it is (the game then ignores -level); anything else must be a whole
// number from 1 to kLevels, since the ports crash on any other level.
std::string levelProblem(std::string_view level);

// programName is the game program's file name in the game folder as it stands
// on disk (see findGameProgram), and is started as the 1997 game. The start
// level is checked (levelProblem).
LaunchBuild buildLaunchCommand(const NativePath& gamePath, std::string_view programName, const LaunchOptions& options);

// The same for a program as found (findProgram), as its row in the port
// table says (ports.h): a port gets -nosetup first, so that it starts the
// game rather than its own startup window; a map name longer than the port
// takes is a message. The game starts in the game folder wherever the program
// lies. Raze is told which game to play by -gamegrp with program.folderName
// (the game folder's real name) and its data's file name (program.data),
// the one form Raze matches against the files it found, and without them
// finds its data itself; the start level as "+wait 10;levelstart N", and
// none beside a user map, which Raze then would not play; the options it
// cannot take are left out (see optionsNotTaken). Raze's Flatpak is started
// by flatpak run, with the game folder let into its sandbox, read-only. With
// an add-on chosen (options.addon) the start level must be one of its
// levels; VoidSW then gets -addon1 or -addon2, jfsw SWGRP=<file name> in its
// environment, Raze the add-on's file in -gamegrp, each in place of -map; a
// file the port does not play is a message. A map in a pack (options.mapPack)
// is loaded as the row's PackWay says, jfsw and VoidSW "-g<pack> -map <name>",
// Raze "-file <pack> -map <name>"; the name's limit counts the name inside,
// sub-folder included. The 1997 game takes neither a pack nor a sub-folder
// (planGameStart refuses such a map).
LaunchBuild buildLaunchCommand(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options);

// A short sentence on the chosen options that port does not take at its
// start, naming each as the Options page does; empty when it takes them all.
std::string optionsNotTaken(Port port, const LaunchOptions& options);

// The name of the file in folder that matches wanted without regard to ASCII
// case, preferring an exact match; wanted itself when there is none. An empty
// folder means the current directory. When wanted exists as it is, the folder
// is not read (on Windows it always is: there SW.EXE exists as sw.exe too).
std::string nameOnDisk(std::string_view folder, std::string_view wanted);

} // namespace kestrune
