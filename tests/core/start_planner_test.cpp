// Whether and how each program starts: the start planner's rules as a table
// of what was found (data files by their identity, the game folder's real
// name, the add-on), and where each port is found to read its data.

#include "core/start_planner.h"

#include "core/utf8.h"
#include "tests/support/grp_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::grpBytes;
using kestrune::testing::kFullGameLumps;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

namespace {

// Gives a pointer into the table of known files, or null when no entry has this CRC32. data()
// passes the null on as "not known".
const KnownGrp* known(std::uint32_t crc)
{
    for (const KnownGrp& grp : knownGrps())
        if (grp.crc32 == crc)
            return &grp;
    return nullptr;
}

// A data file as found: a known one by its CRC32; 0 for one Kestrune does
// not know (of a size no known file has).
FoundData data(const char* file, std::uint32_t crc, bool certain = true)
{
    FoundData found;
    found.file = file;
    found.certain = certain;
    found.identity.known = known(crc);
    found.identity.size = found.identity.known ? found.identity.known->size : 1234;
    // Zero turns into an absent checksum, not a checksum of 0, so a kUnknown file reaches the
    // planner with a size and nothing else to identify it.
    found.identity.crc32 = crc ? std::optional<std::uint32_t>(crc) : std::nullopt;
    // A file that isn't known counts as the full game. The shareware limits therefore need a
    // positive identification, and unknown data is never refused for a level or a map on this
    // ground.
    found.edition = found.identity.known && found.identity.known->kind == GrpKind::Shareware ? GrpEdition::Shareware
                                                                                           : GrpEdition::Full;
    return found;
}

// Any name other than the three ports gives the 1997 game; the table writes "sw.exe" for it. A
// misspelt port name in a row would thus quietly test SW.EXE. The values are set by position, so
// they depend on the order of FoundProgram's members.
FoundProgram program(const std::string& which)
{
    FoundProgram p;
    p.native = true;
    if (which == "voidsw")
        p = {"/usr/bin/voidsw", "voidsw", Port::VoidSW, true, false, {}, {}, {}};
    else if (which == "jfsw")
        p = {"/usr/games/sw", "sw", Port::Jfsw, true, false, {}, {}, {}};
    else if (which == "raze")
        p = {"/usr/bin/raze", "raze", Port::Raze, true, false, {}, "SW.GRP", "sw"};
    else
        p = {"/games/sw/SW.EXE", "SW.EXE", Port::None, false, true, {}, {}, {}};
    return p;
}

// The last two are markers, not checksums. kUnknown makes data() build a file without a known
// identity; kNone makes the test leave the data or the add-on out altogether.
constexpr std::uint32_t kFull = 0x7545319F, kEurope = 0xD4A1E153, kUk = 0x3EE68767, kCensored = 0x1A8776D2,
                        kMacFull = 0xD54A99C9, kMacDemo = 0x4227F535, kShare10 = 0xDAA6BECE, kShare11 = 0xF21A6B35,
                        kShare12 = 0x08A7FA1F, kWanton = 0xA9AAA7B7, kWantonOther = 0x8B6E8011,
                        kWantonProAsm = 0x39893EF4, kTwin = 0xA1A65BE8, kTwinOlder = 0xACC8DCDE, kUnknown = 0,
                        kNone = 1;

// Rows fill these members by position, so a row that sets a late one has to spell out all before
// it: the map-in-a-pack rows write nullptr, false, "sw", true, true just to reach pack. A new
// member belongs at the end with a default, or the existing rows shift.
struct Plan {
    const char* name;
    const char* program;
    std::uint32_t data;          // kNone: no data found
    std::string level = "1";
    std::string map;             // "Use map" ticked when not empty
    // map must then hold the add-on's file name, such as "WT.GRP", since the test builds the
    // add-on's path from it.
    std::uint32_t addon = kNone; // the map chosen is this add-on's file
    std::vector<std::string> arguments = {}; // when it starts
    // Null means the program is expected to start. When it is set, arguments and looked are not
    // compared.
    const char* refusal = nullptr;            // a part of the reason, when it does not
    bool looked = false;                      // the early-failure message says where the data was looked for
    std::string realFolderName = "sw";
    // False stands for data the port may not really be reading. SharewareNotCertainlyRead starts
    // level 5 over shareware data for this reason, where SharewareLevel5 is refused.
    bool certain = true;
    bool addonThere = true; // the add-on's file is where the program reads add-ons
    std::string pack = {};  // the file that holds the map, in the game folder
};

void PrintTo(const Plan& c, std::ostream* out) { *out << c.name; }

class StartPlanner : public ::testing::TestWithParam<Plan> {};

} // namespace

