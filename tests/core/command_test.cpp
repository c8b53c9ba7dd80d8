/*
 * Checks the path from launch options to a started command: buildLaunchCommand turns them into a
 * program, a folder and an argument list, or into an error with nothing to start. commandText then
 * gives the same command as one line to show or paste. The table of cases covers the options, and
 * single tests cover the level's limits, a missing map and the spelling of the program's name on
 * disk. The last tests, left out on Windows, hand the text to a real shell and compare the words
 * it reads with the arguments that went in.
 */
#include "core/command_text.h"
#include "core/launch_command.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tests/support/shell_words.h"
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using namespace kestrune;
using Args = std::vector<std::string>;

namespace {

// gamePath has to end with a separator or be empty, because the test expects the program to be
// gamePath with "sw.exe" put straight behind it.
struct CommandCase {
    const char* name;
    std::string gamePath;
    LaunchOptions options;
    Args arguments;
};

// Turns every switch on at once, so that a case can pin the order of the arguments as well as
// their presence.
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

// Starts from the default options and lets the case change a few, so each case shows only what it
// is about. The parameter is a plain function pointer: the lambdas passed in cannot capture
// anything.
LaunchOptions with(void (*change)(LaunchOptions&))
{
    LaunchOptions o;
    change(o);
    return o;
}

// Gives GoogleTest the case's name to print when a check fails, in place of the bytes of the
// struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class LaunchCommandCase : public ::testing::TestWithParam<CommandCase> {};

} // namespace

// The text is compared with what commandText makes of the expected arguments, so this test only
// proves that the two agree; the quoting itself is tested further down.
TEST_P(LaunchCommandCase, BuildsArgumentsAndText)
{
    const CommandCase& c = GetParam();
    const LaunchBuild built = buildLaunchCommand(NativePath(c.gamePath), kProgramName, c.options);
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(built.command.program, c.gamePath + "sw.exe");
    EXPECT_EQ(built.command.workingFolder, c.gamePath);
    EXPECT_EQ(built.command.arguments, c.arguments);
    EXPECT_EQ(built.command.text, commandText(built.command.program, c.arguments));
}

