// "here" with Raze: the stand-in game as raze on the PATH and as the Flatpak
// (a flatpak of the test's own that answers "info" and starts the stand-in),
// the game's data checked by size and CRC32 first, the options Raze cannot
// take said in the tooltip, its own log in the message when it fails, and a
// fatal error written there told while it still runs. Real
// files (sparse ones of the data's sizes), real child processes, the real
// window.

#include "ports_fixture.h"

#include "core/command_text.h"
#include "forced_crc.h"
#include "windows/main/tab_control.h"
#include "quiet_environment.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include <csignal>

#include <signal.h>

using namespace kestrune::windows;
using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFullSize = 47536148;
constexpr std::uint32_t kFullCrc = 0x7545319F;

class RazeTest : public PortsTest {
protected:
    void SetUp() override
    {
        PortsTest::SetUp();
        writeFileWithCrc(game_ / "SW.GRP", kFullSize, kFullCrc);
        flatpakRecord_ = root_ / "flatpak.txt";
    }

    // A flatpak of the test's own in the PATH folder: it writes its arguments
    // to flatpakRecord_, one a line, then answers "info <id>" with status 0
    // for the IDs given, and starts the stand-in for "run".
    void installFlatpak(const std::string& installed)
    {
        const fs::path flatpak = bin_ / "flatpak";
        std::ofstream(flatpak) << "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" >> '" << flatpakRecord_.string() << "'\n"
                                  "if [ \"$1\" = info ]; then [ \"$2\" = '" << installed << "' ]; exit $?; fi\n"
                                  "exec '" << KESTRUNE_STANDIN << "' \"$@\"\n";
        fs::permissions(flatpak, fs::perms::owner_all);
    }

    std::string gameText() const { return game_.string(); }

    // Whether the flatpak was asked "info org.zdoom.Raze", as often as the
    // look-ups went, and nothing else.
    static bool askedOnlyInfo(std::string asked)
    {
        const std::string info = "info\norg.zdoom.Raze\n";
        if (asked.empty())
            return false;
        while (asked.starts_with(info))
            asked.erase(0, info.size());
        return asked.empty();
    }

    fs::path flatpakRecord_;
};

} // namespace

TEST_F(RazeTest, ItStartsThePickedGameOnTheLevelWithoutItsPicker)
{
    installPort(bin_, "raze");
    useGame(game_);
    type("Level", "3");
    forget();
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.program, (bin_ / "raze").string());
    EXPECT_EQ(start.record.workingFolder, gameText());
    EXPECT_EQ(start.record.arguments,
              (std::vector<std::string> {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "+wait 10;levelstart 3"}));
    EXPECT_EQ(shownCommand(), QString::fromStdString((bin_ / "raze").string())
                                  + " -nosetup -gamegrp 'Shadow Warrior/SW.GRP' '+wait 10;levelstart 3'");
    EXPECT_TRUE(gamesEnded());

    // The options it cannot take are said in the tooltip, not dropped silently.
    QTest::mouseClick(child<QCheckBox>("monst"), Qt::LeftButton, {}, QPoint(5, 8));
    QTest::mouseClick(child<QCheckBox>("UseSkillLevel"), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(shownCommand().endsWith("'+wait 10;levelstart 3'\n\nRaze cannot take the skill level and \"No "
                                        "Monsters\" at its start: it starts without them."))
        << shownCommand().toStdString();
}

namespace {

struct RazeData {
    const char* name;
    std::uint64_t size; // 0: a small GRP of the full game's lumps
    std::uint32_t crc;
    const char* level;
    const char* message; // empty: it starts
};

void PrintTo(const RazeData& c, std::ostream* out) { *out << c.name; }

class RazeDataTest : public RazeTest, public ::testing::WithParamInterface<RazeData> {};

} // namespace

