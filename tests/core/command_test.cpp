#include "core/launch_command.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using namespace kestrune;
using Args = std::vector<std::string>;

namespace {

struct CommandCase {
    const char* name;
    std::string gamePath;
    LaunchOptions options;
    Args arguments;
    std::string text;
};

LaunchOptions all(std::string level, std::string skill, std::string map)
{
    LaunchOptions o;
    o.level = std::move(level);
    o.noPrediction = o.noMonsters = o.noDemos = o.noMeters = true;
    o.useSkill = true;
    o.skill = std::move(skill);
    o.useMap = true;
    o.map = std::move(map);
    return o;
}

LaunchOptions with(void (*change)(LaunchOptions&))
{
    LaunchOptions o;
    change(o);
    return o;
}

} // namespace

TEST(LaunchCommand, BuildsArgumentsAndText)
{
    const CommandCase cases[] = {
        {"defaults", "C:\\GAMES\\SW\\", {}, {"-level1"}, "C:\\GAMES\\SW\\sw.exe -level1"},
        {"everything", "C:\\GAMES\\SW\\", all("5", "2", "x.map"),
         {"-level5", "-nopredict", "-monst", "-nodemo", "-nometers", "-s2", "-map", "x.map"},
         "C:\\GAMES\\SW\\sw.exe -level5 -nopredict -monst -nodemo -nometers -s2 -map x.map"},
        {"empty level", "/g/", with([](LaunchOptions& o) { o.level = ""; }), {"-level"},
         "/g/sw.exe -level"},
        {"no monsters, level 3", "C:\\GAMES\\SW\\",
         with([](LaunchOptions& o) { o.level = "3"; o.noMonsters = true; }), {"-level3", "-monst"},
         "C:\\GAMES\\SW\\sw.exe -level3 -monst"},
        {"skill unticked ignores its text", "/g/",
         with([](LaunchOptions& o) { o.skill = "4"; }), {"-level1"}, "/g/sw.exe -level1"},
        {"empty game folder", "", {}, {"-level1"}, "sw.exe -level1"},
        {"blanks are not quoted", "/home/me/My Games/SW/",
         with([](LaunchOptions& o) { o.useMap = true; o.map = "Lost Temple.map"; }),
         {"-level1", "-map", "Lost Temple.map"},
         "/home/me/My Games/SW/sw.exe -level1 -map Lost Temple.map"},
        {"texts are not trimmed or split", "/g/",
         with([](LaunchOptions& o) { o.useSkill = true; o.skill = " 1; touch x $(id)"; }),
         {"-level1", "-s 1; touch x $(id)"}, "/g/sw.exe -level1 -s 1; touch x $(id)"},
        {"level 28", "/g/", with([](LaunchOptions& o) { o.level = "28"; }), {"-level28"}, "/g/sw.exe -level28"},
    };
    for (const auto& c : cases) {
        const LaunchBuild built = buildLaunchCommand(c.gamePath, kProgramName, c.options);
        ASSERT_TRUE(built.ok()) << c.name;
        EXPECT_EQ(built.command.program, c.gamePath + "sw.exe") << c.name;
        EXPECT_EQ(built.command.workingFolder, c.gamePath) << c.name;
        EXPECT_EQ(built.command.arguments, c.arguments) << c.name;
        EXPECT_EQ(built.command.text, c.text) << c.name;
    }
}

TEST(LaunchCommand, AStartLevelIsEmptyOrALevelOfTheGame)
{
    struct Case {
        const char* level;
        bool starts;
    };
    const Case cases[] = {
        {"", true},     {"1", true},          {"28", true},  {"03", true},  {"0", false},
        {"29", false},  {"-1", false},        {"2147483648", false},        {" 3", false},
        {"3a", false},  {"3 ", false},        {"+3", false}, {"00001", false},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        options.level = c.level;
        const LaunchBuild built = buildLaunchCommand("/g/", kProgramName, options);
        EXPECT_EQ(built.ok(), c.starts) << '"' << c.level << '"';
        if (c.starts) {
            EXPECT_EQ(built.command.arguments.front(), std::string("-level") + c.level);
        } else {
            EXPECT_EQ(built.error, std::string("The start level \"") + c.level
                                       + "\" is not a level of the game: type a whole number from 1 to 28 (1-4 "
                                         "shareware, 1-28 full version) on the Options page, or leave it empty.");
            EXPECT_TRUE(built.command.program.empty()) << "nothing to start";
        }
    }
}

TEST(LaunchCommand, UseMapWithoutAMapIsAnError)
{
    LaunchOptions o;
    o.useMap = true;
    const LaunchBuild built = buildLaunchCommand("/g/", kProgramName, o);
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.error.find("No map chosen"), std::string::npos);
    EXPECT_TRUE(built.command.arguments.empty());
}

TEST(LaunchCommand, FindsTheProgramAsItIsNamedOnDisk)
{
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("kestrune-names-" + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string folder = pathToUtf8(dir) + "/";

    EXPECT_EQ(nameOnDisk(folder, "sw.exe"), "sw.exe"); // nothing there: the name asked for
    std::ofstream(dir / "SW.EXE") << "x";
    EXPECT_EQ(nameOnDisk(folder, "sw.exe"), "SW.EXE");
    std::ofstream(dir / "sw.exe") << "x";
    // An exact match wins; a file system that ignores case (Windows) keeps the one SW.EXE.
    const bool twoFiles = std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 2;
    EXPECT_EQ(nameOnDisk(folder, "sw.exe"), twoFiles ? "sw.exe" : "SW.EXE");
    EXPECT_EQ(nameOnDisk(folder + "missing/", "sw.exe"), "sw.exe");

    const LaunchBuild built = buildLaunchCommand(folder, nameOnDisk(folder, "Sw.Cfg"), {});
    EXPECT_EQ(built.command.program, folder + "Sw.Cfg");
    fs::remove_all(dir);
}
