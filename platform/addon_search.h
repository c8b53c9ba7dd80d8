#pragma once
// The add-on files the Options page's map list shows, looked for in a helper
// process (helper_job.h): each file is read for its size and CRC32, so a
// file or folder whose file system never answers holds the helper alone.

#include "core/game_programs.h"
#include "core/grp_identity.h"
#include "core/native_path.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::platform {

struct FoundAddon {
    NativePath file; // its file name
    const KnownGrp* known = nullptr; // which add-on it is
};

struct AddonSearch {
    std::vector<FoundAddon> addons;
    std::string problem; // why the search gave up, naming the place; empty when it did not
};

// The add-on files port plays, looked for in a helper: those among names
// (file names in folder); for VoidSW instead those in the addons folders of
// the Steam and GOG copies it finds (ports.h), the first of a name counting.
AddonSearch addonsInApart(const std::filesystem::path& folder, const std::vector<std::string>& names, Port port);

} // namespace kestrune::platform
