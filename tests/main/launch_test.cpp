// "here" starts the real stand-in game with the options of the Options page.

#include "main_window_fixture.h"

#include "grp_file.h"
#include "temp_folder.h"

#include "app/program.h"
#include "platform/activation_watch.h"
#include "platform/game_watch.h"
#include "platform/helper_process.h"
#include "platform/launcher.h"
#include "windows/main/options_page.h"
#include "windows/main/run_page.h"
#include "windows/main/folder_list.h"
#include "windows/main/setup_page.h"
#include "windows/main/tab_control.h"
#include "quiet_environment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>
#include <sstream>

#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrune::windows;

using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

// What the kernel says of a process (/proc/<pid>/status), and one field of it.
std::string kernelStatus(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string statusField(const std::string& status, const std::string& name)
{
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":", 0) == 0) {
            const auto value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    return {};
}

// The children of this process that have ended and wait to be reaped: the
// zombies, as /proc/<pid>/stat tells them, each with its name.
std::vector<std::string> zombieChildren()
{
    std::vector<std::string> zombies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        const auto close = line.rfind(')');
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == getpid())
            zombies.push_back(line.substr(0, close + 1));
    }
    return zombies;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

class LaunchTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        record_ = root_ / "record.txt";
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_RECORD", record_.c_str());
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_SECONDS", "1");
        kestrune::testing::setEnvironment("XDG_STATE_HOME", (root_ / "state").c_str());
        // The stand-in inherits the offscreen platform of the test.
    }
    void TearDown() override
    {
        kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_RECORD");
        kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_END");
        kestrune::testing::unsetEnvironment("XDG_STATE_HOME");
        MainWindowTest::TearDown();
    }
    fs::path log() const { return root_ / "state" / "kestrune" / "game.log"; }
    // Waits for the end of the game started last; its pid and the message, if any.
    std::pair<qint64, QString> gameEnd(QSignalSpy& ended, int ms = 30000)
    {
        if (ended.isEmpty() && !ended.wait(ms))
            return {0, QStringLiteral("(the game did not end)")};
        const QList<QVariant> args = ended.takeFirst();
        QApplication::processEvents();
        return {args.at(0).toLongLong(), args.at(1).toString()};
    }
    // How many games were started since the spy began: each start is handed
    // to the game watch at once, which keeps it until it has ended.
    int startedGames(const QSignalSpy& ended) const
    {
        return form_->launcher()->gameWatch()->running() + static_cast<int>(ended.count());
    }
    void clickHere() { QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton, {}, QPoint(3, 3)); }
    void tick(const char* name) { QTest::mouseClick(child<QCheckBox>(name), Qt::LeftButton, {}, QPoint(5, 8)); }
    void type(const char* name, const QString& text)
    {
        child<QLineEdit>(name)->selectAll();
        QTest::keyClick(child<QLineEdit>(name), Qt::Key_Delete);
        QTest::keyClicks(child<QLineEdit>(name), text);
    }

    fs::path record_;
};

} // namespace

TEST_F(LaunchTest, HereStartsTheGameWithTheOptionsSet)
{
    form();
    // Ticked in another order than the switches come.
    tick("nometers");
    tick("monst");
    tick("UseSkillLevel");
    tick("nopred");
    type("Level", "3");
    type("Skills", "2; touch pwned");
    tick("usemap");
    doubleClickItem(child<QAbstractItemView>("Mapper"), "c.Map");

    const QString expected = "'" + gameFolder() + "sw.exe' -level3 -nopredict -monst -nometers '-s2; touch pwned' -map c.Map";
    EXPECT_EQ(shownCommand(), expected) << "the tooltip of \"here\"";

    QSignalSpy watched(form().launcher()->activationWatch(), &kestrune::platform::ActivationWatch::finished);
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());

    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.workingFolder, game_.string()) << "the game starts in its own folder";
    EXPECT_EQ(rec.arguments, (std::vector<std::string>{"-level3", "-nopredict", "-monst",
                                                       "-nometers", "-s2; touch pwned", "-map", "c.Map"}));
    EXPECT_FALSE(fs::exists(game_ / "pwned"));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    // The watch ends once the game has gone, without waiting for anything.
    EXPECT_TRUE(watched.wait(15000));
}

