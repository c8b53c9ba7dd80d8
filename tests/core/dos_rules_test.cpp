// What a DOS program can be given: 8.3 names, its command line, DOSBox's
// batch lines; the refusals name the file and what to do.

#include "core/dos_rules.h"
#include "tests/support/launch_options.h"

#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::testing::withMap;
using kestrune::testing::withSkill;

namespace {

// Builds real launch commands and asks the DOS rules whether DOSBox could run them. Both
// parameterized suites go through problemWith, one expecting a refusal text and the other an empty
// string, and they meet at the limits: a command line of 127 characters is refused, one of 126
// passes. The plain tests cover the program's own name, the folder to be mounted and the small
// helpers for names and batch lines. The folder here holds a blank, which the accepted cases show
// to be no obstacle.
const std::string kFolder = "/games/Shadow Warrior";

std::string problemWith(const LaunchOptions& options, const std::string& name = "SW.EXE")
{
    // The folder goes into the command with a closing slash but to the rules without one. A failed
    // build is only recorded by EXPECT_TRUE, so the rules are still asked.
    const LaunchBuild build = buildLaunchCommand(NativePath(kFolder + "/"), name, options);
    EXPECT_TRUE(build.ok()) << build.error;
    return dosCommandProblem(build.command, name, kFolder);
}

struct DosRefusal {
    const char* name;
    LaunchOptions options;
    // Looked up with find, so an empty text here would match whatever came back and the case would
    // test nothing.
    std::string message; // the whole message, or a part of it
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be listed as
// a dump of the object's bytes.
void PrintTo(const DosRefusal& c, std::ostream* out) { *out << c.name; }

std::vector<DosRefusal> dosRefusals()
{
    // The suggested names show how a bad name is mended: signs that don't fit are dropped (a&b
    // gives AB), the rest is cut to 8 and 3 (verylongname gives VERYLONG, mapx gives MAP), and a
    // device name gets a 1 (NUL1). In the accented name only the t is left. For the length limit,
    // 116 digits make 127 characters, so 11 come from the rest of the line.
    return {
        {"MapWithBlank", withMap("my map.map"),
         "The map my map.map cannot be given to the DOS program SW.EXE: its name is not a DOS file name (at most "
         "8 letters or digits, a dot and at most 3 more, no blanks). Copy or rename the map to a name such as "
         "MYMAP.MAP and choose it again."},
        {"MapNameTooLong", withMap("verylongname.map"), "a name such as VERYLONG.MAP and"},
        {"MapExtensionTooLong", withMap("e1l1.mapx"), "a name such as E1L1.MAP and"},
        {"MapWithTwoDots", withMap("e1.l1.map"), "is not a DOS file name"},
        {"MapThatIsADevice", withMap("nul.map"), "a name such as NUL1.MAP and"},
        {"MapWithAmpersand", withMap("a&b.map"), "a name such as AB.MAP and"},
        {"MapWithNonAscii", withMap("\xc3\xa9t\xc3\xa9.map"), "a name such as T.MAP and"},
        {"CommandTailOf127", withSkill(std::string(116, '9')),
         "The command line for the DOS program SW.EXE would be 127 characters long, and DOS takes at most 126. "
         "Shorten the start level or skill level text."},
        {"Redirection", withSkill("1>x"),
         "The option \"-s1>x\" cannot be given to the DOS program SW.EXE: the sign > has a meaning of its own "
         "on a DOS command line. Change the start level or skill level text."},
        {"InputRedirection", withSkill("1<x"), "the sign < has a meaning"},
        {"Pipe", withSkill("1|x"), "the sign | has a meaning"},
        {"SecondCommand", withSkill("1&x"), "the sign & has a meaning"},
        {"Quote", withSkill("1\"x"), "the sign \" has a meaning"},
        {"Blank", withSkill("1 -monst"), "DOS would split it at the blank into separate options"},
        {"NonAscii", withSkill("\xc3\xa9"), "a DOS command line carries only plain ASCII"},
        {"LineBreak", withSkill("1\r\nexit"), "a DOS command line carries only plain ASCII"},
    };
}

class DosRefusalTest : public ::testing::TestWithParam<DosRefusal> {};

} // namespace

TEST_P(DosRefusalTest, IsAClearMessage)
{
    const std::string problem = problemWith(GetParam().options);
    EXPECT_NE(problem.find(GetParam().message), std::string::npos) << problem;
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Dos, DosRefusalTest, ::testing::ValuesIn(dosRefusals()),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct DosAcceptance {
    const char* name;
    LaunchOptions options;
    // Cases that leave this out run as SW.EXE; LowerCaseProgramName alone sets it.
    const char* program = "SW.EXE";
};

void PrintTo(const DosAcceptance& c, std::ostream* out) { *out << c.name; }

class DosAcceptanceTest : public ::testing::TestWithParam<DosAcceptance> {};

} // namespace

TEST_P(DosAcceptanceTest, NothingStandsInTheWay)
{
    EXPECT_EQ(problemWith(GetParam().options, GetParam().program), "");
}

// 115 digits and the 11 other characters make exactly 126. The percent sign passes here, and
// NamesAndLines shows batchLine doubling it.
INSTANTIATE_TEST_SUITE_P(Dos, DosAcceptanceTest,
                         ::testing::Values(DosAcceptance {"CommandTailOf126", withSkill(std::string(115, '9'))},
                                           DosAcceptance {"PercentSign", withSkill("50%")},
                                           DosAcceptance {"MapInCapitals", withMap("E1L1.MAP")},
                                           DosAcceptance {"MapOfOneLetter", withMap("a")},
                                           DosAcceptance {"MapOfEightAndThree", withMap("12345678.123")},
                                           DosAcceptance {"MapWithUnderscoreAndDash", withMap("my_map-1.map")},
                                           DosAcceptance {"MapWithDosSigns", withMap("$x~(1).m")},
                                           DosAcceptance {"LowerCaseProgramName", {}, "sw.exe"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DosRulesTest, ProgramWhoseOwnNameIsNoDosName)
{
    // SHADOWWA is the name without its blank, in capitals, cut after the eighth letter.
    EXPECT_EQ(problemWith({}, "Shadow Warrior.exe"),
              "Shadow Warrior.exe cannot be started in DOSBox: its name is not a DOS file name (at most 8 letters "
              "or digits, a dot and at most 3 more). Rename it to SHADOWWA.EXE.");
}

TEST(DosRulesTest, GameFolderThatDosBoxCannotMount)
{
    const LaunchBuild build = buildLaunchCommand(NativePath("/games/say \"hi\"/"), "SW.EXE", {});
    EXPECT_EQ(dosCommandProblem(build.command, "SW.EXE", "/games/say \"hi\""),
              "The game folder /games/say \"hi\" cannot be given to DOSBox as drive C: its path holds a double "
              "quote. Move the game to another folder.");
    // The command is still the one built for the folder with quotes, yet the tab is what must be
    // named: the folder judged is the one passed as the third argument.
    EXPECT_NE(dosCommandProblem(build.command, "SW.EXE", "/games/a\tb").find("a control character"),
              std::string::npos);
}

TEST(DosRulesTest, NamesAndLines)
{
    struct Name {
        const char* name;
        bool dos;
    };
    // Device names are refused in either case and even with an extension, as Com1.map shows. A dot
    // needs something on both sides of it.
    for (const Name& c : std::initializer_list<Name>{{"SW.EXE", true}, {"sw", true}, {"12345678.123", true},
                                                    {"123456789", false}, {"a.", false}, {".map", false},
                                                    {"a.b.c", false}, {"con", false}, {"Com1.map", false},
                                                    {"CLOCK$", false}, {"a b", false}, {"", false}})
        EXPECT_EQ(isDosName(c.name), c.dos) << c.name;
    // Nothing usable is left of three dots, so the second argument is the answer.
    EXPECT_EQ(dosNameLike("...", "SW"), "SW");
    EXPECT_EQ(dosNameLike("prn", "SW"), "PRN1");
    // Each percent sign is doubled by itself, so one becomes two and two become four; a batch file
    // reads %% as a single sign.
    EXPECT_EQ(batchLine("mount c \"/a%b%%\""), "mount c \"/a%%b%%%%\"");
    EXPECT_EQ(dosOptionProblem(""), "DOS cannot pass an empty option");
}
