// GRP directories made to mislead: counts the file cannot hold, sizes that
// are negative or overflow, names that fill all 12 bytes or go on after
// their NUL. Each is read from memory and from a real file in a temporary
// folder, and both give the same.

#include "core/game_data.h"
#include "tests/support/grp_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace kestrune;
using kestrune::testing::littleEndian32;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

namespace {

std::string header(std::uint32_t lumps) { return "KenSilverman" + littleEndian32(lumps); }

// A directory entry: name, cut or padded with NULs to 12 bytes, and size.
std::string entry(const std::string& name, std::uint32_t size)
{
    return (name + std::string(12, '\0')).substr(0, 12) + littleEndian32(size);
}

} // namespace

TEST(GrpDirectory, HostileDirectoriesReadTheSameFromMemoryAndFromAFile)
{
    struct Case {
        const char* name;
        std::string bytes;
        GrpEdition edition;
        bool error;
    };
    const Case cases[] = {
        {"two lumps", header(2) + entry("SHADSW.BIN", 3) + entry("TILES000.ART", 2) + "SWRAR", GrpEdition::Shareware,
         false},
        {"no lumps", header(0), GrpEdition::Unknown, false},
        {"the header cut short", header(2).substr(0, 14), GrpEdition::Unknown, true},
        {"the signature only", "KenSilverman", GrpEdition::Unknown, true},
        {"another signature", "KenSilvermen" + littleEndian32(1) + entry("SWREG.BIN", 0), GrpEdition::Unknown, true},
        {"a count past the end", header(3) + entry("SHADSW.BIN", 1) + "x", GrpEdition::Unknown, true},
        {"a count whose directory passes 4 GiB", header(0xFFFFFFFF) + entry("SWREG.BIN", 0), GrpEdition::Unknown, true},
        {"negative sizes", header(2) + entry("SHADSW.BIN", 0xFFFFFFFF) + entry("SWREG.BIN", 0x80000000),
         GrpEdition::Full, false},
        {"sizes whose sum overflows", header(2) + entry("SHADSW.BIN", 0xFFFFFFF0) + entry("PALETTE.DAT", 0x20) + "abc",
         GrpEdition::Shareware, false},
        {"names without a NUL", header(2) + entry("SHADSW.BINXY", 0) + entry("SWREG.BINXYZ", 1) + "x",
         GrpEdition::Unknown, false},
        {"a name that starts with its NUL", header(1) + entry(std::string("\0SWREG.BIN", 10), 0), GrpEdition::Unknown,
         false},
        {"bytes after a name's NUL", header(1) + entry(std::string("SHADSW.BIN\0Z", 12), 0), GrpEdition::Shareware,
         false},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrpRead inMemory = grpEditionOf(c.bytes);
        EXPECT_EQ(inMemory.edition, c.edition);
        EXPECT_EQ(!inMemory.error.empty(), c.error) << inMemory.error;

        writeBytes(dir.path() / "SW.GRP", c.bytes);
        const GrpRead read = readGrpEdition(dir.path() / "SW.GRP");
        EXPECT_EQ(read.edition, inMemory.edition);
        EXPECT_EQ(read.error, inMemory.error);
    }
}

TEST(GrpDirectory, AtMost262144LumpsAreRead)
{
    // Lumps of no bytes; the last one names the edition.
    for (const std::uint32_t lumps : {1u << 18, (1u << 18) + 1}) {
        SCOPED_TRACE(lumps);
        std::string bytes = header(lumps);
        for (std::uint32_t i = 1; i < lumps; ++i)
            bytes += entry("PALETTE.DAT", 0);
        bytes += entry("SHADSW.BIN", 0);
        const GrpRead read = grpEditionOf(bytes);
        EXPECT_EQ(read.edition, lumps == 1u << 18 ? GrpEdition::Shareware : GrpEdition::Unknown);
        EXPECT_EQ(read.error.empty(), lumps == 1u << 18) << read.error;
    }
}