// The children of this process waiting to become the game (a start made
// ready before the click): their pids.
std::vector<pid_t> waitingGames()
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        try { // a process that ends meanwhile gives a read error
            const std::string parent = statusField(kernelStatus(pid), "PPid");
            if (parent.empty() || std::stol(parent) != getpid())
                continue;
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (fs::path(line.substr(0, line.find('\0'))).filename() == "kestrune-starter")
                found.push_back(pid);
        } catch (const std::exception&) {
        }
    }
    return found;
}

// The start is made ready before the click, for the options as they are:
// the click makes that very process the game, one made for other options
// ends, and none is left once the window is gone.
TEST_F(LaunchTest, TheStartIsMadeReadyBeforeTheClickAndEndsWhenNotWanted)
{
    // Before the start is made ready: it takes the environment then.
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_END", "ok");
    const fs::path program = root_ / "program.txt";
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_PROGRAM", program.c_str());
    Form1& f = form();
    auto options = [&] { return f.optionsPage()->launchOptions(); };
    // Ready, and nothing else on its way: one starter waits (one made again
    // meanwhile, as the window became active, may take a moment to go).
    auto settled = [&] {
        return QTest::qWaitFor(
            [&] {
                return f.launcher()->readyFor(f.game(), options()) && !f.launcher()->preparingAhead()
                    && waitingGames().size() == 1;
            },
            10000);
    };
    ASSERT_TRUE(settled());
    const std::vector<pid_t> first = waitingGames();

    tick("monst");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingGames() != first; }, 5000))
        << "the start made for the old options is still waiting";
    const pid_t waiting = waitingGames().front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists("/proc/" + std::to_string(first.front())); }, 5000))
        << "not reaped";

    QSignalSpy started(f.launcher(), &kestrune::platform::Launcher::started);
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.takeFirst().at(0).toLongLong(), waiting) << "the process made ready became the game";
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.workingFolder, game_.string());
    EXPECT_EQ(rec.arguments, (std::vector<std::string> {"-level1", "-monst"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.launcher()->gameWatch()->running() == 0; }, 30000));
    EXPECT_TRUE(readBytes(log()).ends_with("standin: done\n")) << "the game's output is in its log, under its name";

    // Made again for the next click. Its program gone meanwhile, the click
    // looks again, as one with nothing ready does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.launcher()->readyFor(f.game(), options()); }, 10000));
    fs::rename(game_ / "sw.exe", game_ / "Sw.Exe");
    fs::remove(program);
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    ASSERT_TRUE(waitFor([&] { return fs::exists(program) && fs::file_size(program) > 0; }));
    EXPECT_EQ(readBytes(program), (game_ / "Sw.Exe").string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.launcher()->gameWatch()->running() == 0; }, 30000));

    // Gone with the window.
    ASSERT_TRUE(settled());
    const pid_t last = waitingGames().front();
    form_.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists("/proc/" + std::to_string(last)); }, 5000))
        << "a start made ready outlived its window";
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_END");
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_PROGRAM");
}

// "here" by keyboard: Tab reaches it, and Return, Enter or Space start the game.
TEST_F(LaunchTest, TheKeysOnHereStartTheGame)
{
    Form1& f = form();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[]
        = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys) {
        fs::remove(record_);
        child<QWidget>("SSTab1")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), child<QLabel>("Label3"));
        QSignalSpy ended(f.launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        Recorded rec;
        EXPECT_TRUE(waitFor([&] { return readRecord(record_, rec); })) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(rec.workingFolder, game_.string());
        EXPECT_TRUE(closeProblems().isEmpty());
        EXPECT_GT(gameEnd(ended).first, 0);
    }
}

TEST_F(LaunchTest, AGameFolderWithoutAGameProgramIsAMessage)
{
    fs::remove(game_ / "sw.exe");
    fs::create_directories(game_ / "voidsw"); // a folder, not a program
    form();
    const QString expected = "There is no game program in " + gameFolder()
        + ": Kestrune looks for voidsw, sw, raze, sw.exe or voidsw.exe. Choose the game's folder and its program on "
          "the Setup page.";
    EXPECT_EQ(shownCommand(), expected) << "the tooltip";
    clickHere();
    const QStringList problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], expected);
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(child<QLineEdit>("Level")->text(), "1") << "the options are kept";
}