TEST_P(StartPlanner, StartsWhatTheProgramPlaysAndRefusesOnlyForAFact)
{
    const Plan& c = GetParam();
    StartFacts facts;
    facts.realFolderName = c.realFolderName;
    // Two places to name, so that the planner has something to put in the message when looked is
    // expected.
    facts.lookedIn = {"/games/sw", "/home/me/.config/voidsw"};
    if (c.data != kNone)
        facts.data = data("/games/sw/SW.GRP", c.data, c.certain);
    LaunchOptions options;
    options.level = c.level;
    // An add-on row ticks this too, because its map is the add-on's file; options.addon is what
    // tells the two apart. VoidswTwinDragon expects "-addon2" and no "-map TD.GRP".
    options.useMap = !c.map.empty();
    options.map = c.map;
    options.mapPack = c.pack;
    if (c.addon != kNone) {
        options.addon = known(c.addon);
        // Without the file the options still name the add-on while the facts lack it. That is how
        // VoidswAddonNotInItsAddonsFolders gets its refusal.
        if (c.addonThere)
            facts.addon = data(("/games/sw/" + c.map).c_str(), c.addon);
    }
    const StartDecision d = planGameStart(NativePath("/games/sw/"), program(c.program), options, facts);
    // A refused row ends here: only a part of the reason is matched, so the rest of the wording
    // may change freely.
    if (c.refusal) {
        EXPECT_NE(d.refusal.find(c.refusal), std::string::npos) << d.refusal;
        return;
    }
    ASSERT_EQ(d.refusal, "");
    // Compares the whole list, order included. For a map in a pack that means "-gpack.zip" as one
    // argument before "-map" for VoidSW and jfsw, but "-file" and "pack.zip" as two for Raze.
    EXPECT_EQ(d.command.arguments, c.arguments);
    // Checks only whether there is a text about the places looked in, not what it says.
    EXPECT_EQ(!d.looked.empty(), c.looked) << d.looked;
}

