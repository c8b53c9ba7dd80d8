// Without a graphical session Kestrune says so and ends, instead of Qt's abort.

#include "platform/toolkit.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One session for missingDisplay(): three environment variables, the extra command line words and
// the expected verdict. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct DisplayCase {
    const char* name;
    std::optional<std::string> display, waylandDisplay, platform; // nullopt: not set
    std::vector<std::string> arguments; // after the program name
    bool missing; // a message expected
};

// GoogleTest finds this through the argument's namespace and prints the name in a failure, not the
// raw bytes of the struct.
void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

// An empty DISPLAY counts as none. A platform that needs no display passes without one, and
// -platform beats QT_QPA_PLATFORM: offscreen in the environment with xcb on the command line still
// gives the message.
const std::vector<DisplayCase> displayCases = {
    {"NoSession", {}, {}, {}, {}, true},
    {"EmptyDisplay", "", "", {}, {}, true},
    {"X11", ":5", {}, {}, {}, false},
    {"Wayland", {}, "wayland-0", {}, {}, false},
    {"XcbChosenWithoutX11", {}, {}, "xcb", {}, true},
    {"WaylandChosenWithoutIt", {}, {}, "wayland;xcb", {}, true},
    {"OffscreenNeedsNone", {}, {}, "offscreen", {}, false},
    {"OffscreenOnTheCommandLine", {}, {}, {}, {"-platform", "offscreen"}, false},
    {"CommandLineWinsOverTheEnvironment", {}, {}, "offscreen", {"-platform", "xcb"}, true},
};

// nullopt removes the variable while "" leaves it set but empty, which is what separates NoSession
// from EmptyDisplay.
void setOrUnset(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

class MissingDisplayTest : public ::testing::TestWithParam<DisplayCase> { };

} // namespace

TEST_P(MissingDisplayTest, IsToldFromTheEnvironmentAndTheCommandLine)
{
    const DisplayCase& c = GetParam();
    setOrUnset("DISPLAY", c.display);
    setOrUnset("WAYLAND_DISPLAY", c.waylandDisplay);
    setOrUnset("QT_QPA_PLATFORM", c.platform);
    std::vector<std::string> words = {"kestrune"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // The words must be complete before this loop: a later insertion could move the strings and
    // leave argv with dangling pointers.
    for (std::string& word : words)
        argv.push_back(word.data());
    // As in main(), argv ends with a null pointer that argc leaves out: with -platform offscreen
    // argc is 3 and argv holds 4 entries.
    argv.push_back(nullptr);

    const QString message = kestrune::platform::missingDisplay(static_cast<int>(words.size()), argv.data());
    if (c.missing) {
        EXPECT_TRUE(message.contains(QLatin1String("graphical session"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("DISPLAY"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("WAYLAND_DISPLAY"))) << message.toStdString();
    } else {
        EXPECT_EQ(message.toStdString(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, MissingDisplayTest, ::testing::ValuesIn(displayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KestruneWithoutDisplay, SaysSoAndEnds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed from the child's copy, so the result depends neither on the desktop running the
    // tests nor on what earlier cases set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KESTRUNE_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(30000)) << program.errorString().toStdString();
    const std::string errors = program.readAllStandardError().toStdString();
    // An abort would end the program by a signal, which QProcess reports as CrashExit; the exit
    // code has a meaning just for a normal exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), 1) << errors;
    EXPECT_NE(errors.find("kestrune: Kestrune needs a graphical session"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("This application failed to start"), std::string::npos) << errors;
}
