// The add-ons: which levels each has, and how each port is told to play one
// (its switch, its environment, its -gamegrp), or why it cannot.

#include "core/grp_identity.h"
#include "core/launch_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrune;

namespace {

// Looks an add-on up by checksum and hands back a reference, not a copy. The tests put its address
// in options.addon, so the entry has to outlive the call that builds the command.
const KnownGrp& known(std::uint32_t crc)
{
    for (const KnownGrp& grp : knownGrps())
        if (grp.crc32 == crc)
            return grp;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still
    // be returned.
    ADD_FAILURE() << "no known file with CRC32 " << crc;
    // Any entry serves here, as the test has already failed; front() needs a table with at least
    // one entry.
    return knownGrps().front();
}

} // namespace

TEST(Addons, EachHasItsOwnLevels)
{
    std::vector<int> wanton;
    std::vector<int> twin;
    // The loop starts below the first add-on level and runs past the last, so the exact lists
    // below also prove which levels are refused: 0 to 4, the gaps, and everything from 28 to 30.
    for (int level = 0; level <= 30; ++level) {
        if (isAddonLevel(GrpKind::WantonDestruction, level))
            wanton.push_back(level);
        if (isAddonLevel(GrpKind::TwinDragon, level))
            twin.push_back(level);
    }
    // Both lists come out in ascending order because the loop counts up. They differ at 14 and 15,
    // which only Twin Dragon has, and at 22 and 27, which only Wanton Destruction has.
    EXPECT_EQ(wanton, (std::vector<int> {5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 27}));
    EXPECT_EQ(twin, (std::vector<int> {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 23, 24, 25}));
    EXPECT_FALSE(isAddonLevel(GrpKind::FullGame, 5));
    EXPECT_TRUE(playsAddons(Port::VoidSW) && playsAddons(Port::Jfsw) && playsAddons(Port::Raze));
    EXPECT_FALSE(playsAddons(Port::None)) << "the 1997 game";
}

