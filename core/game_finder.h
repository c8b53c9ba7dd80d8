#pragma once
// Finds installed copies of Shadow Warrior: folders that hold a game program
// Kestrune can start together with the game's data, SW.GRP. The search is
// bounded in time, depth and number of folders, reads only folder listings
// and Steam's libraryfolders.vdf, and follows a link to a folder only when
// the folder lies inside one of the searched roots. Meant to run off the
// window's thread; cancel stops it within one folder.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrune {

struct SearchRoot {
    std::filesystem::path path;
    int depth = 0; // how many folder levels below path are looked at
};

struct FinderLimits {
    std::chrono::milliseconds time {4000};
    std::size_t folders = 200000; // folders listed at most, over all roots
};

struct FinderResult {
    std::vector<std::filesystem::path> folders; // the candidates, each once, in the roots' order
    bool complete = true; // false when a limit or cancel stopped the search
    std::size_t foldersListed = 0;
};

// Looks up an environment variable; empty when it is not set.
using Environment = std::function<std::string(const char* name)>;
Environment processEnvironment();

// The places a game is installed in for the user whose home folder is home:
// the Steam libraries (native and Flatpak Steam, through libraryfolders.vdf),
// GOG, Heroic and Lutris folders, Wine prefixes, ~/Games, ~/games and the
// ports' own data folders; on Windows the Steam and GOG folders of the system.
// Reads libraryfolders.vdf, so it belongs off the window's thread too.
std::vector<SearchRoot> gameSearchRoots(const std::filesystem::path& home, const Environment& env);

// Whether folder holds a game program Kestrune can start and SW.GRP.
bool isGameFolder(const std::filesystem::path& folder);

FinderResult findGameFolders(const std::vector<SearchRoot>& roots, const FinderLimits& limits = {},
                             const std::atomic<bool>* cancel = nullptr);

// The user's home folder: HOME, or USERPROFILE on Windows.
std::filesystem::path homeFolder(const Environment& env);

} // namespace kestrune