TEST_F(LaunchTest, UseMapWithoutAChosenMapStartsNothing)
{
    form();
    tick("usemap");
    QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
    clickHere();
    const QStringList problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("No map chosen"));
    EXPECT_EQ(startedGames(ended), 0);
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(LaunchTest, TheProgramIsFoundWhateverItsCase)
{
    fs::rename(game_ / "sw.exe", game_ / "SW.EXE");
    form();
    EXPECT_EQ(shownCommand(), "'" + gameFolder() + "SW.EXE' -level1") << "quoted, for the blank in the folder";
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.arguments, std::vector<std::string>{"-level1"});
}

TEST_F(LaunchTest, APortBesideTheGameIsStartedAndTheChoiceIsStored)
{
    // sw.exe is no program at all: starting it would be a message.
    fs::remove(game_ / "sw.exe");
    std::ofstream(game_ / "sw.exe") << "not a program";
    fs::copy_file(KESTRUNE_STANDIN, game_ / "voidsw");
    writeGrp(game_ / "SW.GRP", kFullGameLumps);
    form();
    EXPECT_EQ(shownCommand(), "'" + gameFolder() + "voidsw' -nosetup -level1") << "the tooltip names the program";
    QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(gameEnd(ended).second, "");

    // The Setup page lists both; choosing sw.exe is stored, since the port
    // would start otherwise, and "here" then starts sw.exe.
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(form().setupPage()->folderList(), QString::fromStdString(game_.string())));
    auto* files = child<QAbstractItemView>("File1");
    EXPECT_EQ(itemTexts(files), (QStringList{"sw.exe", "voidsw"}));
    doubleClickItem(files, "sw.exe");
    clickSave();
    std::ifstream cfg(root_ / "Kestrune.cfg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\"" + gameFolder().toStdString() + "\"\r\n\"sw.exe\"\r\n");
    EXPECT_EQ(shownCommand(), "'" + gameFolder() + "sw.exe' -level1");
}

TEST_F(LaunchTest, TheStartLevelIsChecked)
{
    struct Case {
        const char* level;
        bool starts;
    };
    const Case cases[] = {{"", true},    {"1", true},  {"28", true},        {"0", false}, {"29", false},
                          {"-1", false}, {"2147483648", false}, {" 3", false}, {"3a", false}};
    form();
    for (const Case& c : cases) {
        type("Level", c.level);
        std::error_code ec;
        fs::remove(record_, ec);
        QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        const int before = form().launcher()->gameWatch()->running();
        clickHere();
        const QStringList problems = startProblems();
        if (c.starts) {
            EXPECT_TRUE(problems.isEmpty()) << c.level;
            Recorded rec;
            ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); })) << c.level;
            EXPECT_EQ(rec.arguments, std::vector<std::string>{std::string("-level") + c.level});
        } else {
            ASSERT_EQ(problems.size(), 1) << c.level;
            EXPECT_TRUE(problems[0].contains("from 1 to 28 (1-4 shareware, 1-28 full version)")) << c.level;
            EXPECT_TRUE(problems[0].contains(QString("\"%1\"").arg(c.level)));
            EXPECT_EQ(startedGames(ended), before) << c.level << ": nothing started";
            EXPECT_FALSE(fs::exists(record_)) << c.level << ": nothing started";
        }
    }
}