// The length rows sit on both sides of the limit: 15 letters and ".map" make 19 bytes, which with
// the closing NUL just fill 20; one letter more is refused. "maps/" counts as well: 5 + 10 + 4 is
// 19 and passes, 5 + 11 + 4 is 20 and doesn't. Raze takes 40. Raze's start level is a single
// argument, "+wait 10;levelstart 3", with its space inside. The lambda at the end uses each row's
// name unchanged as the test's name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPlanner,
    ::testing::Values(
        // Raze plays a map alone: a start level beside it would play the level.
        Plan {"RazeWithAMapAndLevel1", "raze", kFull, "1", "my map.map", kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "-map", "my map.map"}},
        Plan {"RazeWithALevel", "raze", kFull, "3", {}, kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "+wait 10;levelstart 3"}},
        // Raze matches -gamegrp against the real path of its start folder.
        Plan {"RazeInALinkedFolder", "raze", kFull, "1", {}, kNone,
              {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "+wait 10;levelstart 1"}, nullptr, false,
              "Shadow Warrior"},
        Plan {"RazeEurope", "raze", kEurope, "", {}, kNone, {"-nosetup", "-gamegrp", "sw/SW.GRP"}},
        Plan {"RazeUk", "raze", kUk, "", {}, kNone, {"-nosetup", "-gamegrp", "sw/SW.GRP"}},
        Plan {"RazeCensored", "raze", kCensored, "", {}, kNone, {"-nosetup", "-gamegrp", "sw/SW.GRP"}},
        Plan {"RazeMacDemo", "raze", kMacDemo, "", {}, kNone, {"-nosetup", "-gamegrp", "sw/SW.GRP"}},
        Plan {"RazeShareware10", "raze", kShare10, "4", {}, kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "+wait 10;levelstart 4"}},
        Plan {"RazeShareware11", "raze", kShare11, "", {}, kNone, {"-nosetup", "-gamegrp", "sw/SW.GRP"}},
        Plan {"RazeTheMacFullGame", "raze", kMacFull, "", {}, kNone, {}, "will not play the game's data"},
        Plan {"RazeWantonOtherBuild", "raze", kFull, "5", "WT.GRP", kWantonOther,
              {"-nosetup", "-gamegrp", "sw/WT.GRP", "+wait 10;levelstart 5"}},
        Plan {"RazeWantonProAsm", "raze", kFull, "", "WT.GRP", kWantonProAsm,
              {"-nosetup", "-gamegrp", "sw/WT.GRP"}},
        Plan {"RazeTwinDragonOlder", "raze", kFull, "", "TD.GRP", kTwinOlder, {"-nosetup", "-gamegrp", "sw/TD.GRP"}},
        Plan {"RazeNoDataFound", "raze", kNone, "", {}, kNone, {"-nosetup"}, nullptr, true},
        Plan {"RazeUnknownData", "raze", kUnknown, "", {}, kNone, {"-nosetup", "-gamegrp", "sw/SW.GRP"}, nullptr,
              true},
        // Map names: jfsw and VoidSW copy them into 20 bytes unchecked.
        Plan {"VoidswMapOf19Bytes", "voidsw", kFull, "1", "aaaaaaaaaaaaaaa.map", kNone,
              {"-nosetup", "-level1", "-map", "aaaaaaaaaaaaaaa.map"}},
        Plan {"VoidswMapOf20Bytes", "voidsw", kFull, "1", "aaaaaaaaaaaaaaaa.map", kNone, {},
              "takes map names of at most 19 bytes"},
        Plan {"JfswMapOf19Bytes", "jfsw", kFull, "1", "aaaaaaaaaaaaaaa.map", kNone,
              {"-nosetup", "-level1", "-map", "aaaaaaaaaaaaaaa.map"}},
        Plan {"JfswMapOf20Bytes", "jfsw", kFull, "1", "aaaaaaaaaaaaaaaa.map", kNone, {}, "20 bytes long"},
        Plan {"RazeMapOf40Bytes", "raze", kFull, "", std::string(36, 'a') + ".map", kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "-map", std::string(36, 'a') + ".map"}},
        Plan {"The1997GameMapOf20Bytes", "sw.exe", kNone, "1", "aaaaaaaaaaaaaaaa.map", kNone,
              {"-level1", "-map", "aaaaaaaaaaaaaaaa.map"}},
        // A map in a sub-folder is given by its path below the game folder;
        // one in a pack with the pack, -g attached for jfsw and VoidSW, as
        // -file for Raze. The 1997 game loads neither.
        Plan {"VoidswMapInASubfolder", "voidsw", kFull, "1", "maps/deep.map", kNone,
              {"-nosetup", "-level1", "-map", "maps/deep.map"}},
        Plan {"JfswMapInASubfolder", "jfsw", kFull, "1", "maps/deep.map", kNone,
              {"-nosetup", "-level1", "-map", "maps/deep.map"}},
        Plan {"RazeMapInASubfolder", "raze", kFull, "", "maps/deep.map", kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "-map", "maps/deep.map"}},
        Plan {"The1997GameMapInASubfolder", "sw.exe", kNone, "1", "maps/deep.map", kNone, {},
              "loads only maps that lie in the game folder itself"},
        Plan {"VoidswMapInAZip", "voidsw", kFull, "1", "inside.map", kNone,
              {"-nosetup", "-level1", "-gpack.zip", "-map", "inside.map"}, nullptr, false, "sw", true, true,
              "pack.zip"},
        Plan {"JfswMapInAZip", "jfsw", kFull, "1", "inside.map", kNone,
              {"-nosetup", "-level1", "-gpack.zip", "-map", "inside.map"}, nullptr, false, "sw", true, true,
              "pack.zip"},
        Plan {"RazeMapInAZip", "raze", kFull, "", "inside.map", kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "-file", "pack.zip", "-map", "inside.map"}, nullptr, false, "sw",
              true, true, "pack.zip"},
        Plan {"The1997GameMapInAZip", "sw.exe", kNone, "1", "inside.map", kNone, {}, "from pack.zip: it loads only",
              false, "sw", true, true, "pack.zip"},
        Plan {"VoidswMapInAGrp", "voidsw", kFull, "1", "grpmap.map", kNone,
              {"-nosetup", "-level1", "-gmaps.grp", "-map", "grpmap.map"}, nullptr, false, "sw", true, true,
              "maps.grp"},
        Plan {"JfswMapInAGrp", "jfsw", kFull, "1", "grpmap.map", kNone,
              {"-nosetup", "-level1", "-gmaps.grp", "-map", "grpmap.map"}, nullptr, false, "sw", true, true,
              "maps.grp"},
        Plan {"RazeMapInAGrp", "raze", kFull, "", "grpmap.map", kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "-file", "maps.grp", "-map", "grpmap.map"}, nullptr, false, "sw",
              true, true, "maps.grp"},
        Plan {"The1997GameMapInAGrp", "sw.exe", kNone, "1", "grpmap.map", kNone, {}, "from maps.grp: it loads only",
              false, "sw", true, true, "maps.grp"},
        // The limit counts the name inside the pack, or below the game folder.
        Plan {"JfswMapOf19BytesInAPack", "jfsw", kFull, "1", "aaaaaaaaaaaaaaa.map", kNone,
              {"-nosetup", "-level1", "-gpack.zip", "-map", "aaaaaaaaaaaaaaa.map"}, nullptr, false, "sw", true, true,
              "pack.zip"},
        Plan {"JfswMapOf20BytesInAPack", "jfsw", kFull, "1", "aaaaaaaaaaaaaaaa.map", kNone, {},
              "from pack.zip in /games/sw/: its name is 20 bytes long", false, "sw", true, true, "pack.zip"},
        Plan {"VoidswMapOf19BytesInAPack", "voidsw", kFull, "1", "maps/aaaaaaaaaa.map", kNone,
              {"-nosetup", "-level1", "-gmaps.grp", "-map", "maps/aaaaaaaaaa.map"}, nullptr, false, "sw", true, true,
              "maps.grp"},
        Plan {"VoidswMapOf20BytesInAPack", "voidsw", kFull, "1", "aaaaaaaaaaaaaaaa.map", kNone, {},
              "takes map names of at most 19 bytes", false, "sw", true, true, "maps.grp"},
        Plan {"JfswMapOf20BytesInASubfolder", "jfsw", kFull, "1", "maps/aaaaaaaaaaa.map", kNone, {},
              "20 bytes long, its folder and \".map\" included", false},
        Plan {"RazeMapOf40BytesInAPack", "raze", kFull, "", std::string(36, 'a') + ".map", kNone,
              {"-nosetup", "-gamegrp", "sw/SW.GRP", "-file", "pack.zip", "-map", std::string(36, 'a') + ".map"},
              nullptr, false, "sw", true, true, "pack.zip"},
        Plan {"RazeSharewareMapInAPack", "raze", kShare10, "", "inside.map", kNone, {}, "does not load user maps",
              false, "sw", true, true, "pack.zip"},
        // Data Kestrune does not find or know starts anyway, and is told of
        // should the game end early.
        Plan {"VoidswNoDataFound", "voidsw", kNone, "1", {}, kNone, {"-nosetup", "-level1"}, nullptr, true},
        Plan {"VoidswUnknownData", "voidsw", kUnknown, "1", {}, kNone, {"-nosetup", "-level1"}, nullptr, true},
        Plan {"JfswKnownData", "jfsw", kFull, "1", {}, kNone, {"-nosetup", "-level1"}},
        // The shareware data: levels 1-4, no user maps.
        Plan {"SharewareLevel4", "voidsw", kShare12, "4", {}, kNone, {"-nosetup", "-level4"}},
        Plan {"SharewareLevel5", "voidsw", kShare12, "5", {}, kNone, {}, "which has levels 1-4 only"},
        Plan {"SharewareMap", "jfsw", kShare12, "1", "mine.map", kNone, {}, "does not load user maps"},
        Plan {"RazeSharewareMap", "raze", kShare10, "", "mine.map", kNone, {}, "does not load user maps"},
        Plan {"SharewareNotCertainlyRead", "jfsw", kShare12, "5", {}, kNone, {"-nosetup", "-level5"}, nullptr, true,
              "sw", false},
        // Add-ons want the full game 1.2 where the port reads it.
        Plan {"VoidswTwinDragon", "voidsw", kFull, "5", "TD.GRP", kTwin, {"-nosetup", "-level5", "-addon2"}},
        Plan {"VoidswTwinDragonOverEurope", "voidsw", kEurope, "5", "TD.GRP", kTwin, {}, "needs the full game"},
        Plan {"VoidswTwinDragonOverUnknownData", "voidsw", kUnknown, "5", "TD.GRP", kTwin,
              {"-nosetup", "-level5", "-addon2"}, nullptr, true},
        Plan {"VoidswAddonNotInItsAddonsFolders", "voidsw", kFull, "5", "TD.GRP", kTwin, {},
              "plays add-ons only from the addons folder", false, "sw", true, false},
        Plan {"JfswWantonOverShareware", "jfsw", kShare12, "5", "WT.GRP", kWanton, {"-nosetup", "-level5"}},
        Plan {"RazeWantonOverUk", "raze", kUk, "5", "WT.GRP", kWanton, {}, "needs the full game"},
        Plan {"AddonLevelOutside", "raze", kFull, "2", "WT.GRP", kWanton, {}, "cannot start on level 2"},
        Plan {"LevelOutsideTheGame", "voidsw", kFull, "29", {}, kNone, {}, "from 1 to 28"}),
    [](const auto& info) { return std::string(info.param.name); });

