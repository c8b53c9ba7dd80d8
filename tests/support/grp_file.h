#pragma once
// GRP files as the games keep their data in, made small: the header, the
// directory, and a few bytes for each lump.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrune::testing {

inline std::string littleEndian32(std::uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// A GRP holding lumps under these names, each with its name as its content.
inline std::string grpBytes(const std::vector<std::string>& lumps)
{
    std::string bytes = "KenSilverman" + littleEndian32(static_cast<std::uint32_t>(lumps.size()));
    for (const std::string& name : lumps)
        bytes += (name + std::string(12, '\0')).substr(0, 12) + littleEndian32(static_cast<std::uint32_t>(name.size()));
    for (const std::string& name : lumps)
        bytes += name;
    return bytes;
}

inline const std::vector<std::string> kSharewareLumps {"SHADSW.BIN", "$BULLET.MAP", "PALETTE.DAT", "TILES000.ART"};
inline const std::vector<std::string> kFullGameLumps {"SWREG.BIN", "$BULLET.MAP", "PALETTE.DAT", "TILES000.ART"};

inline void writeGrp(const std::filesystem::path& file, const std::vector<std::string>& lumps)
{
    std::ofstream(file, std::ios::binary) << grpBytes(lumps);
}

} // namespace kestrune::testing
