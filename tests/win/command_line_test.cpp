/*
 * Checks how command lines are quoted by using the system's own parser as the judge: a line built
 * from a program and its arguments is split again and must give back the same strings. A table
 * then pins the exact quoted form of single arguments. The last test ties the built line to the
 * text of buildLaunchCommand, which may leave the program unquoted. No program is started.
 */
#include "core/command_text.h"
#include "core/launch_command.h"
#include "platform/win/command_line_win.h"
#include "platform/win/win_text.h"

#include <gtest/gtest.h>

#include <shellapi.h>

using namespace kestrune;
using namespace kestrune::platform;

namespace {

// The first word of a line is split by simpler rules than the rest, with no backslash escapes, so
// callers pass a whole line with the program in front. If the split fails, argv is null and the
// result is empty, which no expected list here equals.
std::vector<std::string> splitBySystem(const std::string& commandLine)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(toWide(commandLine).c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; argv && i < count; ++i)
        out.push_back(toUtf8(argv[i]));
    // The pointers and the strings are one block, freed once and only after each string has been
    // copied out as UTF-8.
    LocalFree(argv);
    return out;
}

} // namespace

TEST(WindowsCommandLine, TheSystemSplitsItIntoTheSameArguments)
{
    const std::string programs[] = {
        "C:\\GAMES\\SW\\sw.exe",
        "C:\\Program Files (x86)\\Shadow Warrior\\sw.exe",
        "D:\\sw.exe",
        "C:\\Spiele\\Schattenkrieger \xC3\xBC\\\xE5\xBD\xB1\\sw.exe",
    };
    const std::vector<std::vector<std::string>> argumentLists = {
        {},
        {"-level1"},
        {"-level5", "-nopredict", "-monst", "-nodemo", "-nometers", "-s2", "-map", "x.map"},
        {"-map", "Lost Temple.map"},
        {"", "-s", ""},
        {"tab\there", "two  blanks", " leading", "trailing "},
        {"\"quoted\"", "say \"hi\" now", "\"", "\"\""},
        {"a\\b", "C:\\GAMES\\SW\\", "C:\\My Games\\SW\\", "\\\\server\\share\\"},
        {"back\\\"quote", "\\\"", "\\\\\"", "ends with \\\\", "\\"},
        {"-level1; echo pwned > x", "$(id)", "%PATH%", "a&b|c^d<e>f"},
        {"Sch\xC3\xA4tze", "\xE5\xBD\xB1 \xE5\xAD\x90"},
    };
    for (const std::string& program : programs) {
        for (const auto& arguments : argumentLists) {
            const std::string line = windowsCommandLine(program, arguments);
            std::vector<std::string> expected{program};
            expected.insert(expected.end(), arguments.begin(), arguments.end());
            EXPECT_EQ(splitBySystem(line), expected) << line;
            // The text the user is shown reads back the same.
            const std::string shown = commandText(program, arguments);
            EXPECT_EQ(splitBySystem(shown), expected) << shown;
        }
    }
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt)
{
    const std::pair<std::string, std::string> cases[] = {
        {"-level1", "-level1"},
        {"C:\\GAMES\\SW\\", "C:\\GAMES\\SW\\"},
        {"a\\\\b", "a\\\\b"},
        {"", "\"\""},
        {"Lost Temple.map", "\"Lost Temple.map\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\My Games\\", "\"C:\\My Games\\\\\""},
    };
    for (const auto& [argument, quoted] : cases)
        EXPECT_EQ(quoteWindowsArgument(argument), quoted) << argument;
}

TEST(WindowsCommandLine, IsTheLaunchTextWithTheProgramQuoted)
{
    LaunchOptions all;
    all.level = "5";
    all.noPrediction = all.noMonsters = all.noDemos = all.noMeters = true;
    all.useSkill = true;
    all.skill = "2";
    all.useMap = true;
    all.map = "x.map";
    for (const char* gamePath : {"C:\\GAMES\\SW\\", "D:\\", "C:\\My Games\\SW\\", ""}) {
        for (const LaunchOptions& options : {LaunchOptions{}, all}) {
            const LaunchBuild built = buildLaunchCommand(NativePath(gamePath), kProgramName, options);
            ASSERT_TRUE(built.ok());
            const LaunchCommand& c = built.command;
            const bool quoted = c.text.front() == '"';
            // Skips the program in the text, with its two quotes if it has them: a quoted program
            // of 10 characters takes 12, so the rest begins at the blank before the first
            // argument.
            const std::size_t programEnd = c.program.size() + (quoted ? 2 : 0);
            EXPECT_EQ(windowsCommandLine(c.program, c.arguments),
                      "\"" + c.program + "\"" + c.text.substr(programEnd))
                << c.text;
            EXPECT_EQ(quoted, c.program.empty() || c.program.find(' ') != std::string::npos) << c.text;
        }
    }
}
