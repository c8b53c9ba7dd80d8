#pragma once
// The maps a port finds beyond the game folder's own *.map files, for the
// Options page's map list: those in the game folder's sub-folders, a few
// levels deep, and those inside its packs (.zip and .grp files; the game's
// data and the add-ons are no packs). Looked for in a helper process
// (helper_job.h), so a folder or file whose file system never answers holds
// the helper alone.

#include "core/game_programs.h"
#include "platform/helper_job.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::platform {

struct PackedMap {
    std::string pack; // the pack's file name in the game folder (its bytes); empty for a map in a sub-folder
    std::string name; // the map's name inside the pack, or its path below the game folder, '/' between parts
    bool operator==(const PackedMap&) const = default;
};

struct PackedMapSearch {
    std::vector<PackedMap> maps;
    std::string problem; // why the search gave up, naming the place; empty when it did not
};

// How far the search goes: sub-folders this deep below the game folder,
// this many folders read and maps listed at most, and for this long.
inline constexpr int kMapFolderDepth = 3;
inline constexpr std::size_t kMostMapFolders = 256;
inline constexpr std::size_t kMostPackedMaps = 1000;
inline constexpr int kMapSearchMs = 2000;

// Whether this build reads a zip's directory (not the Windows build).
bool readsZips();

// The maps port takes from folder's sub-folders and packs, as its row in the
// port table says (none for the 1997 game): the sub-folders' maps first, by
// path, then each pack's, by the pack's name and then the map's. Reads
// folders and files: this is the helper's side, note told each place first.
std::vector<PackedMap> packedMapsIn(const std::filesystem::path& folder, Port port, const JobNote& note = {});

// The same, looked for in a helper.
PackedMapSearch packedMapsApart(const std::filesystem::path& folder, Port port);

// The helper's job "map-packs". Request: the folder, the port.
JobFields mapPacksJob(const JobFields& request, const JobNote& note);

} // namespace kestrune::platform
