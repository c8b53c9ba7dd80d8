// The add-ons: which levels each has, and how each port is told to play one
// (its switch, its environment, its -gamegrp), or why it cannot.

#include "core/grp_identity.h"
#include "core/launch_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrune;

namespace {

// Finds the row of knownGrps() with this checksum and hands back a reference into that table,
// which the cases keep as a reference and pass on as a pointer, so the table must outlive them.
const KnownGrp& known(std::uint32_t crc)
{
    for (const KnownGrp& grp : knownGrps())
        if (grp.crc32 == crc)
            return grp;
    // A fatal assertion returns without a value and so cannot stand in a function that returns
    // one. The failure is recorded, and the first row is returned so that the caller still holds a
    // valid reference; this needs a table that is not empty.
    ADD_FAILURE() << "no known file with CRC32 " << crc;
    return knownGrps().front();
}

} // namespace

TEST(Addons, EachHasItsOwnLevels)
{
    std::vector<int> wanton;
    std::vector<int> twin;
    // Asking from 0 to 30 also covers numbers below, between and above the real levels, so a level
    // too many fails as surely as one missing: 14 belongs to Twin Dragon alone, 27 to Wanton
    // Destruction alone.
    for (int level = 0; level <= 30; ++level) {
        if (isAddonLevel(GrpKind::WantonDestruction, level))
            wanton.push_back(level);
        if (isAddonLevel(GrpKind::TwinDragon, level))
            twin.push_back(level);
    }
    EXPECT_EQ(wanton, (std::vector<int> {5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 27}));
    EXPECT_EQ(twin, (std::vector<int> {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 23, 24, 25}));
    // Level 5 is in both add-ons, yet the full game itself has no add-on levels.
    EXPECT_FALSE(isAddonLevel(GrpKind::FullGame, 5));
    EXPECT_TRUE(playsAddons(Port::VoidSW) && playsAddons(Port::Jfsw) && playsAddons(Port::Raze));
    EXPECT_FALSE(playsAddons(Port::None)) << "the 1997 game";
}

