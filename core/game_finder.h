#pragma once
// Finds installed copies of Shadow Warrior: folders that hold a game program
// Kestrune can start together with the game's data, SW.GRP, and, when a port
// is installed on the PATH, folders of some places that hold only the data,
// which "here" starts that port in. The search looks
// in a known list of places, each to a depth of its own, and gives up on a
// place after a time and a number of folders; it reads only folder listings
// and Steam's libraryfolders.vdf, and follows a link to a folder only when
// the folder lies inside one of the places searched. What it holds stays
// small whatever a place holds: the folders still to be listed in one place
// are at most the place's folder bound. Meant to run off the window's thread
// (the program runs it in a helper process, see platform/helper_process.h);
// cancel stops it within a few hundred names.

#include "core/game_programs.h"
#include "core/ports.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrune {

// One place the game is looked for in.
struct SearchRoot {
    std::filesystem::path path;
    int depth = 0; // how many folder levels below path are looked at
    bool dataOnly = false; // a folder here that holds SW.GRP without a program counts too, given a port
    Port port = Port::None; // a dataOnly place of this port's own: only it counts, and starts the folder
};

// The bounds of each place.
struct FinderLimits {
    std::chrono::milliseconds time {2000}; // spent in one place at most
    std::size_t folders = 20000;           // folders listed in one place at most
};

struct FinderResult {
    std::vector<std::filesystem::path> folders; // the candidates, each once, in the roots' order
    // One to a folder: the port that starts the game of a folder holding only
    // the data; empty for a folder with a program of its own.
    std::vector<FoundProgram> ports;
    bool complete = true; // false when a bound or cancel stopped the search of a place
    std::size_t foldersListed = 0; // over all places
};

// Told as the search goes, on its thread: a place is begun (its index in the
// roots), a game folder is found (also kept in the result), with the port
// it starts with when it holds only the data.
struct FinderProgress {
    std::function<void(std::size_t place)> placeBegun;
    std::function<void(const std::filesystem::path& folder, const FoundProgram& port)> found;
};

// The places a game is installed in for the user whose home folder is home:
// the Steam libraries (native and Flatpak Steam, through libraryfolders.vdf),
// GOG, Heroic and Lutris folders, Wine prefixes, ~/Games, ~/games and the
// ports' own data folders; on Windows the Steam and GOG folders of the system.
// The Steam and GOG folders, ~/.jfsw and $HOME/.config/voidsw (VoidSW's,
// whatever XDG_CONFIG_HOME says) are dataOnly places; $HOME/.config/raze is
// one of Raze's own. Given a systemRoot (the folder the system's usr lies in:
// "/" for the system itself), the shared data folders of jfsw and VoidSW
// under its usr/share/games and usr/local/share/games are dataOnly places
// too, and Raze's there are Raze's own; none without. Reads
// libraryfolders.vdf, so it belongs off the window's thread too.
std::vector<SearchRoot> gameSearchRoots(const std::filesystem::path& home, const Environment& env,
                                        const std::filesystem::path& systemRoot = {});

// Whether folder holds a game program Kestrune can start and SW.GRP.
bool isGameFolder(const std::filesystem::path& folder);

// Searches roots in order, from the one at firstPlace on. A place is touched
// (its path resolved, its folders listed) only once it is begun. ports are
// the ones installed (platform::installedPorts): with one, a folder of a
// dataOnly place that holds SW.GRP and no program counts, and starts with
// the first of ports, as "here" would start it; with none, no such folder
// counts. In a place of one port's own, only that port counts.
FinderResult findGameFolders(const std::vector<SearchRoot>& roots, const FinderLimits& limits = {},
                             const std::atomic<bool>* cancel = nullptr, const FinderProgress& progress = {},
                             std::size_t firstPlace = 0, const std::vector<FoundProgram>& ports = {});

// The user's home folder: HOME, or USERPROFILE on Windows.
std::filesystem::path homeFolder(const Environment& env);

} // namespace kestrune
