#pragma once
// The game's data as the ports see it: which edition SW.GRP is, the folders
// each port looks for it in, and what jfsw needs to take a game folder for
// its own. Each of these looks at files, so they belong off the window's
// thread.

#include "core/game_programs.h"
#include "core/ports.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// A GRP file starts with this, a 32-bit little-endian count of its lumps, then
// one 16-byte entry a lump: its name in 12 bytes (NUL-padded), its size in 4.
inline constexpr std::string_view kGrpSignature = "KenSilverman";
// Lumps that only one edition holds.
inline constexpr std::string_view kSharewareLump = "SHADSW.BIN";
inline constexpr std::string_view kFullGameLump = "SWREG.BIN";

enum class GrpEdition { Unknown, Shareware, Full };

struct GrpRead {
    GrpEdition edition = GrpEdition::Unknown;
    std::string error; // why the file is no GRP that could be read; empty when it is one
};

// Reads the header and the directory of a GRP file, nothing after them (a
// directory of more than 262,144 lumps is no game's), and tells the edition
// by the lumps it names.
GrpRead readGrpEdition(const std::filesystem::path& file);

// The same for a GRP file held in memory: bytes is the whole file. It gives
// what readGrpEdition gives for a file of these bytes.
GrpRead grpEditionOf(std::string_view bytes);

struct GrpLumps {
    std::vector<std::string> names; // each lump's name, as its entry holds it (up to 12 bytes)
    GrpEdition edition = GrpEdition::Unknown; // the game's data tells its edition by its lumps
    std::string error; // as GrpRead's
};

// The names of the lumps a GRP file holds, from its header and directory
// alone, as readGrpEdition reads them.
GrpLumps readGrpLumps(const std::filesystem::path& file);

// The empty file whose presence makes jfsw keep its settings, saves and log
// in the folder it starts in, and read the game's data from there.
inline constexpr std::string_view kJfswOwnFolderFile = "user_profiles_disabled";
// jfsw rewrites a sw.cfg there at its end; the first time, Kestrune keeps the
// old one under this name.
inline constexpr std::string_view kJfswConfigBackup = "sw.cfg.kestrune-backup";

struct JfswFolder {
    bool own = false; // gameFolder is one jfsw reads anyway: its program's, its data's, ~/.jfsw
    bool allowed = false; // gameFolder holds kJfswOwnFolderFile
    bool hasConfig = false; // gameFolder holds a file named exactly sw.cfg
    bool usesGameFolder() const { return allowed || !own; }
    bool needsQuestion() const { return !own && !allowed; }
};
// builtData: the data folder the jfsw build reads (jfswBuiltDataFolder);
// empty counts both shared folders.
JfswFolder jfswFolder(const std::filesystem::path& program, const std::filesystem::path& gameFolder,
                      const std::filesystem::path& home, const std::filesystem::path& builtData = {});

// What a Yes to jfsw's question does: keeps a copy of sw.cfg as
// kJfswConfigBackup unless one is there already, then creates the empty
// kJfswOwnFolderFile. Returns an empty text, or the reason it could not
// (without the folder's name).
std::string letJfswUseFolder(const std::filesystem::path& gameFolder);

} // namespace kestrune