#ifndef _WIN32
// Each port with each add-on on some levels: the arguments and the
// environment, or the message.
TEST(Addons, EachPortIsToldItsOwnWay)
{
    const FoundProgram voidsw {"/usr/bin/voidsw", "voidsw", Port::VoidSW, true, false, {}, {}};
    const FoundProgram jfsw {"/usr/games/sw", "sw", Port::Jfsw, true, false, {}, {}};
    const FoundProgram raze {"/usr/bin/raze", "raze", Port::Raze, true, false, {}, "SW.GRP"};
    const FoundProgram classic {"/g/sw.exe", "sw.exe", Port::None, false, true, {}, {}};
    // Two files for each add-on, because the ports differ in which they take: VoidSW refuses
    // wtOther and tdOld, jfsw refuses tdOld, and Raze takes both.
    const KnownGrp& wt = known(0xA9AAA7B7);
    const KnownGrp& wtOther = known(0x8B6E8011);
    const KnownGrp& td = known(0xA1A65BE8);
    const KnownGrp& tdOld = known(0xACC8DCDE);
    // The references keep programs and files uncopied, so those must be declared before the table.
    // A refusal row must fill in message, since the search for an empty text succeeds in whatever
    // error comes back.
    struct Case {
        const FoundProgram& program;
        const KnownGrp& addon;
        const char* file;
        const char* level;
        std::vector<std::string> arguments; // empty: a message
        std::vector<std::string> environment;
        const char* message = "";
    };
    const std::string levels = "Wanton Destruction has levels 5\u201313 and 20\u201322; 23\u201325 and 27 for multiplayer.";
    // An empty level differs by port: VoidSW still gets a bare -level, while Raze gets no
    // levelstart at all. Raze's -gamegrp value has the last part of the game folder in front,
    // "Shadow Warrior/WT.GRP" for the folder built below.
    const Case cases[] = {
        {voidsw, wt, "WT.GRP", "5", {"-nosetup", "-level5", "-addon1"}, {}},
        {voidsw, wt, "wanton.grp", "27", {"-nosetup", "-level27", "-addon1"}, {}},
        {voidsw, td, "TD.GRP", "15", {"-nosetup", "-level15", "-addon2"}, {}},
        {voidsw, td, "TD.GRP", "", {"-nosetup", "-level", "-addon2"}, {}},
        {voidsw, wt, "WT.GRP", "1", {}, {}, "Wanton Destruction (WT.GRP) cannot start on level 1"},
        {voidsw, wt, "WT.GRP", "14", {}, {}, "cannot start on level 14"},
        {voidsw, td, "TD.GRP", "22", {}, {}, "Twin Dragon has levels 5\u201315, 20 and 21; 23\u201325 for multiplayer"},
        {voidsw, tdOld, "TD.GRP", "5", {}, {}, "it is Twin Dragon (older version), and VoidSW plays Twin Dragon 1.2 (12,499,012 bytes) only."},
        {voidsw, wtOther, "WT.GRP", "5", {}, {}, "VoidSW (/usr/bin/voidsw) does not play WT.GRP as Wanton Destruction"},
        {jfsw, wt, "WT.GRP", "20", {"-nosetup", "-level20"}, {"SWGRP=WT.GRP"}},
        {jfsw, td, "td 1.2.grp", "5", {"-nosetup", "-level5"}, {"SWGRP=td 1.2.grp"}},
        {jfsw, td, "TD.GRP", "28", {}, {}, "cannot start on level 28"},
        {jfsw, tdOld, "TD.GRP", "5", {}, {}, "jfsw (/usr/games/sw) does not play TD.GRP as Twin Dragon"},
        {raze, wt, "WT.GRP", "5", {"-nosetup", "-gamegrp", "Shadow Warrior/WT.GRP", "+wait 10;levelstart 5"}, {}},
        {raze, tdOld, "TD.GRP", "", {"-nosetup", "-gamegrp", "Shadow Warrior/TD.GRP"}, {}},
        {raze, wtOther, "WT.GRP", "9", {"-nosetup", "-gamegrp", "Shadow Warrior/WT.GRP", "+wait 10;levelstart 9"}, {}},
        {raze, td, "TD.GRP", "1", {}, {}, "Twin Dragon (TD.GRP) cannot start on level 1"},
        {classic, wt, "WT.GRP", "1", {"-level1", "-map", "WT.GRP"}, {}}, // the 1997 game's command line stays
    };
    for (const Case& c : cases) {
        const std::string name = c.program.name + " " + std::string(c.addon.title) + " level " + c.level;
        LaunchOptions options;
        options.level = c.level;
        options.useMap = true;
        options.map = c.file;
        options.addon = &c.addon;
        const LaunchBuild built = buildLaunchCommand(NativePath("/games/Shadow Warrior/"), c.program, options);
        if (c.arguments.empty()) {
            EXPECT_NE(built.error.find(c.message), std::string::npos) << name << ": " << built.error;
            // The VoidSW rows for levels 1 and 14 come here: their own message is only the start
            // of the refusal, which must also list the levels that do work.
            if (std::string(c.file) == "WT.GRP" && built.error.find("cannot start on level") != std::string::npos) {
                EXPECT_NE(built.error.find(levels), std::string::npos) << name << ": " << built.error;
            }
            continue;
        }
        // A wrong refusal ends the whole test here, because the command of a failed build has
        // nothing worth comparing; the rows after it are then not run.
        ASSERT_TRUE(built.ok()) << name << ": " << built.error;
        EXPECT_EQ(built.command.arguments, c.arguments) << name;
        EXPECT_EQ(built.command.environment, c.environment) << name;
    }
    // The environment is shown in front of the command.
    LaunchOptions options;
    options.level = "5";
    options.useMap = true;
    options.map = "TD.GRP";
    options.addon = &td;
    EXPECT_EQ(buildLaunchCommand(NativePath("/g/"), jfsw, options).command.text,
              "SWGRP=TD.GRP /usr/games/sw -nosetup -level5");
    // Only the value is quoted. A shell takes NAME=value as an assignment only while the name and
    // the equals sign stand outside the quotes.
    options.map = "my td.grp";
    EXPECT_EQ(buildLaunchCommand(NativePath("/g/"), jfsw, options).command.text,
              "SWGRP='my td.grp' /usr/games/sw -nosetup -level5");
    // The add-on and map are still set from above, so this shows that useMap alone decides:
    // neither -addon2 nor -map appears.
    options.useMap = false; // unticked, the add-on is not played
    EXPECT_EQ(buildLaunchCommand(NativePath("/g/"), voidsw, options).command.arguments,
              (std::vector<std::string> {"-nosetup", "-level5"}));
}
#endif