// The game's end, heard on the event loop: a game that fails at once is a
// message in its own words; one that ends well, or fails later, is none.
TEST_F(LaunchTest, AGameThatFailsAtOnceIsReportedInItsOwnWords)
{
    struct Case {
        const char* end;
        const char* seconds;
        const char* message; // empty: no message
        const char* logged;
    };
    const Case cases[] = {
        {"segv", "", "was ended by signal 11 (Segmentation fault)", "standin: loading the level\n"},
        {"fail", "", "exited with status 1",
         "standin: starting\nstandin: Could not find the game data\nstandin: giving up\n"},
        {"ok", "", "", "standin: done\n"},
        {"fail", "11", "", "standin: Could not find the game data\n"},
    };
    form();
    for (const Case& c : cases) {
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_END", c.end);
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_SECONDS", c.seconds);
        QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        clickHere();
        const auto [pid, failure] = gameEnd(ended, 40000);
        ASSERT_GT(pid, 0) << c.end << c.seconds << failure.toStdString();
        const QStringList problems = closeProblems();
        std::ifstream in(log(), std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(logged.find(c.logged), std::string::npos) << c.end << ": " << logged;
        if (*c.message) {
            ASSERT_EQ(problems.size(), 1) << c.end;
            const QString& text = problems[0];
            // When it ended is said in words: "at once", or "after 2 seconds" on a busy machine.
            const QRegularExpression said("^" + QRegularExpression::escape(gameFolder() + "sw.exe " + c.message)
                                          + " (at once|after \\d+ seconds?)\\.\n\n");
            EXPECT_TRUE(said.match(text).hasMatch()) << text.toStdString();
            EXPECT_TRUE(text.contains("Its last lines of output:\n\n" + QString::fromStdString(c.logged).trimmed()))
                << text.toStdString();
            EXPECT_TRUE(text.endsWith("The whole output is in " + QString::fromStdString(log().string()) + "."))
                << text.toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << c.end << c.seconds;
            EXPECT_TRUE(failure.isEmpty());
        }
        // Reaped: no zombie is left.
        EXPECT_EQ(waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1) << c.end;
        EXPECT_EQ(errno, ECHILD);
        EXPECT_EQ(form().launcher()->gameWatch()->running(), 0);
    }
}

// Each helper and game that ends is reaped once its end is known, whether its
// caller heard it out, gave it up or was told of its failure: no zombie child
// is left beside the lists or the message.
TEST_F(LaunchTest, NoEndedHelperOrGameStaysAZombie)
{
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"the lists read in helpers", [this] { form(); }},
        {"a listing given up at once, its helper killed",
         [this] {
             const kestrune::platform::FolderNames names = kestrune::platform::readFolderNamesApart(
                 QByteArray::fromStdString(root_.string()), true, {}, [] { return true; });
             EXPECT_TRUE(names.cancelled);
         }},
        {"a game that fails at once",
         [this] {
             kestrune::testing::setEnvironment("KESTRUNE_STANDIN_END", "fail");
             kestrune::testing::setEnvironment("KESTRUNE_STANDIN_SECONDS", "");
             QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
             clickHere();
             const auto [pid, failure] = gameEnd(ended);
             EXPECT_GT(pid, 0) << failure.toStdString();
             EXPECT_FALSE(failure.isEmpty());
             EXPECT_EQ(closeProblems().size(), 1);
         }},
    };
    for (const Step& step : steps) {
        step.run();
        std::vector<std::string> zombies;
        EXPECT_TRUE(waitFor([&] { return (zombies = zombieChildren()).empty(); }))
            << "after " << step.what << ": " << joined(zombies);
    }
}

TEST_F(LaunchTest, SayonaraLeavesTheGameRunning)
{
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_SECONDS", "30");
    kestrune::app::Program program;
    program.showMainWindow();
    QTest::mouseClick(program.mainWindow()->runPage()->here(), Qt::LeftButton, {}, QPoint(3, 3));
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    // The game is the child of this process; find it by its parent.
    pid_t game = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && line.find("(sw.exe)") != std::string::npos)
            game = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    ASSERT_GT(game, 0);
    program.quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(program.mainWindow(), nullptr);
    // The program is gone; had it ended the game on its way, by a signal,
    // the kernel would hold that signal for the game or the game would have
    // ended.
    EXPECT_EQ(waitpid(game, nullptr, WNOHANG), 0) << "the game runs on";
    const std::string status = kernelStatus(game);
    EXPECT_EQ(statusField(status, "SigPnd"), "0000000000000000") << status;
    EXPECT_EQ(statusField(status, "ShdPnd"), "0000000000000000") << status;
    EXPECT_EQ(statusField(status, "State").substr(0, 1).find_first_of("ZX"), std::string::npos) << status;
    EXPECT_EQ(kill(game, SIGTERM), 0);
    EXPECT_EQ(waitpid(game, nullptr, 0), game);
}

