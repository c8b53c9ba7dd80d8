#pragma once
// Whether and how the game starts: from what was read of the game folder and
// the data files (readStartFacts, which looks at files: off the window's
// thread), the program and the options, either the command or the one reason
// it cannot start, in the player's words (planGameStart, which looks at
// nothing). A start is refused only for a fact: a data file of a version the
// program is known not to play, the shareware data with a level above 4 or a
// user map, an add-on without the full game 1.2 where the program reads it,
// a name longer than the program takes. Data Kestrune does not find, or does
// not know, starts anyway; the early-failure message then says where it
// looked and what it found (StartDecision::looked).

#include "core/game_data.h"
#include "core/game_programs.h"
#include "core/grp_identity.h"
#include "core/launch_command.h"
#include "core/native_path.h"
#include "core/ports.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// A data file as it was read.
struct FoundData {
    std::filesystem::path file;
    GrpIdentity identity;
    GrpEdition edition = GrpEdition::Unknown; // told by its directory, for a file of no known version
    bool certain = true; // the program surely reads this file (see DataPlace::certain)
};

struct StartFacts {
    // The last part of the game folder's real path, its links followed: Raze
    // matches -gamegrp against its start folder's real path.
    std::string realFolderName;
    std::vector<std::filesystem::path> lookedIn; // where the program reads the game's data, in its order
    std::optional<FoundData> data;               // the data it will read; none found when empty
    // The add-on chosen, as it is now where the program reads it; empty when
    // it is not there (for VoidSW: not in the addons folder of a copy VoidSW
    // finds).
    std::optional<FoundData> addon;
    std::vector<std::filesystem::path> addonPlaces; // VoidSW: the addons folders it reads
    JfswFolder jfsw; // jfsw (native): how it takes the game folder
};

// Tells which place is looked at next, before it is looked at.
using PlaceNote = std::function<void(const std::filesystem::path& place)>;

// Reads what planGameStart needs for program in gamePath with options, for
// the user whose home folder is home: the game folder's real name, the data
// in the places the program reads it from (ports.h), the chosen add-on.
StartFacts readStartFacts(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options,
                          const std::filesystem::path& home, const Environment& env, const PlaceNote& note = {});

struct StartDecision {
    LaunchCommand command;
    std::string refusal;     // why it does not start; empty when it does
    bool askJfsw = false;    // jfsw starts only once the player lets it use the game folder
    bool jfswConfig = false; // the game folder holds a sw.cfg that jfsw will rewrite
    std::string looked;      // where the data was looked for and what was found, for an early failure
    bool ok() const { return refusal.empty(); }
};

StartDecision planGameStart(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options,
                            const StartFacts& facts);

// "the full game 1.2", or "47,537,000 bytes with CRC32 0x12345678", or why it could not be read.
std::string dataDescription(const FoundData& data);
// 47536148 as "47,536,148"; 0x7545319F as "0x7545319F".
std::string groupedDigits(std::uint64_t value);
std::string crcText(std::uint32_t crc);

} // namespace kestrune
