// kestrune --help and --version print and end the program, without needing a
// display; any other argument is refused, in the words of Qt's parser. The real program is run.

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    QStringList arguments;
    int status;
    const char* output; // the start of standard output
    const char* error;  // the start of standard error
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.arguments.join(' ').toStdString(); }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

} // namespace

TEST_P(CommandLine, PrintsAndEnds)
{
    const CommandLineCase& c = GetParam();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name)); // nowhere to show a window
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRUNE_PROGRAM), c.arguments);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status);
    const std::string out = program.readAllStandardOutput().toStdString();
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(out.rfind(c.output, 0), 0u) << out;
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    EXPECT_EQ(out.empty(), !*c.output) << out;
    EXPECT_EQ(err.empty(), !*c.error) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Kestrune, CommandLine,
    ::testing::Values(
        CommandLineCase{{"--help"}, 0, "Usage: kestrune [--play | --help | --version]\n\nKestrune starts the game", ""},
        // --help names --play, which starts the game without Kestrune's windows.
        CommandLineCase{{"--help", "--play"}, 0, "Usage: kestrune [--play | --help | --version]\n", ""},
        CommandLineCase{{"-h"}, 0, "Usage: kestrune [--play | --help | --version]\n", ""},
        CommandLineCase{{"--version"}, 0, "kestrune 1.3\n", ""},
        CommandLineCase{{"--version", "--help"}, 0, "kestrune 1.3\n", ""},
        CommandLineCase{{"--fullscreen"}, 2, "", "kestrune: Unknown option 'fullscreen'.\nUsage: kestrune"},
        CommandLineCase{{"/games/sw"}, 2, "", "kestrune: unexpected argument \"/games/sw\"\n"},
        CommandLineCase{{"--help", "x"}, 2, "", "kestrune: unexpected argument \"x\"\n"},
        // Qt's own choice of platform goes to Qt; without its value it is refused.
        CommandLineCase{{"-platform", "offscreen", "--version"}, 0, "kestrune 1.3\n", ""},
        CommandLineCase{{"--platform=offscreen", "-h"}, 0, "Usage: kestrune [--play | --help | --version]\n", ""},
        CommandLineCase{{"--version", "-platform"}, 2, "", "kestrune: Missing value after '-platform'.\n"},
        CommandLineCase{{""}, 2, "", "kestrune: unexpected argument \"\"\n"}));