// With the program's exact name there, neither the click nor the tooltip reads
// the game folder, however many files it holds.
TEST_F(LaunchTest, TheClickDoesNotListTheGameFolder)
{
    for (int i = 0; i < 100000; ++i) {
        const std::string name = (game_ / ("m" + std::to_string(i) + ".dat")).string();
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    form();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, game_.c_str(), IN_OPEN), 0);
    QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
    shownCommand();
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    gameEnd(ended);
    int folderOpened = 0;
    int programOpened = 0; // what is opened in the folder is seen

    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_ISDIR) && event->len == 0)
                ++folderOpened; // the folder itself, opened to be listed
            else if (event->len > 0 && std::string(event->name) == "sw.exe")
                ++programOpened;
            p += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(folderOpened, 0);
    EXPECT_GT(programOpened, 0);
}

// DOSBox as the runner is heard the same way: its status and its output.
TEST_F(LaunchTest, ARunnerThatFailsAtOnceIsReportedToo)
{
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "dosbox") << "#!/bin/sh\necho 'dosbox: could not open the screen' >&2\nexit 3\n";
    fs::permissions(bin / "dosbox", fs::perms::owner_all);
    fs::remove(game_ / "sw.exe");
    std::ofstream(game_ / "SW.EXE", std::ios::binary) << std::string("MZ\x90\0\x03\0", 6) << "a DOS program";
    const std::string path = getenv("PATH");
    kestrune::testing::setEnvironment("PATH", (bin.string() + ":" + path).c_str());
    form();
    QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
    clickHere();
    const QString failure = gameEnd(ended).second;
    kestrune::testing::setEnvironment("PATH", path.c_str());
    const QStringList problems = closeProblems();
    ASSERT_EQ(problems.size(), 1) << failure.toStdString();
    EXPECT_TRUE(problems[0].startsWith(QString::fromStdString((bin / "dosbox").string()) + ", which runs "
                                       + gameFolder() + "SW.EXE, exited with status 3 "))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains("Its last lines of output:\n\ndosbox: could not open the screen\n"));
}

TEST_F(LaunchTest, ADoubleClickOnHereStartsOneGame)
{
    // A game that counts its starts.
    const fs::path starts = root_ / "starts.txt";
    std::ofstream(game_ / "sw.exe", std::ios::trunc) << "#!/bin/sh\necho started >> '" << starts.string() << "'\n";
    form();
    QSignalSpy clicks(form().runPage(), &RunPage::hereClicked);
    QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
    QWindow* window = form().windowHandle();
    const QPoint here = child<QLabel>("Label3")->mapTo(&form(), QPoint(3, 3));

    // Through the window, as the window system delivers it: press, release,
    // the second press as a double-click, release.
    QTest::mouseDClick(window, Qt::LeftButton, {}, here);
    EXPECT_EQ(clicks.count(), 1);
    // A click well after it is a click of its own.
    QTest::mouseClick(window, Qt::LeftButton, {}, here, 2000);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(startProblems().isEmpty());

    // Every start is the game watch's until it has ended: once it has heard
    // two ends and keeps nothing, two games ran, and both have written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().launcher()->gameWatch()->running() == 0; }, 30000));
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(readLines(starts).size(), 2u);
}

TEST_F(LaunchTest, AScriptWhoseInterpreterIsMissingSaysSo)
{
    std::ofstream(game_ / "sw.exe", std::ios::trunc) << "#!/opt/no-such-port/bin/sw-runner\n";
    form();
    clickHere();
    const QStringList problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(gameFolder() + "sw.exe")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains("its interpreter /opt/no-such-port/bin/sw-runner")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains("is missing")) << problems[0].toStdString();
    EXPECT_FALSE(problems[0].contains("No such file or directory")) << problems[0].toStdString();
}