// Not every limit is a refusal: some options are only reported as left out, and some decisions
// start the game but also ask something of the caller. The table above checks neither.
TEST(StartPlanner, RazeSaysWhatItLeavesOutAndJfswAsksForTheGameFolder)
{
    LaunchOptions options;
    options.useMap = true;
    options.map = "mine.map";
    options.useSkill = true;
    // The whole sentence is compared, so this test changes with the wording. level is left at its
    // default here, and the start level is named all the same because a user map is chosen.
    EXPECT_EQ(optionsNotTaken(Port::Raze, options),
              "Raze cannot take a start level beside a user map and the skill level at its start: it starts "
              "without them.");
    // VoidSW takes a level beside a map and a skill level, so there is nothing to report and the
    // text is empty.
    EXPECT_EQ(optionsNotTaken(Port::VoidSW, options), "");

    StartFacts facts;
    facts.jfsw.hasConfig = true; // neither its own folder nor marked for it
    const StartDecision d = planGameStart(NativePath("/games/sw/"), program("jfsw"), LaunchOptions {}, facts);
    // No data was set in the facts and the question about jfsw is open, yet neither is a refusal.
    // The two flags travel beside a command that may start.
    EXPECT_TRUE(d.ok()) << d.refusal;
    EXPECT_TRUE(d.askJfsw);
    EXPECT_TRUE(d.jfswConfig);
}

#ifndef _WIN32
namespace {

// The environment a test gives: its own names, nothing of the process's.
Environment environment(std::map<std::string, std::string> values)
{
    // The map is captured by value, so the function stays usable after environment() has returned.
    // A name that isn't in it gives an empty string, the same as a variable set to nothing.
    return [values](const char* name) {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
}

// Makes the folder with its parents, and accepts one that is there already, as "game" is in the
// last case below. The file is built from the full game's lumps and is not a real copy of the
// game.
void addData(const fs::path& folder)
{
    fs::create_directories(folder);
    writeBytes(folder / "SW.GRP", grpBytes(kFullGameLumps));
}

} // namespace

// Each place VoidSW reads its data from, with the data there alone.
TEST(StartFacts, VoidswFindsItsDataInEachOfItsPlaces)
{
    struct Case {
        const char* name;
        // Also the folder the data is expected to be found in, since addData puts SW.GRP there and
        // nowhere else.
        const char* folder; // below the test's root; {home} is the home folder
        // The values are paths below the test's root as well; the loop puts the root in front of
        // each before VoidSW's places are worked out.
        std::map<std::string, std::string> env;
    };
    // In the first case XDG_CONFIG_HOME leads to a folder that is never made, and the data in
    // home/.config/voidsw must be found regardless. "library" is reachable only through the
    // libraryfolders.vdf written below, and "gog/sw" only through the Path line of the desktop
    // file, with "game" added to it.
    const Case cases[] = {
        {"its config folder, whatever XDG_CONFIG_HOME says", "home/.config/voidsw", {{"XDG_CONFIG_HOME", "elsewhere"}}},
        {"XDG_CONFIG_HOME", "xdg/voidsw", {{"XDG_CONFIG_HOME", "xdg"}}},
        {"the native Steam", "home/.steam/steam/steamapps/common/Shadow Warrior Classic/gameroot", {}},
        {"Steam's Original copy", "home/.steam/steam/steamapps/common/Shadow Warrior Original/gameroot", {}},
        {"the Flatpak Steam",
         "home/.var/app/com.valvesoftware.Steam/.steam/steam/steamapps/common/Shadow Warrior Classic/gameroot",
         {}},
        {"a Steam library", "library/steamapps/common/Shadow Warrior Classic/gameroot", {}},
        {"GOG's Redux", "home/GOG Games/Shadow Warrior Classic Redux/game", {}},
        {"GOG's Complete", "home/GOG Games/Shadow Warrior Classic Complete/data", {}},
        {"a GOG install named by its desktop file", "gog/sw/game", {}},
        {"the documents folder", "home/Documents/VoidSW", {}},
        {"XDG_DOCUMENTS_DIR", "docs/VoidSW", {{"XDG_DOCUMENTS_DIR", "docs"}}},
        {"the game folder", "game", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case: data left from the case before would be found as well and
        // could hide a place that no longer works.
        TempDir dir;
        const fs::path root = dir.path();
        const fs::path home = root / "home";
        fs::create_directories(root / "game");
        fs::create_directories(home / ".steam/steam/steamapps");
        // Written for every case, not just the library one, so the others also show that a listed
        // library without the game in it does not stop the search.
        writeBytes(home / ".steam/steam/steamapps/libraryfolders.vdf",
                   "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + (root / "library").string()
                       + "\"\n\t}\n}\n");
        fs::create_directories(home / ".local/share/applications");
        // Path names the install's own folder, "gog/sw"; the data lies one level deeper, in
        // "gog/sw/game".
        writeBytes(home / ".local/share/applications/gog_com-Shadow_Warrior_Classic_1.desktop",
                   "[Desktop Entry]\nName=Shadow Warrior\nPath=" + (root / "gog/sw").string() + "\n");
        addData(root / c.folder);
        std::map<std::string, std::string> env;
        // Turns the relative value into a full path below this case's root, for example "xdg" into
        // root/xdg, where "xdg/voidsw" then holds the data.
        for (const auto& [name, value] : c.env)
            env[name] = (root / value).string();
        const FoundProgram voidsw {(root / "bin/voidsw").string(), "voidsw", Port::VoidSW, true, false, {}, {}, {}};
        // The home folder and the variables are both handed in, so a copy of the game on the
        // machine that runs the test isn't found through the real ones.
        const StartFacts facts
            = readStartFacts(NativePath((root / "game/").string()), voidsw, {}, home, environment(env));
        // Guards the dereference below. A failure here leaves the whole test, so the cases after
        // it don't run; the trace above tells which one it was.
        ASSERT_TRUE(facts.data);
        EXPECT_EQ(facts.data->file, root / c.folder / "SW.GRP");
    }
}

TEST(StartFacts, TheRealFolderNameAndJfswsBuiltDataFolder)
{
    TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / "Shadow Warrior");
    // Raze is given "sw", the link, while the folder behind it has another name. The two differ so
    // that the checks below can tell which one was used.
    fs::create_directory_symlink(root / "Shadow Warrior", root / "sw");
    const StartFacts raze = readStartFacts(NativePath((root / "sw/").string()),
                                           {"/usr/bin/raze", "raze", Port::Raze, true, false, {}, {}, {}}, {}, root,
                                           environment({}));
    // The name behind the link, which the planner puts before the data file: RazeInALinkedFolder
    // expects "Shadow Warrior/SW.GRP" from it.
    EXPECT_EQ(raze.realFolderName, "Shadow Warrior");
    // The places looked in keep the path as the user gave it: the link isn't resolved, and only
    // the closing slash is gone.
    EXPECT_EQ(raze.lookedIn, (std::vector<fs::path> {root / "sw"}));

    // A jfsw whose build names one data folder reads that one alone; one that
    // names none or two is not known to read either of the shared ones.
    struct Case {
        const char* name;
        // Text to plant in a made-up program file, each string between NUL bytes as in a compiled
        // program.
        std::string strings;
        // The folders dataPlaces must list first, in this order; more may follow them.
        std::vector<fs::path> first;
        bool certain;
    };
    // The lengths are given because the literals begin with a NUL and would otherwise come out
    // empty. They count both outer NULs: "/opt/jf/share/games/jfsw" has 24 bytes, so 26; the two
    // paths of 21 and 27 bytes with three NULs make 51. Change a path and its number has to change
    // too. The closing slash in the second case must not show in the folder that is found.
    const Case cases[] = {
        {"one", std::string("\0/opt/jf/share/games/jfsw\0", 26), {"/opt/jf/share/games/jfsw"}, true},
        {"a sub-folder of it", std::string("\0/usr/share/games/jfsw/\0", 24), {"/usr/share/games/jfsw"}, true},
        {"none", std::string("\0nothing\0", 9), {"/usr/share/games/jfsw", "/usr/local/share/games/jfsw"}, false},
        {"two",
         std::string("\0/usr/share/games/jfsw\0/usr/local/share/games/jfsw\0", 51),
         {"/usr/share/games/jfsw", "/usr/local/share/games/jfsw"},
         false},
    };
    fs::create_directories(root / "jf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The literal is split after "\x7f" because E is a hex digit too: written in one piece,
        // the escape would swallow it.
        writeBytes(root / "jf" / "sw", "\x7f" "ELF" + c.strings + "JFShadowWarrior");
        const FoundProgram jfsw {(root / "jf" / "sw").string(), "sw", Port::Jfsw, true, false, {}, {}, {}};
        // One comparison for both outcomes: with one folder named, it must be the result; with
        // none or two, the result must not be /usr/share/games/jfsw, so neither a default nor the
        // first match may be passed off as certain.
        EXPECT_EQ(jfswBuiltDataFolder(root / "jf" / "sw") == c.first.front(), c.certain);
        PortSetup setup;
        setup.program = root / "jf" / "sw";
        setup.gameFolder = root / "game";
        // Hands on the result for the same file just checked, so the places below follow from what
        // the program file holds.
        setup.jfswData = jfswBuiltDataFolder(root / "jf" / "sw");
        const std::vector<DataPlace> places = dataPlaces(Port::Jfsw, setup);
        // Keeps the loop from reading past the end when fewer places come back than expected.
        ASSERT_GE(places.size(), c.first.size());
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(places[i].folder, c.first[i]);
            // All the expected places of a case share one value. An uncertain place is still
            // searched; its data just isn't ground enough for a refusal.
            EXPECT_EQ(places[i].certain, c.certain);
        }
    }
}
#endif