// A skill is joined to its switch (-s2), while a map follows -map as an argument of its own. Text
// passes through untouched, blanks and shell signs included: skill " 1; touch x $(id)" stays one
// argument. The default level is 1, and an emptied one leaves a bare -level.
INSTANTIATE_TEST_SUITE_P(
    Options, LaunchCommandCase,
    ::testing::Values(
        CommandCase {"Defaults", "C:\\GAMES\\SW\\", {}, {"-level1"}},
        CommandCase {"Everything", "C:\\GAMES\\SW\\", all("5", "2", "x.map"),
                     {"-level5", "-nopredict", "-monst", "-nodemo", "-nometers", "-s2", "-map", "x.map"}},
        CommandCase {"EmptyLevel", "/g/", with([](LaunchOptions& o) { o.level = ""; }), {"-level"}},
        CommandCase {"NoMonstersOnLevel3", "C:\\GAMES\\SW\\",
                     with([](LaunchOptions& o) { o.level = "3"; o.noMonsters = true; }), {"-level3", "-monst"}},
        CommandCase {"SkillUntickedIgnoresItsText", "/g/", with([](LaunchOptions& o) { o.skill = "4"; }), {"-level1"}},
        CommandCase {"EmptyGameFolder", "", {}, {"-level1"}},
        CommandCase {"BlanksStayInTheirArgument", "/home/me/My Games/SW/",
                     with([](LaunchOptions& o) { o.useMap = true; o.map = "Lost Temple.map"; }),
                     {"-level1", "-map", "Lost Temple.map"}},
        CommandCase {"TextsAreNotTrimmedOrSplit", "/g/",
                     with([](LaunchOptions& o) { o.useSkill = true; o.skill = " 1; touch x $(id)"; }),
                     {"-level1", "-s 1; touch x $(id)"}},
        CommandCase {"Level28", "/g/", with([](LaunchOptions& o) { o.level = "28"; }), {"-level28"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchCommand, AStartLevelIsEmptyOrALevelOfTheGame)
{
    struct Case {
        const char* level;
        bool starts;
    };
    // The edges are 1 and 28, with 0 and 29 just outside. A leading zero passes in "03" but
    // "00001" is refused, and so are signs and blanks. 2147483648 is one more than a 32-bit int
    // holds, so it must be refused without wrapping round to some other number.
    const Case cases[] = {
        {"", true},     {"1", true},          {"28", true},  {"03", true},  {"0", false},
        {"29", false},  {"-1", false},        {"2147483648", false},        {" 3", false},
        {"3a", false},  {"3 ", false},        {"+3", false}, {"00001", false},
    };
    for (const Case& c : cases) {
        LaunchOptions options;
        options.level = c.level;
        const LaunchBuild built = buildLaunchCommand(NativePath("/g/"), kProgramName, options);
        EXPECT_EQ(built.ok(), c.starts) << '"' << c.level << '"';
        if (c.starts) {
            // The level comes first and keeps the digits as typed: "03" gives -level03, not
            // -level3.
            EXPECT_EQ(built.command.arguments.front(), std::string("-level") + c.level);
        } else {
            EXPECT_EQ(built.error, std::string("The start level \"") + c.level
                                       + "\" is not a level of the game: type a whole number from 1 to 28 (1-4 "
                                         "shareware, 1-28 full version) on the Options page, or leave it empty.");
            // A refused level must leave no half-built command that a caller could start by
            // mistake.
            EXPECT_TRUE(built.command.program.empty()) << "nothing to start";
        }
    }
}

// The map's name is left at its default here, as when the box is ticked before a file is picked.
TEST(LaunchCommand, UseMapWithoutAMapIsAnError)
{
    LaunchOptions o;
    o.useMap = true;
    const LaunchBuild built = buildLaunchCommand(NativePath("/g/"), kProgramName, o);
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.error.find("No map chosen"), std::string::npos);
    EXPECT_TRUE(built.command.arguments.empty());
}

TEST(LaunchCommand, FindsTheProgramAsItIsNamedOnDisk)
{
    std::random_device rd;
    // The random number keeps two runs at the same time out of each other's folder, where a
    // leftover SW.EXE would upset the first check.
    const fs::path dir = fs::temp_directory_path() / ("kestrune-names-" + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string folder = pathToUtf8(dir) + "/";

    EXPECT_EQ(nameOnDisk(folder, "sw.exe"), "sw.exe"); // nothing there: the name asked for
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // folder is read.
    std::ofstream(dir / "SW.EXE") << "x";
    EXPECT_EQ(nameOnDisk(folder, "sw.exe"), "SW.EXE");
    // Where case counts this makes a second file; where it does not, it opens SW.EXE again and the
    // folder still holds one. Counting the entries tells which, without asking for the platform.
    std::ofstream(dir / "sw.exe") << "x";
    // An exact match wins; a file system that ignores case (Windows) keeps the one SW.EXE.
    const bool twoFiles = std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 2;
    EXPECT_EQ(nameOnDisk(folder, "sw.exe"), twoFiles ? "sw.exe" : "SW.EXE");
    EXPECT_EQ(nameOnDisk(folder + "missing/", "sw.exe"), "sw.exe");

    // No file matches Sw.Cfg in any case, so the name comes back as asked for and must reach the
    // command with its capitals intact.
    const LaunchBuild built = buildLaunchCommand(NativePath(folder), nameOnDisk(folder, "Sw.Cfg"), {});
    EXPECT_EQ(built.command.program, folder + "Sw.Cfg");
    fs::remove_all(dir);
}

#ifndef _WIN32

// Every program is paired with every argument list, 8 by 12, because quoting the first word has
// traps of its own.
TEST(CommandText, APosixShellReadsItBackAsTheProgramAndItsArguments)
{
    // Unquoted, "A=b/sw.exe" in first place would be read as a variable assignment, and
    // "~/sw/sw.exe" would have its tilde replaced by the home folder.
    const std::string programs[] = {
        "/games/sw/sw.exe",
        "/home/me/My Games/SW/sw.exe",
        "sw.exe",
        "/home/j\xC3\xBCrgen/Schattenkrieger \xE5\xBD\xB1/SW.EXE",
        "/games/it's here/sw.exe",
        "~/sw/sw.exe",
        "/usr/bin/wine",
        "A=b/sw.exe",
    };
    // Empty arguments must survive as words, blanks and line breaks must not split one, and
    // patterns such as * must not turn into file names.
    const std::vector<Args> argumentLists = {
        {},
        {"-level1"},
        {"-level5", "-nopredict", "-monst", "-nodemo", "-nometers", "-s2", "-map", "x.map"},
        {"-map", "Lost Temple.map"},
        {"", "-s", ""},
        {"tab\there", "two  blanks", " leading", "trailing ", "new\nline"},
        {"'", "''", "it's", "'quoted'", "\"", "say \"hi\""},
        {"\\", "a\\b", "C:\\GAMES\\SW\\", "\\'"},
        {"-level1; touch x", "$(id)", "`id`", "$HOME", "${x}", "a&b|c", "<in", ">out", "(x)", "{a,b}"},
        {"*", "?", "[ab]", "~", "~root", "#comment", "a#b", "!", "x=y", "%1", "-"},
        {"-noautoexec", "-c", "mount c \"/games/My Games/sw\"", "-c", "c:", "-c", "SW.EXE -level1", "-c", "exit"},
        {"Sch\xC3\xA4tze", "\xE5\xBD\xB1 \xE5\xAD\x90"},
    };
    for (const std::string& program : programs) {
        for (const Args& arguments : argumentLists) {
            const std::string text = commandText(program, arguments);
            Args expected{program};
            expected.insert(expected.end(), arguments.begin(), arguments.end());
            // The text is streamed into the failure, as the word lists alone do not show which
            // quoting went wrong.
            EXPECT_EQ(kestrune::testing::wordsAsShellReads("/bin/sh", text), expected) << text;
        }
    }
}

TEST(CommandText, QuotesOnlyWhatNeedsItAndUsesSingleQuotes)
{
    // A single quote cannot stand inside single quotes, so "it's" closes them, adds an escaped
    // quote and opens them again: 'it'\''s'. The empty word needs '' or it would vanish. Letters
    // outside ASCII are quoted too, while the colon in c: is not.
    const std::pair<std::string, std::string> cases[] = {
        {"-level1", "-level1"},
        {"/games/sw/sw.exe", "/games/sw/sw.exe"},
        {"-s2", "-s2"},
        {"c:", "c:"},
        {"", "''"},
        {"Lost Temple.map", "'Lost Temple.map'"},
        {"mount c \"/g\"", "'mount c \"/g\"'"},
        {"it's", "'it'\\''s'"},
        {"$(id)", "'$(id)'"},
        {"a\\b", "'a\\b'"},
        {"x=y", "'x=y'"},
        {"~", "'~'"},
        {"j\xC3\xBC", "'j\xC3\xBC'"},
    };
    for (const auto& [word, quoted] : cases)
        EXPECT_EQ(quotePosixWord(word), quoted) << word;
    EXPECT_EQ(commandText("/home/me/My Games/SW/sw.exe", {"-level1", "-map", "Lost Temple.map"}),
              "'/home/me/My Games/SW/sw.exe' -level1 -map 'Lost Temple.map'");
}
#endif