// A folder whose name is not UTF-8 (Latin-1 "café") keeps its bytes from the
// Setup page to Kestrune.cfg, through a restart, to the game started in it;
// only what is shown has a replacement mark.
TEST_F(LaunchTest, AGameFolderWhoseNameIsNotUtf8IsStartedByItsBytesAfterARestart)
{
    const std::string odd = (root_ / "caf\xe9").string();
    fs::create_directories(odd);
    fs::copy_file(KESTRUNE_STANDIN, odd + "/sw.exe");
    std::ofstream(odd + "/caf\xe9.map") << "demo";
    const fs::path program = root_ / "program.txt";
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_PROGRAM", program.c_str());
    const QString shown = QString::fromStdString(root_.string()) + QString::fromUtf8("/caf\xef\xbf\xbd/");

    form();
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    auto* dir = child<FolderList>("Dir1");
    ASSERT_TRUE(openFolder(dir, QString::fromStdString(root_.string())));
    doubleClickItem(dir, QString::fromUtf8("caf\xef\xbf\xbd"));
    ASSERT_TRUE(listsSettle(form()));
    doubleClickItem(child<QAbstractItemView>("File1"), "sw.exe");
    clickSave();
    ASSERT_TRUE(closeProblems().isEmpty());
    std::ifstream cfg(root_ / "Kestrune.cfg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cfg), std::istreambuf_iterator<char>()),
              "\"" + odd + "/\"\r\n")
        << "the classic line, with the name's own bytes";

    for (const char* when : {"after Save", "after a restart"}) {
        if (std::string(when) == "after a restart") {
            form_.reset();
            form();
        }
        EXPECT_EQ(form().gamePath().bytes(), odd + "/") << when;
        EXPECT_EQ(child<QLabel>("TestPath")->text(), shown) << when;
        EXPECT_EQ(itemTexts(child<QAbstractItemView>("Mapper")), QStringList{QString::fromUtf8("caf\xef\xbf\xbd.map")})
            << when;
        EXPECT_EQ(shownCommand(), "$'" + QString::fromStdString(root_.string()) + "/caf\\351/sw.exe' -level1")
            << when << ": the name's own byte, as a shell reads it back";

        fs::remove(record_);
        fs::remove(program);
        QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        clickHere();
        EXPECT_TRUE(startProblems().isEmpty()) << when;
        Recorded rec;
        ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); })) << when;
        EXPECT_EQ(rec.workingFolder, odd) << when << ": the game's folder, byte for byte";
        std::ifstream started(program, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(started), std::istreambuf_iterator<char>()),
                  odd + "/sw.exe")
            << when;
        EXPECT_EQ(gameEnd(ended).second, "") << when;
    }
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_PROGRAM");
}

namespace {

// Whether the game folder itself was opened (to be listed) since watch was set.
bool folderWasListed(int watch)
{
    bool listed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            listed = listed || ((event->mask & IN_ISDIR) && event->len == 0);
            p += sizeof(inotify_event) + event->len;
        }
    return listed;
}

} // namespace

