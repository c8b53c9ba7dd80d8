#pragma once
// Which game data file (GRP) a file is, told by its size and its CRC32, never
// by its name: the full game and its builds for other countries, the
// shareware releases, and the two add-ons. Which program plays which of
// them is the port table's (ports.h).

#include "core/game_programs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

enum class GrpKind { FullGame, Shareware, WantonDestruction, TwinDragon };

struct KnownGrp {
    std::string_view title; // in the player's words: "the full game 1.2", "shareware 1.1", "Twin Dragon 1.2"
    std::uint64_t size; // in bytes
    std::uint32_t crc32; // of the whole file (see crc32 below)
    GrpKind kind;
};

// Every file Kestrune knows: the full game's, the shareware's, Wanton
// Destruction's and Twin Dragon's, in this order; no two share both their
// size and their CRC32.
std::span<const KnownGrp> knownGrps();

// Whether some known file has this size: only then is a file's CRC32 worth
// reading.
bool isKnownGrpSize(std::uint64_t size);

// The CRC-32 that zlib and PKZIP use (reflected, polynomial 0xEDB88320) of
// size bytes at data, going on from crc, the CRC-32 of the bytes before
// them: crc32(b, nb, crc32(a, na)) is the CRC-32 of a followed by b.
// crc32(nothing, 0) is 0; "123456789" gives 0xCBF43926.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

struct GrpIdentity {
    std::uint64_t size = 0; // the file's size; 0 when it could not be looked at
    std::optional<std::uint32_t> crc32; // read only when the size is a known one
    const KnownGrp* known = nullptr; // the entry of knownGrps() the file is; null when none
    std::string error; // why the file could not be read, without its name; empty when it could
};

// Identifies file (a link is followed): its size first, then, only when that
// size is a known one, its CRC32, read through in chunks of 1 MiB. The CRC32
// is kept for the file's path, size and modification time for as long as the
// program runs (shared by every thread), so a file identified once costs a
// look at its size and time the next time, not a read. A read takes a
// fraction of a second for the full game's 47 MB, so call it off the
// window's thread.
GrpIdentity identifyGrp(const std::filesystem::path& file);

// The file every add-on is played on top of, where the port looks for the
// game's data: the full game 1.2.
const KnownGrp& fullGameForAddons();

// The add-ons, Wanton Destruction and Twin Dragon: their files, and the
// levels each has (its maps take the base game's numbers; other numbers load
// the base game's maps or nothing).
bool isAddon(const KnownGrp& grp);
// Whether port plays add-ons at all (the 1997 game does not).
bool playsAddons(Port port);
// "Wanton Destruction", "Twin Dragon".
std::string_view addonName(GrpKind kind);
bool isAddonLevel(GrpKind kind, int level);
// "levels 5–13 and 20–22; 23–25 and 27 for multiplayer".
std::string_view addonLevels(GrpKind kind);

} // namespace kestrune
