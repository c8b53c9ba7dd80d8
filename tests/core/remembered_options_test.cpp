// The start options remembered per game folder: what is written reads back
// byte for byte, two folders apart, a damaged file gives nothing but the
// records that are whole, and Kestrune.cfg beside it is never touched.

#include "core/game_folder_store.h"
#include "core/grp_identity.h"
#include "core/remembered_options.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrune;
using kestrune::testing::TempDir;
using kestrune::testing::readBytes;
using kestrune::testing::writeBytes;

namespace {

// Leaves addon and mapPack at their defaults; the tests below that need one of them set it
// themselves.
LaunchOptions everyOption()
{
    LaunchOptions o;
    o.level = "5";
    o.skill = "3";
    o.useSkill = true;
    o.useMap = true;
    o.map = "x.map";
    o.noMonsters = true;
    o.noDemos = true;
    o.noPrediction = true;
    o.noMeters = true;
    return o;
}

} // namespace

TEST(RememberedOptions, TwoFoldersComeBackThroughTheFile)
{
    TempDir dir;
    // The test makes neither "config" nor "kestrune", so the store has to create both folders
    // before it can write the file.
    const auto file = dir.path() / "config" / "kestrune" / "options";
    RememberedOptions remembered;
    LaunchOptions first = everyOption();
    LaunchOptions second;
    second.level = "12";
    second.noDemos = true;
    // remember returns whether the list changed. The two new folders give true; the third call
    // repeats the folder already in front with the same options and gives false.
    EXPECT_TRUE(remember(remembered, NativePath("/games/sw/"), first));
    EXPECT_TRUE(remember(remembered, NativePath("/games/sw full/"), second));
    EXPECT_FALSE(remember(remembered, NativePath("/games/sw full/"), second)); // nothing new
    ASSERT_EQ(storeRememberedOptions(file, remembered), "");

    const RememberedOptions read = readRememberedOptions(file);
    EXPECT_EQ(read, remembered);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].folder.bytes(), "/games/sw full/"); // the one used last first
    // Stops the test before the next line dereferences the pointer. A folder that was never
    // remembered gives null, not default options, as "/games/other/" shows below.
    ASSERT_NE(rememberedFor(read, NativePath("/games/sw/")), nullptr);
    EXPECT_EQ(*rememberedFor(read, NativePath("/games/sw/")), first);
    EXPECT_EQ(*rememberedFor(read, NativePath("/games/sw full/")), second);
    EXPECT_EQ(rememberedFor(read, NativePath("/games/other/")), nullptr);
}

TEST(RememberedOptions, NamesThatAreNotUtf8KeepTheirBytes)
{
    LaunchOptions o;
    o.useMap = true;
    o.map = "\xE9t\xE9%1.map"; // Latin-1, and a '%'
    // A raw line feed here would end the line early and start a bogus one, so it has to be
    // escaped. This name and the DEL byte in level are checked only by the round trip at the end.
    o.mapPack = "maps\n.zip";
    o.level = "\x7F";
    RememberedOptions remembered;
    // FF and FE can't occur in UTF-8 and are escaped one by one; E5 BD B1 is one valid three-byte
    // character and stays readable.
    const NativePath folder("/games/\xFF\xFEsw \xE5\xBD\xB1/");
    remember(remembered, folder, o);
    const std::string bytes = encodeRememberedOptions(remembered);
    EXPECT_NE(bytes.find("folder=/games/%FF%FEsw \xE5\xBD\xB1/\n"), std::string::npos) << bytes;
    // The escape sign must itself be escaped: "%1" becomes "%" as "%25" and then "1", which gives
    // "%251". Written raw, "%1." would be read back as a broken escape.
    EXPECT_NE(bytes.find("map=%E9t%E9%251.map\n"), std::string::npos) << bytes;
    const RememberedOptions read = parseRememberedOptions(bytes);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].folder, folder);
    EXPECT_EQ(read[0].options, o);
}

