#pragma once
// What Kestrune knows of each kind of game program, one row a kind: the 1997
// game, VoidSW, jfsw and Raze (its Flatpak shares Raze's row). Everything
// that depends on the kind asks this table: which data files it plays, how it
// is given a level, a map, a skill, the switches and an add-on, how long a
// map's name may be, where it reads the game's data and where it keeps its
// settings and its log. A new port is a new row here, its names in
// gameProgramNames() (game_programs.cpp) and its places below.

#include "core/game_programs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct KnownGrp;

// The game's levels are numbered 1 to kLevels; the shareware game has the
// first kSharewareLevels of them.
inline constexpr int kLevels = 28;
inline constexpr int kSharewareLevels = 4;

// Looks up an environment variable; empty when it is not set.
using Environment = std::function<std::string(const char* name)>;
Environment processEnvironment();

enum class LevelWay {
    Switch,  // -levelN
    Console, // "+wait 10;levelstart N": a level started on the first tic gives way to the intro
};

enum class AddonWay {
    None,        // plays no add-on
    Switch,      // -addon1 (Wanton Destruction) or -addon2 (Twin Dragon), from the addons folder it finds
    GrpVariable, // SWGRP=<the add-on's file> in its environment
    GameGrp,     // the add-on's file in -gamegrp, in place of the game's data
};

// How a port is given a map inside an extra file (a map pack: a .zip or a
// .grp beside the game's data).
enum class PackWay {
    None,      // takes no extra file: only a .map in the game folder
    AttachedG, // -g<file>, attached: "-gpack.zip"; "-g pack.zip" is not taken
    RazeFile,  // -file <file>, a separate item
};

struct PortRow {
    Port port;
    std::string_view name;         // in the player's words: "VoidSW"; "the game" for the 1997 game
    bool noSetup;                  // given -nosetup first, so it starts the game, not its startup window
    LevelWay level;
    bool levelWithMap;             // starts the level given beside a user map (Raze plays the map alone)
    bool takesSkill;               // at its start
    bool takesSwitches;            // -nopredict, -monst, -nodemo, -nometers
    bool dataByName;               // told which data file to play (Raze's -gamegrp); else it finds it
    AddonWay addon;
    std::size_t mapNameMost;       // bytes of a user map's name, ".map" included; 0 for no limit
    PackWay pack;                  // how it loads a map from a pack
    bool subfolderMaps;            // finds -map folder/name.map below the game folder
    std::span<const std::uint32_t> plays; // the CRC32s of the data files it plays as what they are
};

const PortRow& portRow(Port port);

// Whether port plays grp as what it is (the 1997 game: none is checked).
bool plays(Port port, const KnownGrp& grp);

// A folder a port reads the game's data (SW.GRP) from.
struct DataPlace {
    std::filesystem::path folder;
    bool addons = false;  // its addons folder holds the add-ons the port plays (VoidSW's -addon1, -addon2)
    bool certain = true;  // surely read: false for jfsw's shared folders when its build's could not be told
    bool gameFolder = false; // the folder the game starts in
    // Where the add-ons are, when addons is set.
    std::filesystem::path addonFolder() const { return folder / "addons"; }
};

// What decides where a port looks.
struct PortSetup {
    std::filesystem::path program;     // the program file, its links followed
    std::filesystem::path gameFolder;  // where it starts, without a trailing separator
    std::filesystem::path home;        // the user's home folder; empty when unknown
    Environment env;
    // jfsw: the data folder its build reads, as its program file names it
    // (jfswBuiltDataFolder); empty when it could not be told.
    std::filesystem::path jfswData;
    bool jfswUsesGameFolder = false;   // jfsw reads the game folder as its own (user_profiles_disabled)
    bool voidswUsesGameFolder = false; // VoidSW keeps its settings in the game folder (user_profiles_disabled)
    // The GOG installs GOG's desktop files name (gogInstalls), for VoidSW.
    std::vector<std::filesystem::path> gogInstalls;
};

// The folders port reads the game's data from, in its order (none for Raze,
// which is told the file, nor for the 1997 game, which reads its own folder).
// Steam's libraries are read from libraryfolders.vdf: off the window's thread.
std::vector<DataPlace> dataPlaces(Port port, const PortSetup& setup);

// The folders GOG's desktop files in home name as Shadow Warrior installs
// (their Path entries). Reads files: off the window's thread.
std::vector<std::filesystem::path> gogInstalls(const std::filesystem::path& home);

// The data folder a jfsw build reads: the one ".../share/games/jfsw" path its
// program file holds; empty when it holds none or more than one. Reads the
// file through, up to 256 MiB.
std::filesystem::path jfswBuiltDataFolder(const std::filesystem::path& program);

// The settings file of a port (a full path or what storedName gives; UTF-8),
// for the user whose home folder is home; empty for the 1997 game, which
// keeps sw.cfg in the game folder. VoidSW: $HOME/.config/voidsw/voidsw.cfg,
// whatever XDG_CONFIG_HOME says; jfsw: ~/.jfsw/sw.cfg; Raze: ~/.config/raze/
// raze.ini, for its Flatpak under ~/.var/app/org.zdoom.Raze.
std::string portSettingsFile(std::string_view program, const std::string& home);

// The log a port keeps of its own, beside its settings: raze.log for Raze,
// which tells its fatal errors only there and in a box of its own. Empty for
// the other programs, or without a home folder.
std::string portLogFile(const FoundProgram& program, const std::string& home);

} // namespace kestrune