// The versions of the data that Raze is known not to play are refused, and
// the shareware's levels; what Kestrune does not know starts.
TEST_P(RazeDataTest, TheDataIsCheckedBySizeAndCrcFirst)
{
    const RazeData& c = GetParam();
    installPort(bin_, "raze");
    if (c.size)
        writeFileWithCrc(game_ / "SW.GRP", c.size, c.crc);
    else
        writeGrp(game_ / "SW.GRP", kFullGameLumps);
    useGame(game_);
    type("Level", c.level);
    forget();
    clickHere();
    const QStringList problems = startProblems();
    if (!*c.message) {
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        Start start;
        EXPECT_TRUE(waitForStart(start));
        EXPECT_TRUE(gamesEnded());
        return;
    }
    ASSERT_EQ(problems.size(), 1);
    const QString& text = problems[0];
    EXPECT_TRUE(text.startsWith("Raze (" + QString::fromStdString((bin_ / "raze").string()) + ")"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(c.message)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString((game_ / "SW.GRP").string()))) << text.toStdString();
    if (c.level != std::string("5")) {
        EXPECT_TRUE(text.contains("the full game 1.2 (47,536,148 bytes, CRC32 0x7545319F), the full game for "
                                  "Europe (47,536,148 bytes, CRC32 0xD4A1E153)"))
            << text.toStdString();
    }
    EXPECT_TRUE(nothingStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Data, RazeDataTest,
    ::testing::Values(
        RazeData {"TheFullGame", kFullSize, kFullCrc, "28", ""},
        RazeData {"Shareware12", 26056769, 0x08A7FA1F, "4", ""},
        RazeData {"Shareware11", 25833456, 0xF21A6B35, "1", ""},
        RazeData {"Shareware10", 25702245, 0xDAA6BECE, "", ""},
        RazeData {"SharewareLevel5", 26056769, 0x08A7FA1F, "5", "which has levels 1-4 only"},
        RazeData {"TheFullGameForEurope", kFullSize, 0xD4A1E153, "1", ""},
        RazeData {"TheMacDemo", 26056769, 0x4227F535, "1", ""},
        RazeData {"TheFullGameForTheMac", kFullSize, 0xD54A99C9, "1", "it is the full game for the Mac"},
        // What Kestrune does not know may still play: Raze is the judge.
        RazeData {"OneBitOff", kFullSize, kFullCrc ^ 1, "1", ""},
        RazeData {"ASizeNoVersionHas", 0, 0, "1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RazeTest, TheFlatpakIsListedStoredAndStartedWithTheGameFolderLetIn)
{
    installFlatpak("org.zdoom.Raze");
    form();
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(form().setupPage()->folderList(), QString::fromStdString(gameText())));
    ASSERT_TRUE(listsSettle(form()));
    auto* files = child<QAbstractItemView>("File1");
    EXPECT_EQ(itemTexts(files), QStringList {"org.zdoom.Raze (Flatpak)"});
    EXPECT_TRUE(askedOnlyInfo(fileText(flatpakRecord_)));

    doubleClickItem(files, "org.zdoom.Raze (Flatpak)");
    clickSave();
    ASSERT_TRUE(closeProblems().isEmpty());
    EXPECT_EQ(fileText(root_ / "Kestrune.cfg"), "\"" + gameText() + "/\"\r\n\"flatpak:org.zdoom.Raze\"\r\n");

    // After a restart "here" starts it.
    form_.reset();
    fs::remove(flatpakRecord_);
    forget();
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.record.workingFolder, gameText());
    const std::vector<std::string> run {"run", "--filesystem=" + gameText() + ":ro", "org.zdoom.Raze",
                                        "-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "+wait 10;levelstart 1"};
    EXPECT_EQ(start.record.arguments, run);
    std::string recorded;
    for (const std::string& argument : run)
        recorded += argument + "\n";
    const std::string asked = fileText(flatpakRecord_);
    ASSERT_TRUE(asked.ends_with(recorded)) << asked;
    EXPECT_TRUE(askedOnlyInfo(asked.substr(0, asked.size() - recorded.size())))
        << "asked whether Raze is installed, then run: " << asked;
    EXPECT_TRUE(gamesEnded());

    // Without Raze installed the Flatpak is not offered, and the stored choice gives way.
    form_.reset();
    installFlatpak("org.example.Other");
    installPort(bin_, "voidsw");
    EXPECT_TRUE(shownCommand().startsWith(QString::fromStdString((bin_ / "voidsw").string()) + " -nosetup"))
        << shownCommand().toStdString();
}

// Raze tells its fatal errors only in its own log: the message shows its last
// lines, when it wrote the log during this start.
TEST_F(RazeTest, AnEarlyFailureShowsTheLastLinesOfItsOwnLog)
{
    installPort(bin_, "raze");
    const fs::path razeLog = home_ / ".config" / "raze" / "raze.log";
    fs::create_directories(razeLog.parent_path());
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_END", "fail");
    useGame(game_);
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "written now" : "an old log");
        if (written) {
            kestrune::testing::setEnvironment("KESTRUNE_STANDIN_LOG", razeLog.c_str());
        } else {
            kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_LOG");
            std::ofstream(razeLog) << "an old start's error\n";
            fs::last_write_time(razeLog, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        clickHere();
        ASSERT_TRUE(ended.wait(20000));
        const QString failure = ended.takeFirst().at(1).toString();
        EXPECT_TRUE(failure.startsWith(QString::fromStdString((bin_ / "raze").string()) + " exited with status 1"))
            << failure.toStdString();
        const QString tail = "The last lines of its own log, " + QString::fromStdString(razeLog.string())
            + ":\n\nstandin: Could not find the game data\nstandin: giving up";
        EXPECT_EQ(failure.contains(tail), written) << failure.toStdString();
        EXPECT_FALSE(failure.contains("an old start's error")) << failure.toStdString();
        closeProblems();
    }
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_END");
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_LOG");
}

namespace {

struct LogLine {
    const char* name;
    const char* line;
    bool fatal;
};

void PrintTo(const LogLine& c, std::ostream* out) { *out << c.name; }

class FatalLogLine : public ::testing::TestWithParam<LogLine> { };

} // namespace

// The lines of its own log by which Raze tells a fatal error, and lines like
// them that tell none.
TEST_P(FatalLogLine, IsToldByItsWords)
{
    EXPECT_EQ(kestrune::platform::isFatalLogLine(GetParam().line), GetParam().fatal) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FatalLogLine,
    ::testing::Values(LogLine {"FatalErrorFirst", "Fatal error: No valid game data found", true},
                      LogLine {"FatalErrorInCapitals", "**** FATAL ERROR ****", true},
                      LogLine {"FatalErrorAfterAName", "raze: fatal error: cannot open SW.GRP", true},
                      LogLine {"TheEnginesCall", "I_FatalError: Unable to load the level", true},
                      LogLine {"TheEnginesException", "Unhandled CFatalError", true},
                      LogLine {"TheErrorBlock", "Execution could not continue.", true},
                      LogLine {"NonFatal", "Script warning: a non-fatal error in line 3", false},
                      LogLine {"Counted", "0 fatal errors, 2 warnings", false},
                      LogLine {"InAWord", "prefatal error", false},
                      LogLine {"AScriptError", "Script error, \"zscript.txt\" line 5:", false},
                      LogLine {"AnOrdinaryLine", "Raze 1.10.2 - Shadow Warrior", false}, LogLine {"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct RazeLog {
    const char* name;
    const char* written; // the log's lines; "..." is a second's pause
    const char* shown; // the lines the message shows; empty: no message
};

void PrintTo(const RazeLog& c, std::ostream* out) { *out << c.name; }

class RazeLogTest : public RazeTest, public ::testing::WithParamInterface<RazeLog> { };

// Ends the game of pid, when it is still running, as this scope ends.
struct Ender {
    qint64 pid = 0;
    ~Ender()
    {
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
};

} // namespace

// Raze writes a fatal error to its own log and waits in a box of its own
// while it runs: the message comes at once, while it is still running, and
// not again when it ends. Ordinary lines give none.
TEST_P(RazeLogTest, AFatalErrorInItsOwnLogIsToldWhileItRuns)
{
    const RazeLog& c = GetParam();
    installPort(bin_, "raze");
    const fs::path razeLog = home_ / ".config" / "raze" / "raze.log";
    fs::create_directories(razeLog.parent_path());
    std::ofstream(razeLog) << "Fatal error: an old start's\n";
    fs::last_write_time(razeLog, fs::file_time_type::clock::now() - std::chrono::hours(1));
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_SECONDS"); // it runs until it is ended
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_LOG", razeLog.c_str());
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_LOG_LINES", c.written);
    useGame(game_);
    auto* launcher = form().launcher();
    QSignalSpy started(launcher, &kestrune::platform::Launcher::started);
    QSignalSpy failed(launcher, &kestrune::platform::Launcher::gameFailed);
    clickHere();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 20000));
    Ender ender {started.first().at(0).toLongLong()};
    const auto running = [&] { return ::kill(static_cast<pid_t>(ender.pid), 0) == 0; };

    if (*c.shown) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000));
        EXPECT_TRUE(running());
        EXPECT_EQ(launcher->gameWatch()->running(), 1);
        const QString message = failed.first().at(0).toString();
        EXPECT_TRUE(message.startsWith(QString::fromStdString((bin_ / "raze").string()) + " stopped on a fatal error "))
            << message.toStdString();
        EXPECT_TRUE(message.contains("The last lines of its own log, " + QString::fromStdString(razeLog.string())
                                     + ":\n\n" + c.shown))
            << message.toStdString();
        EXPECT_FALSE(message.contains("an old start's")) << message.toStdString();
        EXPECT_EQ(closeProblems(), QStringList {message});
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->gameWatch()->watchingLogs() == 0; }, 30000));
        QApplication::processEvents();
        EXPECT_TRUE(running());
        EXPECT_TRUE(failed.isEmpty()) << failed.first().at(0).toString().toStdString();
    }

    // Ended now, it is told no more.
    ::kill(static_cast<pid_t>(ender.pid), SIGKILL);
    ASSERT_TRUE(gamesEnded());
    QApplication::processEvents();
    EXPECT_EQ(failed.count(), *c.shown ? 1 : 0);
    EXPECT_TRUE(closeProblems().isEmpty());
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_LOG");
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_LOG_LINES");
}

INSTANTIATE_TEST_SUITE_P(
    Logs, RazeLogTest,
    ::testing::Values(RazeLog {"AFatalErrorAtOnce",
                               "standin: loading Shadow Warrior/SW.GRP\n"
                               "Fatal error: standin: no level 1 in Shadow Warrior/SW.GRP",
                               "standin: loading Shadow Warrior/SW.GRP\n"
                               "Fatal error: standin: no level 1 in Shadow Warrior/SW.GRP"},
                      RazeLog {"TheErrorBlockASecondLater",
                               "standin: loading Shadow Warrior/SW.GRP\n...\nExecution could not continue.\n\n"
                               "standin: Could not find the game data",
                               "standin: loading Shadow Warrior/SW.GRP\nExecution could not continue.\n"
                               "standin: Could not find the game data"},
                      RazeLog {"OrdinaryLinesOnly",
                               "standin: loading Shadow Warrior/SW.GRP\n...\nstandin: a non-fatal error in a script",
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });
