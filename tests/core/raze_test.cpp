// Raze: its command line, the options it cannot take, its own files, and
// the places the first start looks in for it.

#include "core/game_finder.h"
#include "core/game_programs.h"
#include "core/launch_command.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

#ifndef _WIN32
namespace {

// The fields are set by position, so a change to their order in FoundProgram must be followed
// here. SW.GRP is in capitals and the Flatpak's sw.grp is not, which shows that the command takes
// the data's name as given.
FoundProgram raze() { return {"/usr/bin/raze", "raze", Port::Raze, true, false, {}, "SW.GRP", {}}; }

FoundProgram razeFlatpak()
{
    FoundProgram flatpak {"/usr/bin/flatpak", "org.zdoom.Raze", Port::Raze, true, false, "org.zdoom.Raze", "sw.grp", {}};
    return flatpak;
}

// Starts from the default options, whose level is 1, and changes only what a row needs. A lambda
// without captures turns into the plain function pointer, so rows can be written inline.
LaunchOptions changed(void (*change)(LaunchOptions&))
{
    LaunchOptions o;
    change(o);
    return o;
}

struct RazeStart {
    const char* name;
    LaunchOptions options;
    std::vector<std::string> after; // the arguments after -nosetup -gamegrp "<folder>/<data>"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RazeStart; without it a failed row would be printed as raw bytes.
void PrintTo(const RazeStart& c, std::ostream* out) { *out << c.name; }

class RazeCommand : public ::testing::TestWithParam<RazeStart> {};

} // namespace

TEST_P(RazeCommand, ItsCommandLineForEachOption)
{
    const RazeStart& c = GetParam();
    const NativePath game("/games/Shadow Warrior/");
    const LaunchBuild built = buildLaunchCommand(game, raze(), c.options);
    ASSERT_TRUE(built.ok()) << built.error;
    // The data is named by the folder's last part and the file, not by the full path. The space
    // needs no quotes, since each argument is its own element.
    std::vector<std::string> expected {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(built.command.program, "/usr/bin/raze");
    EXPECT_EQ(built.command.arguments, expected);
    EXPECT_EQ(built.command.workingFolder, "/games/Shadow Warrior/");

    // The Flatpak: the same after flatpak run, with the game folder let in read-only.
    const LaunchBuild flatpak = buildLaunchCommand(game, razeFlatpak(), c.options);
    ASSERT_TRUE(flatpak.ok()) << flatpak.error;
    // flatpak run takes its own options before the application's id and hands what follows to the
    // application, so --filesystem must come first. The folder loses its closing slash ahead of
    // :ro.
    std::vector<std::string> run {"run", "--filesystem=/games/Shadow Warrior:ro", "org.zdoom.Raze", "-nosetup",
                                  "-gamegrp", "Shadow Warrior/sw.grp"};
    run.insert(run.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(flatpak.command.program, "/usr/bin/flatpak");
    EXPECT_EQ(flatpak.command.arguments, run);
    EXPECT_EQ(flatpak.command.workingFolder, "/games/Shadow Warrior/");
}

// Each row runs both the direct and the Flatpak command. The last lambda turns a row's name into
// the test's name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Options, RazeCommand,
    ::testing::Values(
        RazeStart {"Level1", {}, {"+wait 10;levelstart 1"}},
        RazeStart {"Level28", changed([](LaunchOptions& o) { o.level = "28"; }), {"+wait 10;levelstart 28"}},
        RazeStart {"NoLevel", changed([](LaunchOptions& o) { o.level = ""; }), {}},
        // A map is played alone: a start level beside it would play the level.
        RazeStart {"AMap", changed([](LaunchOptions& o) { o.useMap = true; o.map = "my map.map"; }),
                   {"-map", "my map.map"}},
        RazeStart {"AMapNoLevel", changed([](LaunchOptions& o) { o.level = ""; o.useMap = true; o.map = "a.map"; }),
                   {"-map", "a.map"}},
        RazeStart {"WhatItDoesNotTakeIsLeftOut", changed([](LaunchOptions& o) {
                       // The options Raze cannot take are dropped without an error: the command is
                       // still built and keeps the level. optionsNotTaken words the notice about
                       // them.
                       o.level = "3";
                       o.useSkill = true;
                       o.skill = "4";
                       o.noMonsters = o.noDemos = o.noMeters = o.noPrediction = true;
                   }),
                   {"+wait 10;levelstart 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Raze, ItsCommandIsShownAsAShellReadsIt)
{
    // Only the arguments with a space or a semicolon get quotes here; unquoted, the semicolon
    // would end the shell's command after "+wait 10".
    EXPECT_EQ(buildLaunchCommand(NativePath("/games/Shadow Warrior/"), raze(), {}).command.text,
              "/usr/bin/raze -nosetup -gamegrp 'Shadow Warrior/SW.GRP' '+wait 10;levelstart 1'");
}

TEST(Raze, WhatItCannotStartIsAMessage)
{
    LaunchOptions bad;
    // One past the last level; 28 itself is accepted in the rows above.
    bad.level = "29";
    EXPECT_NE(buildLaunchCommand(NativePath("/g/"), raze(), bad).error.find("from 1 to 28"), std::string::npos);
    LaunchOptions noMap;
    noMap.useMap = true;
    EXPECT_NE(buildLaunchCommand(NativePath("/g/"), raze(), noMap).error.find("No map chosen"), std::string::npos);
    // Without SW.GRP in the game folder Raze looks for the data itself.
    FoundProgram noData = raze();
    noData.data.clear();
    const LaunchBuild built = buildLaunchCommand(NativePath("/g/"), noData, {});
    EXPECT_EQ(built.error, "");
    EXPECT_EQ(built.command.arguments, (std::vector<std::string> {"-nosetup", "+wait 10;levelstart 1"}));
}

TEST(Raze, TheSentenceOnTheOptionsItCannotTake)
{
    struct Case {
        void (*set)(LaunchOptions&);
        const char* sentence;
    };
    // One option gives "it", several give "them", joined by commas with "and" before the last. The
    // last row sets a map and no level, both of which Raze takes, so there is no sentence.
    const Case cases[] = {
        {[](LaunchOptions&) {}, ""},
        {[](LaunchOptions& o) { o.useSkill = true; }, "Raze cannot take the skill level at its start: it starts without it."},
        {[](LaunchOptions& o) { o.noMonsters = true; }, "Raze cannot take \"No Monsters\" at its start: it starts without it."},
        {[](LaunchOptions& o) { o.noDemos = true; },
         "Raze cannot take \"No demos on game startup\" at its start: it starts without it."},
        {[](LaunchOptions& o) { o.noMeters = true; },
         "Raze cannot take \"Don't show air or boss meter bars in game\" at its start: it starts without it."},
        {[](LaunchOptions& o) { o.noPrediction = true; },
         "Raze cannot take \"Disable Net Prediction Method\" at its start: it starts without it."},
        {[](LaunchOptions& o) { o.useSkill = o.noMonsters = o.noPrediction = true; },
         "Raze cannot take the skill level, \"No Monsters\" and \"Disable Net Prediction Method\" at its start: it "
         "starts without them."},
        {[](LaunchOptions& o) { o.useMap = true; o.map = "a.map"; o.level = ""; }, ""},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        c.set(options);
        EXPECT_EQ(optionsNotTaken(Port::Raze, options), c.sentence);
        EXPECT_EQ(optionsNotTaken(Port::VoidSW, options), "") << "the other ports take them all";
    }
}

TEST(Raze, ItsSettingsAndItsLogInTheHomeFolder)
{
    const char* home = std::getenv("HOME");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/home/me", 1);
    setenv("XDG_CONFIG_HOME", "/xdg", 1); // Raze does not heed it
    EXPECT_EQ(gameConfigFiles("/g/", "/usr/bin/raze"),
              (std::vector<std::string> {"/g/sw.cfg", "/home/me/.config/raze/raze.ini"}));
    // The stored form, "flatpak:" and the id, is enough to find the settings, which lie in the
    // application's own folder under .var/app.
    EXPECT_EQ(gameConfigFiles("/g/", storedName(razeFlatpak())),
              (std::vector<std::string> {"/g/sw.cfg", "/home/me/.var/app/org.zdoom.Raze/.config/raze/raze.ini"}));
    EXPECT_EQ(portLogFile(raze()), "/home/me/.config/raze/raze.log");
    EXPECT_EQ(portLogFile(razeFlatpak()), "/home/me/.var/app/org.zdoom.Raze/.config/raze/raze.log");
    EXPECT_EQ(portLogFile({"/usr/bin/voidsw", "voidsw", Port::VoidSW, true, false, {}, {}, {}}), "");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(storedName(razeFlatpak()), "flatpak:org.zdoom.Raze");
    EXPECT_EQ(storedName(raze()), "/usr/bin/raze");
    EXPECT_EQ(shownProgram(razeFlatpak()), "org.zdoom.Raze (Flatpak)");
}

TEST(Raze, TheFlatpakIsFoundWhenStoredAndInstalled)
{
    TempDir dir;
    writeBytes(dir.path() / "SW.GRP", "data");
    const std::string folder = dir.path().string() + "/";
    // The stored Flatpak wins though the other Raze is listed first. Its data is sw.grp in
    // razeFlatpak(), so findProgram has to replace that with the name read from the folder.
    FoundProgram found = findProgram(folder, "flatpak:org.zdoom.Raze", {raze(), razeFlatpak()});
    EXPECT_EQ(found.flatpak, "org.zdoom.Raze");
    EXPECT_EQ(found.data, "SW.GRP") << "the data's name as it stands in the folder";
    found = findProgram(folder, "flatpak:org.zdoom.Raze", {raze()});
    EXPECT_EQ(found.path, "/usr/bin/raze") << "no longer installed: the usual order";
    EXPECT_TRUE(findProgram(folder, "", {razeFlatpak()}).flatpak == "org.zdoom.Raze") << "the only port";
}

// Raze's own data folders count only with Raze, and start with it.
TEST(Raze, ItsDataFoldersCountForItAlone)
{
    TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path data = home / ".config" / "raze";
    fs::create_directories(data);
    writeBytes(data / "SW.GRP", "data");
    // Stands in for reading the environment and answers empty for every name, so the machine's own
    // variables do not change the roots. Home and system root lie in the temporary folder for the
    // same reason.
    const auto noVariables = [](const char*) { return std::string(); };
    const std::vector<SearchRoot> roots = gameSearchRoots(home, noVariables, dir.path() / "system");
    std::vector<std::string> razes;
    for (const SearchRoot& root : roots)
        if (root.port == Port::Raze)
            razes.push_back(root.path.lexically_relative(dir.path()).string());
    EXPECT_EQ(razes, (std::vector<std::string> {"home/.config/raze", "system/usr/share/games/raze",
                                                "system/usr/local/share/games/raze"}));
    const FoundProgram voidsw {"/usr/bin/voidsw", "voidsw", Port::VoidSW, true, false, {}, {}, {}};
    // Both calls search the same roots and differ only in the installed ports, so Raze's presence
    // alone decides whether the folder appears.
    EXPECT_TRUE(findGameFolders(roots, {}, nullptr, {}, 0, {voidsw}).folders.empty());
    const FinderResult found = findGameFolders(roots, {}, nullptr, {}, 0, {voidsw, raze()});
    // folders[0] and ports[0] are read next, which needs an entry. The two lists share their
    // index: the port at 0 starts the folder at 0.
    ASSERT_EQ(found.folders.size(), 1u);
    // The finder is expected to give the path with symbolic links resolved, and the temporary
    // folder may lie behind one.
    EXPECT_EQ(found.folders[0], fs::canonical(data));
    EXPECT_EQ(found.ports[0].path, "/usr/bin/raze");
}
#endif
