// kestrune --play, the real program on a private X server with openbox: the
// stand-in game started with the stored folder and the options remembered for
// it, maximized, and Kestrune gone with status 0; a start
// refused is a message box (answered here by Return) and status 1.

#include "platform/game_watch.h"
#include "core/remembered_options.h"
#include "standin_run.h"
#include "tests/support/xserver.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// Last: Xlib's macros (Bool, None, ...) would spoil Qt's headers.
#include "tests/support/x_input.h"
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;

namespace {

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const std::string error = x_.start(true);
        // The manager has its own settings folder; this process keeps its own.
        qputenv("DISPLAY", display);
        qputenv("XDG_CONFIG_HOME", config);
        if (!error.empty())
            GTEST_SKIP() << "skipped: " << error;
        root_ = makeTempDir("kestrune-play");
        game_ = root_ / "Shadow Warrior";
        fs::create_directories(game_);
        fs::copy_file(KESTRUNE_STANDIN, game_ / "sw.exe");
        std::ofstream(game_ / "x.map") << "demo";
        std::ofstream(root_ / "Kestrune.cfg", std::ios::binary) << "\"" << game_.string() << "/\"\r\n";
    }

    void TearDown() override
    {
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }

    void rememberForTheGame(const LaunchOptions& options)
    {
        RememberedOptions remembered;
        remember(remembered, NativePath(game_.string() + "/"), options);
        ASSERT_EQ(storeRememberedOptions(root_ / "config" / "kestrune" / "options", remembered), "");
    }

    void startPlay(QProcess& program)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KESTRUNE_STANDIN_ENVIRONMENT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("DISPLAY", QString::fromStdString(x_.display()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
        environment.insert("KESTRUNE_STANDIN_RECORD", QString::fromStdString(record().string()));
        environment.insert("KESTRUNE_STANDIN_SECONDS", QString::number(gameSeconds_));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(root_.string()));
        program.start(QStringLiteral(KESTRUNE_PROGRAM), {QStringLiteral("--play")});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    fs::path record() const { return root_ / "record.txt"; }

    int gameSeconds_ = 5; // how long the stand-in game runs

    XServer x_;
    fs::path root_;
    fs::path game_;
};

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PlayTest, StartsTheGameWithTheRememberedOptionsMaximizedAndEnds)
{
    LaunchOptions o;
    o.level = "3";
    o.noDemos = true;
    o.useSkill = true;
    o.skill = "2";
    o.useMap = true;
    o.map = "x.map";
    rememberForTheGame(o);
    gameSeconds_ = 40;
    QProcess program;
    QElapsedTimer took;
    took.start();
    startPlay(program);
    // The game, while it runs, maximized and in front with the focus.
    const fs::path state = record().string() + ".state";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string now = readAll(state);
            return now.find("maximized=1") != std::string::npos && now.find("active=1") != std::string::npos;
        },
        10000))
        << readAll(state);
    // Kestrune ends once the game is started and in front, and a failure
    // would no longer be one at once: with the game still running.
    ASSERT_TRUE(program.waitForFinished(30000)) << program.readAllStandardError().toStdString();
    EXPECT_GE(took.elapsed(), kestrune::platform::GameWatch::kEarlyMs);
    EXPECT_LT(took.elapsed(), 30000) << "it waited for the game to end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(readAll(record()), game_.string() + "\n-level3\n-nodemo\n-s2\n-map\nx.map\n");
}

struct RefusalCase {
    const char* name;
    std::string level;
    bool program; // sw.exe in the game folder
    const char* message; // the start of the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PlayRefusal : public PlayTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PlayRefusal, IsAMessageAndStatusOne)
{
    const RefusalCase& c = GetParam();
    if (!c.program)
        fs::remove(game_ / "sw.exe");
    LaunchOptions o;
    o.level = c.level;
    rememberForTheGame(o);
    QProcess program;
    startPlay(program);
    // The message is written as its box opens; Return answers the box.
    QByteArray error;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        program.setReadChannel(QProcess::StandardError);
        error += program.readAllStandardError();
        return error.contains("kestrune: ") || program.state() == QProcess::NotRunning;
    }, 20000));
    Display* display = XOpenDisplay(x_.display().c_str());
    ASSERT_NE(display, nullptr);
    for (int i = 0; i < 50 && !program.waitForFinished(200); ++i)
        pressKey(display, XK_Return);
    XCloseDisplay(display);
    ASSERT_EQ(program.state(), QProcess::NotRunning) << "the message box was never answered";
    error += program.readAllStandardError();
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_NE(error.indexOf(QByteArray("kestrune: ") + c.message), -1) << error.toStdString();
    EXPECT_FALSE(fs::exists(record())) << "a game was started";
}

INSTANTIATE_TEST_SUITE_P(
    Play, PlayRefusal,
    ::testing::Values(RefusalCase{"NoProgram", "1", false, "There is no game program in "},
                      RefusalCase{"ALevelNoGameHas", "99", true, ""}));

} // namespace