#ifndef _WIN32
namespace {

// Makes a found program without looking at the disk. The paths matter: they return in the expected
// messages, as in "jfsw (/usr/games/sw)", and in the command text. A name that matches none of the
// three ports gives the 1997 game, so a misspelt name in a case fails on its arguments and not
// here.
FoundProgram program(const std::string& name)
{
    if (name == "voidsw")
        return {"/usr/bin/voidsw", "voidsw", Port::VoidSW, true, false, {}, {}, {}};
    if (name == "sw")
        return {"/usr/games/sw", "sw", Port::Jfsw, true, false, {}, {}, {}};
    if (name == "raze")
        return {"/usr/bin/raze", "raze", Port::Raze, true, false, {}, "SW.GRP", {}};
    return {"/g/sw.exe", "sw.exe", Port::None, false, true, {}, {}, {}};
}

// Each checksum must be in knownGrps(), or known() fails the test. There are two files for each
// add-on because ports differ in what they take: the cases have VoidSW and jfsw refuse kTwinOld
// while Raze plays it.
constexpr std::uint32_t kWanton = 0xA9AAA7B7;
constexpr std::uint32_t kWantonOther = 0x8B6E8011;
constexpr std::uint32_t kTwin = 0xA1A65BE8;
constexpr std::uint32_t kTwinOld = 0xACC8DCDE;

// A port started on an add-on (its file's CRC32, under a name) on a level.
struct AddonStart {
    // Also becomes the last part of the test's name, so it must be unique in the list and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* program; // "voidsw", "sw" (jfsw), "raze" or "sw.exe"
    std::uint32_t addon;
    const char* file;
    const char* level;
    // An empty list is what marks a case as a refusal, so a start without arguments cannot be
    // written as a case.
    std::vector<std::string> arguments; // empty: a message
    std::vector<std::string> environment;
    // Compared as a part of the error, not the whole. A refusal must set it: the empty default is
    // found in every text and would check nothing.
    const char* message = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddonStart; without it a failure would show the case as raw bytes.
void PrintTo(const AddonStart& c, std::ostream* out) { *out << c.name; }

class AddonCommand : public ::testing::TestWithParam<AddonStart> {};

} // namespace

// Each port with each add-on on some levels: the arguments and the
// environment, or the message.
TEST_P(AddonCommand, EachPortIsToldItsOwnWay)
{
    const AddonStart& c = GetParam();
    LaunchOptions options;
    options.level = c.level;
    options.useMap = true;
    options.map = c.file;
    // The file name and the identity are set separately, which lets a case give the real Wanton
    // Destruction file a name such as wanton.grp: the checksum decides what it is, the name only
    // how it is passed on.
    options.addon = &known(c.addon);
    const LaunchBuild built = buildLaunchCommand(NativePath("/games/Shadow Warrior/"), program(c.program), options);
    if (c.arguments.empty()) {
        EXPECT_NE(built.error.find(c.message), std::string::npos) << built.error;
        // The level refusals for WT.GRP, levels 1 and 14 here, must also list the levels that do
        // work. Other refusals of that file, such as the one for a different checksum, skip this
        // check.
        if (std::string(c.file) == "WT.GRP" && built.error.find("cannot start on level") != std::string::npos) {
            EXPECT_NE(built.error.find("Wanton Destruction has levels 5\u201313 and 20\u201322; 23\u201325 and 27 for "
                                       "multiplayer."),
                      std::string::npos)
                << built.error;
        }
        // A refusal ends here, since the checks below want a command that was built.
        return;
    }
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(built.command.arguments, c.arguments);
    EXPECT_EQ(built.command.environment, c.environment);
}

// VoidSW gets a number (-addon1 or -addon2), jfsw the SWGRP variable, and Raze -gamegrp with the
// game folder's last part in front of the file name. Without a level, VoidSW gets a bare -level
// and Raze no levelstart command at all.
INSTANTIATE_TEST_SUITE_P(
    Addons, AddonCommand,
    ::testing::Values(
        AddonStart {"VoidswWantonLevel5", "voidsw", kWanton, "WT.GRP", "5", {"-nosetup", "-level5", "-addon1"}, {}},
        AddonStart {"VoidswWantonUnderAnotherNameLevel27", "voidsw", kWanton, "wanton.grp", "27",
                    {"-nosetup", "-level27", "-addon1"}, {}},
        AddonStart {"VoidswTwinLevel15", "voidsw", kTwin, "TD.GRP", "15", {"-nosetup", "-level15", "-addon2"}, {}},
        AddonStart {"VoidswTwinNoLevel", "voidsw", kTwin, "TD.GRP", "", {"-nosetup", "-level", "-addon2"}, {}},
        AddonStart {"VoidswWantonLevel1", "voidsw", kWanton, "WT.GRP", "1", {}, {},
                    "Wanton Destruction (WT.GRP) cannot start on level 1"},
        AddonStart {"VoidswWantonLevel14", "voidsw", kWanton, "WT.GRP", "14", {}, {}, "cannot start on level 14"},
        AddonStart {"VoidswTwinLevel22", "voidsw", kTwin, "TD.GRP", "22", {}, {},
                    "Twin Dragon has levels 5\u201315, 20 and 21; 23\u201325 for multiplayer"},
        AddonStart {"VoidswOlderTwin", "voidsw", kTwinOld, "TD.GRP", "5", {}, {},
                    "it is Twin Dragon (older version), and VoidSW plays Twin Dragon 1.2 (12,499,012 bytes) only."},
        AddonStart {"VoidswOtherWanton", "voidsw", kWantonOther, "WT.GRP", "5", {}, {},
                    "VoidSW (/usr/bin/voidsw) does not play WT.GRP as Wanton Destruction"},
        AddonStart {"JfswWantonLevel20", "sw", kWanton, "WT.GRP", "20", {"-nosetup", "-level20"}, {"SWGRP=WT.GRP"}},
        AddonStart {"JfswTwinUnderANameWithBlanks", "sw", kTwin, "td 1.2.grp", "5", {"-nosetup", "-level5"},
                    {"SWGRP=td 1.2.grp"}},
        AddonStart {"JfswTwinLevel28", "sw", kTwin, "TD.GRP", "28", {}, {}, "cannot start on level 28"},
        AddonStart {"JfswOlderTwin", "sw", kTwinOld, "TD.GRP", "5", {}, {},
                    "jfsw (/usr/games/sw) does not play TD.GRP as Twin Dragon"},
        AddonStart {"RazeWantonLevel5", "raze", kWanton, "WT.GRP", "5",
                    {"-nosetup", "-gamegrp", "Shadow Warrior/WT.GRP", "+wait 10;levelstart 5"}, {}},
        AddonStart {"RazeOlderTwinNoLevel", "raze", kTwinOld, "TD.GRP", "",
                    {"-nosetup", "-gamegrp", "Shadow Warrior/TD.GRP"}, {}},
        AddonStart {"RazeOtherWantonLevel9", "raze", kWantonOther, "WT.GRP", "9",
                    {"-nosetup", "-gamegrp", "Shadow Warrior/WT.GRP", "+wait 10;levelstart 9"}, {}},
        AddonStart {"RazeTwinLevel1", "raze", kTwin, "TD.GRP", "1", {}, {},
                    "Twin Dragon (TD.GRP) cannot start on level 1"},
        // The 1997 game's command line stays.
        AddonStart {"The1997Game", "sw.exe", kWanton, "WT.GRP", "1", {"-level1", "-map", "WT.GRP"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One options object serves all three checks, each changing a single field, so their order
// matters.
TEST(Addons, TheEnvironmentIsShownInFrontOfTheCommandAndAnUntickedAddonIsNotPlayed)
{
    LaunchOptions options;
    options.level = "5";
    options.useMap = true;
    options.map = "TD.GRP";
    options.addon = &known(kTwin);
    EXPECT_EQ(buildLaunchCommand(NativePath("/g/"), program("sw"), options).command.text,
              "SWGRP=TD.GRP /usr/games/sw -nosetup -level5");
    // Only the value is quoted, not the whole SWGRP=... word: a shell takes a word as an
    // assignment only when the name and the equals sign are unquoted.
    options.map = "my td.grp";
    EXPECT_EQ(buildLaunchCommand(NativePath("/g/"), program("sw"), options).command.text,
              "SWGRP='my td.grp' /usr/games/sw -nosetup -level5");
    // options.addon still points at Twin Dragon, yet no -addon2 may appear: the tick alone decides
    // whether the add-on counts.
    options.useMap = false;
    EXPECT_EQ(buildLaunchCommand(NativePath("/g/"), program("voidsw"), options).command.arguments,
              (std::vector<std::string> {"-nosetup", "-level5"}));
}
#endif