// "here" starts what the look-up found when the game folder was set, without
// looking into the folder again, while that file is there; a folder changed
// since is looked at again, and a program that is gone is never started.
TEST_F(LaunchTest, TheClickStartsWhatTheLookUpFoundWhileItIsThere)
{
    enum class Change { None, ProgramGone, ProgramRenamed, FolderGone };
    const struct {
        const char* what;
        Change change;
        const char* started; // the program that starts, or null for a message
        const char* problem; // the start of the message
    } cases[] = {
        {"nothing changed", Change::None, "SW.EXE", nullptr},
        {"the program removed", Change::ProgramGone, nullptr, "There is no game program in "},
        {"the program renamed", Change::ProgramRenamed, "Sw.Exe", nullptr},
        {"the folder replaced by a file", Change::FolderGone, nullptr, "The game folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form_.reset();
        fs::remove_all(game_);
        fs::create_directories(game_);
        // A name in another case: finding it by a look-up lists the folder.
        fs::copy_file(KESTRUNE_STANDIN, game_ / "SW.EXE");
        form();
        shownCommand();
        // Asking for the tooltip looks again: that look-up ends too.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form().launcher()->lookingUp(); }, 10000));
        switch (c.change) {
        case Change::None:
            break;
        case Change::ProgramGone:
            fs::remove(game_ / "SW.EXE");
            break;
        case Change::ProgramRenamed:
            fs::rename(game_ / "SW.EXE", game_ / "Sw.Exe");
            break;
        case Change::FolderGone:
            fs::remove_all(game_);
            std::ofstream(game_.string()) << "not a folder";
            break;
        }
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        const bool watched = fs::is_directory(game_) && inotify_add_watch(watch, game_.c_str(), IN_OPEN) >= 0;
        const fs::path program = root_ / "program.txt";
        fs::remove(program);
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_PROGRAM", program.c_str());
        QSignalSpy ended(form().launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        clickHere();
        const QStringList problems = startProblems();
        if (c.started) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return form().launcher()->gameWatch()->running() == 0; }, 30000));
            EXPECT_EQ(ended.count(), 1) << "one game";
            const std::string started = readBytes(program);
            EXPECT_EQ(started, (game_ / c.started).string());
            if (watched && c.change == Change::None) {
                EXPECT_FALSE(folderWasListed(watch)) << "the click listed the folder";
            }
        } else {
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems[0].startsWith(c.problem)) << problems[0].toStdString();
            EXPECT_EQ(startedGames(ended), 0);
        }
        close(watch);
        kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_PROGRAM");
        if (c.change == Change::FolderGone)
            fs::remove(game_);
    }
}

// A click that comes before the look-up has ended starts the game once, as
// soon as it is known; the tooltip says meanwhile that it is being looked for.
TEST_F(LaunchTest, AClickBeforeTheLookUpHasEndedStartsOneGame)
{
    form();
    shownCommand();
    kestrune::platform::Launcher* launcher = form().launcher();
    QSignalSpy ended(launcher->gameWatch(), &kestrune::platform::GameWatch::ended);
    // Another program chosen: a new look-up, which has not ended when the click comes.
    fs::copy_file(KESTRUNE_STANDIN, game_ / "voidsw");
    fs::permissions(game_ / "voidsw", fs::perms::owner_all);
    std::ofstream(game_ / "SW.GRP") << "KenSilverman";
    const kestrune::platform::Game game {form().gamePath(), kestrune::NativePath("voidsw")};
    launcher->lookUp(game);
    ASSERT_TRUE(launcher->lookingUp());
    EXPECT_TRUE(launcher->commandText(game, {}).startsWith("Kestrune is still looking for the game program in "));
    const fs::path program = root_ / "program.txt";
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_PROGRAM", program.c_str());
    EXPECT_EQ(launcher->launch(game, {}, 0), QString());
    const QStringList problems = startProblems();
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_PROGRAM");
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0 && launcher->gameWatch()->running() == 0; }, 30000));
    EXPECT_EQ(ended.count(), 1) << "one game";
    EXPECT_EQ(readBytes(program), (game_ / "voidsw").string());
}

// A descriptor another part of the program opened without close-on-exec
// reaches no game, whether the start was made ready before the click or is
// made after it: the game has its standard three alone.
TEST_F(LaunchTest, TheGameGetsNoDescriptorButItsStandardOnes)
{
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0); // not close-on-exec
    const fs::path fds = root_ / "fds.txt";
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_FDS", fds.c_str());
    Form1& f = form();
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "made ready before" : "made after the click");
        if (ready) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.launcher()->readyFor(f.game(), f.optionsPage()->launchOptions()); },
                                        10000));
        } else {
            kestrune::testing::setEnvironment("KESTRUNE_STANDIN_CHANGED", "1"); // the environment changed: nothing ready counts
        }
        fs::remove(fds);
        clickHere();
        EXPECT_TRUE(startProblems().isEmpty());
        ASSERT_TRUE(waitFor([&] { return fs::exists(fds) && fs::file_size(fds) > 0; }));
        EXPECT_EQ(readBytes(fds), "0\n1\n2\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.launcher()->gameWatch()->running() == 0; }, 30000));
    }
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_CHANGED");
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_FDS");
    close(leaked[0]);
    close(leaked[1]);
}
