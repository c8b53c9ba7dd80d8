// The game data files told by their size and CRC32: the CRC32 itself, every
// known file, files that are none of them, and the CRC32 kept for a file
// while its size and time stay. Real files in temporary folders, zeros but
// for their last bytes (tests/support/forced_crc.h).

#include "core/grp_identity.h"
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

// Checks the helper that the tests below rely on: if it wrote a wrong CRC32, their failures would
// point at identifyGrp instead.
TEST(GrpIdentity, AForcedCrcFileIsZerosWithTheCrcAskedFor)
{
    const TempDir dir;
    const fs::path file = dir.path() / "forced";
    // Four is the smallest size here: the last four bytes steer the CRC32 to the value asked for,
    // so a file of four bytes has no zeros left before them.
    for (const auto& [size, crc] : std::vector<std::pair<std::uint64_t, std::uint32_t>> {
             {4, 0}, {5, 0xCBF43926}, {17, 0xFFFFFFFF}, {4099, 0x12345678}, {1 << 20, 0x7545319F}}) {
        SCOPED_TRACE(size);
        writeFileWithCrc(file, size, crc);
        const std::string bytes = readBytes(file);
        ASSERT_EQ(bytes.size(), size);
        EXPECT_EQ(bytes.substr(0, size - 4), std::string(size - 4, '\0'));
        EXPECT_EQ(crcOf(bytes), crc);
    }
}

TEST(GrpIdentity, EveryKnownFileIsToldBySizeAndCrcAndNoneByOneCrcOff)
{
    // One bit for each port, at the position of its enum value, so that a row can name the ports
    // that take the file as V | J | R.
    enum : unsigned { V = 1u << int(Port::VoidSW), J = 1u << int(Port::Jfsw), R = 1u << int(Port::Raze) };
    // Compared with knownGrps() row by row, so the order counts as well as the content.
    const KnownGrp expected[] = {
        {"the full game 1.2", 47536148, 0x7545319F, GrpKind::FullGame, V | J | R},
        {"the full game for Europe", 47536148, 0xD4A1E153, GrpKind::FullGame, V},
        {"the full game for the UK", 47536148, 0x3EE68767, GrpKind::FullGame, V},
        {"the full game, censored", 47537951, 0x1A8776D2, GrpKind::FullGame, V},
        {"the full game for the Mac", 47536148, 0xD54A99C9, GrpKind::FullGame, J},
        {"shareware 1.0", 25702245, 0xDAA6BECE, GrpKind::Shareware, V | R},
        {"shareware 1.1", 25833456, 0xF21A6B35, GrpKind::Shareware, V | R},
        {"shareware 1.2", 26056769, 0x08A7FA1F, GrpKind::Shareware, V | J | R},
        {"shareware for the Mac", 26056769, 0x4227F535, GrpKind::Shareware, V | J},
        {"Wanton Destruction", 48698128, 0xA9AAA7B7, GrpKind::WantonDestruction, V | J | R},
        {"Wanton Destruction (another build)", 48698128, 0x8B6E8011, GrpKind::WantonDestruction, R},
        {"Wanton Destruction (another build)", 9562689, 0x39893EF4, GrpKind::WantonDestruction, R},
        {"Twin Dragon 1.2", 12499012, 0xA1A65BE8, GrpKind::TwinDragon, V | J | R},
        {"Twin Dragon (older version)", 6235578, 0xACC8DCDE, GrpKind::TwinDragon, R},
        {"Twin Dragon (repack)", 6236287, 0xB5B71277, GrpKind::TwinDragon, R},
    };
    // Stops the test on a mismatch, since the loop below uses the index of expected for
    // knownGrps() too and could run past its end.
    ASSERT_EQ(knownGrps().size(), std::size(expected));

    // One file for each size, written again for each row, each time with a
    // time of its own: the CRC32 kept from the last read must not answer.
    const TempDir dir;
    // Begins a day back and moves on one second for each write. The 30 writes, two for each of 15
    // rows, thus get different times that all lie in the past.
    const fs::file_time_type start = fs::file_time_type::clock::now() - std::chrono::hours(24);
    int writes = 0;
    const auto write = [&](std::uint64_t size, std::uint32_t crc) {
        // Rows of equal size share a file name, so the four full games of 47536148 bytes take the
        // space of one.
        const fs::path file = dir.path() / (std::to_string(size) + ".grp");
        writeFileWithCrc(file, size, crc);
        // Set after the content is written, as writing would move the time again.
        fs::last_write_time(file, start + std::chrono::seconds(++writes));
        return file;
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const KnownGrp& row = expected[i];
        SCOPED_TRACE(std::string(row.title) + ", " + std::to_string(row.size) + " bytes");
        // A reference into the table itself, because its address is compared with identity.known
        // below.
        const KnownGrp& known = knownGrps()[i];
        EXPECT_EQ(known.title, row.title);
        EXPECT_EQ(known.size, row.size);
        EXPECT_EQ(known.crc32, row.crc32);
        EXPECT_EQ(known.kind, row.kind);
        EXPECT_TRUE(isKnownGrpSize(row.size));
        // Goes through the ports one by one, so a port missing from a row is checked as well as
        // one that is there. Port::None takes no file.
        for (const Port port : {Port::None, Port::VoidSW, Port::Jfsw, Port::Raze})
            EXPECT_EQ(takes(known, port), port != Port::None && (row.ports & (1u << int(port))) != 0) << int(port);

        const GrpIdentity same = identifyGrp(write(row.size, row.crc32));
        EXPECT_EQ(same.error, "");
        EXPECT_EQ(same.size, row.size);
        EXPECT_EQ(same.crc32, row.crc32);
        EXPECT_EQ(same.known, &known);

        // Flipping the lowest bit turns 0x7545319F into 0x7545319E. The size is still a known one,
        // so the file is read and its CRC32 reported, but no row may match.
        const GrpIdentity off = identifyGrp(write(row.size, row.crc32 ^ 1));
        EXPECT_EQ(off.error, "");
        EXPECT_EQ(off.size, row.size);
        EXPECT_EQ(off.crc32, row.crc32 ^ 1);
        EXPECT_EQ(off.known, nullptr);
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
