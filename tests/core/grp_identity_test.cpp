// The game data files told by their size and CRC32: the CRC32 itself, every
// known file, files that are none of them, and the CRC32 kept for a file
// while its size and time stay. Real files in temporary folders, zeros but
// for their last bytes (tests/support/forced_crc.h).

#include "core/grp_identity.h"
#include "core/ports.h"
#include "tests/support/forced_crc.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::readBytes;
using kestrune::testing::TempDir;
using kestrune::testing::writeFileWithCrc;

namespace {

std::uint32_t crcOf(std::string_view bytes) { return crc32(bytes.data(), bytes.size()); }

// Puts bytes at offset into file, leaving the rest as it is.
void overwrite(const fs::path& file, std::uint64_t offset, const std::string& bytes)
{
    // Opened for reading and writing together: a stream opened for writing alone would empty the
    // file first.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(GrpIdentity, Crc32GivesTheUsualValuesAndGoesOnFromAnEarlierOne)
{
    EXPECT_EQ(crcOf(""), 0u);
    // The check value that descriptions of this CRC32 give for these nine digits.
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);

    std::string bytes;
    // The bytes begin 7, 138, 13. Since 131 is odd, the first 256 of them take each byte value
    // once.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>((i * 131 + 7) % 256);
    const std::uint32_t whole = crcOf(bytes);
    // 0 and 1000 leave one of the two parts empty, 1 and 999 leave a single byte, and 15 to 17 lie
    // around a multiple of sixteen.
    for (const std::size_t split : {0, 1, 15, 16, 17, 333, 999, 1000}) {
        SCOPED_TRACE(split);
        // The inner call covers the bytes before the split, and its result is the start value for
        // the rest. With split 0 the inner call gives 0, so 0 must act the same as no earlier
        // bytes.
        EXPECT_EQ(crc32(bytes.data() + split, bytes.size() - split, crc32(bytes.data(), split)), whole);
    }
}

namespace {

struct ForcedFile {
    const char* name;
    std::uint64_t size;
    std::uint32_t crc;
};

void PrintTo(const ForcedFile& c, std::ostream* out) { *out << c.name; }

class ForcedCrc : public ::testing::TestWithParam<ForcedFile> {};

} // namespace

TEST_P(ForcedCrc, AFileIsZerosWithTheCrcAskedFor)
{
    const ForcedFile& c = GetParam();
    const TempDir dir;
    const fs::path file = dir.path() / "forced";
    writeFileWithCrc(file, c.size, c.crc);
    const std::string bytes = readBytes(file);
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes.substr(0, c.size - 4), std::string(c.size - 4, '\0'));
    EXPECT_EQ(crcOf(bytes), c.crc);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ForcedCrc,
                         ::testing::Values(ForcedFile {"OnlyTheForcedBytes", 4, 0},
                                           ForcedFile {"OneZeroBefore", 5, 0xCBF43926},
                                           ForcedFile {"AllOnes", 17, 0xFFFFFFFF},
                                           ForcedFile {"PastAPage", 4099, 0x12345678},
                                           ForcedFile {"AMebibyte", 1 << 20, 0x7545319F}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A real file of this size and CRC32: the known file it is taken for, and the
// ports that play it as what it is.
struct GrpFile {
    const char* name;
    std::uint64_t size;
    std::uint32_t crc;
    const char* takenFor; // the known file's title; null for none
    GrpKind kind;
    const char* playedBy; // the ports, as the player is shown them
};

void PrintTo(const GrpFile& c, std::ostream* out) { *out << c.name; }

class GrpFileIdentity : public ::testing::TestWithParam<GrpFile> {};

} // namespace

TEST_P(GrpFileIdentity, IsTakenForWhatItsSizeAndCrcSay)
{
    const GrpFile& c = GetParam();
    const TempDir dir;
    const fs::path file = dir.path() / "SW.GRP";
    writeFileWithCrc(file, c.size, c.crc);
    const GrpIdentity identity = identifyGrp(file);
    EXPECT_EQ(identity.error, "");
    EXPECT_EQ(identity.size, c.size);
    if (!c.takenFor) {
        EXPECT_EQ(identity.known, nullptr) << identity.known->title;
        return;
    }
    EXPECT_EQ(identity.crc32, c.crc);
    ASSERT_NE(identity.known, nullptr);
    EXPECT_EQ(identity.known->title, c.takenFor);
    EXPECT_EQ(identity.known->kind, c.kind);
    std::string playedBy;
    for (const Port port : {Port::VoidSW, Port::Jfsw, Port::Raze})
        if (plays(port, *identity.known))
            playedBy += (playedBy.empty() ? "" : " ") + std::string(portName(port));
    EXPECT_EQ(playedBy, c.playedBy);
    EXPECT_FALSE(plays(Port::None, *identity.known)) << "the 1997 game is told nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Files, GrpFileIdentity,
    ::testing::Values(
        GrpFile {"TheFullGame", 47536148, 0x7545319F, "the full game 1.2", GrpKind::FullGame, "VoidSW jfsw Raze"},
        GrpFile {"TheFullGameForEurope", 47536148, 0xD4A1E153, "the full game for Europe", GrpKind::FullGame,
                 "VoidSW Raze"},
        GrpFile {"TheSharewareForTheMac", 26056769, 0x4227F535, "shareware for the Mac", GrpKind::Shareware,
                 "VoidSW jfsw Raze"},
        GrpFile {"TheOlderTwinDragon", 6235578, 0xACC8DCDE, "Twin Dragon (older version)", GrpKind::TwinDragon,
                 "Raze"},
        GrpFile {"TheSmallWantonDestruction", 9562689, 0x39893EF4, "Wanton Destruction (another build)",
                 GrpKind::WantonDestruction, "Raze"},
        // Near misses: a known size with another known file's CRC32, a known
        // CRC32 at another known size and at a size none has.
        GrpFile {"FullGameSizeSharewareCrc", 47536148, 0x08A7FA1F, nullptr, {}, ""},
        GrpFile {"FullGameCrcAtTheCensoredSize", 47537951, 0x7545319F, nullptr, {}, ""},
        GrpFile {"FullGameCrcOneByteLonger", 47536149, 0x7545319F, nullptr, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// No two known files share both their size and their CRC32, so each is found
// as itself; with a CRC32 one bit off, none is.
TEST(GrpIdentity, EveryKnownFileIsToldApartAndNoneByACrcOneBitOff)
{
    const TempDir dir;
    for (std::size_t i = 0; i < knownGrps().size(); ++i) {
        const KnownGrp& known = knownGrps()[i];
        SCOPED_TRACE(std::string(known.title) + ", " + std::to_string(known.size) + " bytes");
        const fs::path same = dir.path() / (std::to_string(i) + ".grp");
        writeFileWithCrc(same, known.size, known.crc32);
        EXPECT_EQ(identifyGrp(same).known, &known);
        const fs::path off = dir.path() / (std::to_string(i) + "-off.grp");
        writeFileWithCrc(off, known.size, known.crc32 ^ 1);
        const GrpIdentity identity = identifyGrp(off);
        EXPECT_EQ(identity.crc32, known.crc32 ^ 1);
        EXPECT_EQ(identity.known, nullptr);
    }
}

TEST(GrpIdentity, AFileOfAnotherSizeIsNotReadAndNoFileIsAnError)
{
    const TempDir dir;
    // An empty file, a small one, and one a single byte longer than the full game.
    for (const std::uint64_t size : {std::uint64_t {0}, std::uint64_t {1000}, std::uint64_t {47536149}}) {
        SCOPED_TRACE(size);
        const fs::path file = dir.path() / "other.grp";
        std::ofstream(file, std::ios::binary).close();
        // Grows the empty file to its size without any content being written by the test.
        fs::resize_file(file, size);
        EXPECT_FALSE(isKnownGrpSize(size));
        const GrpIdentity identity = identifyGrp(file);
        EXPECT_EQ(identity.error, "");
        EXPECT_EQ(identity.size, size);
        // No value, not 0: zero is a real CRC32, for example that of an empty file. A size that
        // matches no known file is an answer, not an error.
        EXPECT_EQ(identity.crc32, std::nullopt);
        EXPECT_EQ(identity.known, nullptr);
    }

    const GrpIdentity missing = identifyGrp(dir.path() / "SW.GRP");
    EXPECT_EQ(missing.error, "there is no such file");
    EXPECT_EQ(missing.crc32, std::nullopt);
    EXPECT_EQ(missing.known, nullptr);
    EXPECT_EQ(identifyGrp(dir.path()).error, "it is a folder, not a file");
}

TEST(GrpIdentity, TheCrcIsKeptWhileTheSizeAndTimeStay)
{
    const TempDir dir;
    const fs::path file = dir.path() / "TD.GRP";
    const KnownGrp& older = knownGrps()[13];
    // Ties the index to the row by its title, so a table in another order stops the test here with
    // a clear message.
    ASSERT_EQ(older.title, "Twin Dragon (older version)");
    // A row of about six million bytes, quick to write and to read more than once.
    writeFileWithCrc(file, older.size, older.crc32);
    EXPECT_EQ(identifyGrp(file).known, &older);

    // Other content, the same size and time: the kept CRC32 answers.
    const fs::file_time_type modified = fs::last_write_time(file);
    overwrite(file, 0, "KenSilverman");
    // Overwriting has moved the time, so it is put back. From here on only the content differs
    // from what was read first.
    fs::last_write_time(file, modified);
    EXPECT_EQ(identifyGrp(file).known, &older);
    // The path is spelled with an extra "." but names the same file. Reading it again would give
    // no known file, so this shows that the kept CRC32 answers for the other spelling too.
    EXPECT_EQ(identifyGrp(dir.path() / "." / "TD.GRP").known, &older);

    // Another time: read again.
    fs::last_write_time(file, modified + std::chrono::seconds(2));
    const GrpIdentity again = identifyGrp(file);
    // The overwritten bytes now count, and with them the file is none of the known ones.
    EXPECT_EQ(again.known, nullptr);
    EXPECT_EQ(again.crc32, crcOf(readBytes(file)));
}
