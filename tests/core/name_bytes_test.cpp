// Names that are not UTF-8 (Latin-1 "été" as E9 74 E9): the command text
// writes their bytes so that a shell reads them back, and the DOS rules
// refuse such a map with a message that shows it readably.

#include "core/command_text.h"
#include "core/dos_rules.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

using namespace kestrune;

#ifndef _WIN32
#include "tests/support/shell_words.h"

#include <filesystem>

namespace {

struct QuotedCase {
    const char* name;
    std::string word;
    std::string quoted;
};

void PrintTo(const QuotedCase& c, std::ostream* out) { *out << c.name; }

} // namespace

class NotUtf8Word : public ::testing::TestWithParam<QuotedCase> { };

// Each byte that is no part of a UTF-8 character as three octal digits in
// $'…', as bash's printf %q writes it; what is UTF-8 stays readable.
TEST_P(NotUtf8Word, IsWrittenSoThatBashReadsItsBytes)
{
    const QuotedCase& c = GetParam();
    EXPECT_EQ(quotePosixWord(c.word), c.quoted);
    EXPECT_TRUE(isValidUtf8(quotePosixWord(c.word))) << "the text is shown, so it is UTF-8 itself";
    if (!std::filesystem::exists("/bin/bash"))
        GTEST_SKIP() << "skipped: there is no /bin/bash to read it back";
    const std::string program = "/games/caf\xe9/sw";
    const std::vector<std::string> arguments {"-map", c.word};
    EXPECT_EQ(kestrune::testing::wordsAsShellReads("/bin/bash", commandText(program, arguments)),
              (std::vector<std::string> {program, "-map", c.word}));
    EXPECT_EQ(kestrune::testing::wordsAsShellReads("/bin/bash", environmentText("SWGRP=" + c.word)),
              std::vector<std::string> {"SWGRP=" + c.word});
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, NotUtf8Word,
    ::testing::Values(QuotedCase {"Latin1Letters", "\xe9t\xe9.map", "$'\\351t\\351.map'"},
                      QuotedCase {"DigitAfterTheByte", "\xe9" "1.map", "$'\\3511.map'"},
                      QuotedCase {"BlankAndQuote", "l'\xe9t\xe9 x.map", "$'l\\'\\351t\\351 x.map'"},
                      QuotedCase {"Backslash", "a\\\xff", "$'a\\\\\\377'"},
                      QuotedCase {"Utf8BesideAStrayByte", "\xc3\xa9\xe9.grp", "$'\xc3\xa9\\351.grp'"},
                      QuotedCase {"CutOffCharacter", "\xe5\xbd.map", "$'\\345\\275.map'"},
                      QuotedCase {"ShellSigns", "$(id)\xe9`x`", "$'$(id)\\351`x`'"}),
    [](const ::testing::TestParamInfo<QuotedCase>& info) { return std::string(info.param.name); });

#endif

// The DOS game takes plain ASCII names only; the refusal names the map as it
// is shown, never by its raw bytes.
TEST(NotUtf8Map, TheDosRulesRefuseItWithAReadableMessage)
{
    LaunchOptions options;
    options.useMap = true;
    options.map = "\xe9t\xe9.map";
    const std::string folder = "/games/Shadow Warrior";
    const LaunchBuild build = buildLaunchCommand(NativePath(folder + "/"), "SW.EXE", options);
    ASSERT_TRUE(build.ok()) << build.error;
    const std::string problem = dosCommandProblem(build.command, "SW.EXE", folder);
    EXPECT_EQ(problem,
              "The map \xef\xbf\xbdt\xef\xbf\xbd.map cannot be given to the DOS program SW.EXE: its name is not a "
              "DOS file name (at most 8 letters or digits, a dot and at most 3 more, no blanks). Copy or rename the "
              "map to a name such as T.MAP and choose it again.");
    EXPECT_TRUE(isValidUtf8(problem));
}