TEST(RememberedOptions, TheAddonIsKeptByItsFileNameOnly)
{
    LaunchOptions o = everyOption();
    o.addon = &knownGrps().front();
    RememberedOptions remembered;
    remember(remembered, NativePath("/g/"), o);
    // remember drops the pointer from the copy it keeps and leaves map alone, so the file name is
    // all that is left to find an add-on by later.
    EXPECT_EQ(remembered[0].options.addon, nullptr);
    EXPECT_EQ(remembered[0].options.map, "x.map");
}

TEST(RememberedOptions, OnlyTheFoldersUsedLastAreKept)
{
    RememberedOptions remembered;
    // The bound is inclusive on purpose: it remembers one folder more than the limit, "/g0/" up to
    // "/g" plus the limit, so exactly the one used longest ago has to go.
    for (std::size_t i = 0; i <= kRememberedFolders; ++i)
        remember(remembered, NativePath("/g" + std::to_string(i) + "/"), {});
    EXPECT_EQ(remembered.size(), kRememberedFolders);
    EXPECT_EQ(rememberedFor(remembered, NativePath("/g0/")), nullptr);
    EXPECT_EQ(remembered.front().folder.bytes(), "/g" + std::to_string(kRememberedFolders) + "/");
}

struct DamagedCase {
    const char* name;
    std::string bytes;
    std::size_t records; // whole records read
};

// Found by GoogleTest through the argument's type; a failing case then shows its name and not a
// dump of the struct, whose bytes can be very many.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, GivesOnlyWhatIsWhole)
{
    const DamagedCase& c = GetParam();
    TempDir dir;
    const std::string cfg = "\"/games/sw/\"\r\n";
    writeBytes(dir.path() / kConfigFileName, cfg);
    writeBytes(dir.path() / "options", c.bytes);
    const RememberedOptions read = readRememberedOptions(dir.path() / "options");
    EXPECT_EQ(read.size(), c.records);
    // The damaged records all name "/bad..." folders, so one that slipped through shows here even
    // when the count happens to be right.
    for (const FolderOptions& f : read)
        EXPECT_EQ(f.folder.bytes(), "/good/");
    // Stored again whole; Kestrune.cfg beside it as it was.
    EXPECT_EQ(storeRememberedOptions(dir.path() / "options", read), "");
    EXPECT_EQ(readRememberedOptions(dir.path() / "options"), read);
    EXPECT_EQ(readBytes(dir.path() / kConfigFileName), cfg);
}

// The blank line at the end closes the record, so more text can follow it directly.
const std::string kGood = "folder=/good/\nlevel=3\nno-monsters=1\n\n";

// The binary case gives its length because a string built from the bare literal would stop at the
// leading NUL. In "a line without a key" no blank line parts the records: the next "folder=" line
// alone must start a new one. "CR LF and a later key" loses its carriage returns and skips the
// unknown "fov", yet still counts as whole. "too large" holds a good record, but the "#" signs
// alone reach the read limit, so nothing is taken from it.
INSTANTIATE_TEST_SUITE_P(
    RememberedOptions, DamagedFile,
    ::testing::Values(DamagedCase{"empty", "", 0}, DamagedCase{"another first line", "Kestrune\n" + kGood, 0},
                      DamagedCase{"binary", std::string("\0\x01\x02\xFF", 4), 0},
                      DamagedCase{"cut after the first line", "Kestrune start options\n", 0},
                      DamagedCase{"a bad escape", "Kestrune start options\nfolder=/bad%G0/\n\n" + kGood, 1},
                      DamagedCase{"a bad switch", "Kestrune start options\nfolder=/bad/\nno-demos=yes\n\n" + kGood, 1},
                      DamagedCase{"a line without a key", "Kestrune start options\nfolder=/bad/\nlevel\n" + kGood, 1},
                      DamagedCase{"an escape cut short", "Kestrune start options\n" + kGood + "folder=/bad/\nmap=a%4", 1},
                      DamagedCase{"CR LF and a later key",
                                  "Kestrune start options\r\nfolder=/good/\r\nfov=90\r\nlevel=2\r\n", 1},
                      DamagedCase{"too large", "Kestrune start options\n" + kGood
                                                   + std::string(kRememberedOptionsReadLimit, '#'), 0}));
