// "here" with the ports where packages put them: the stand-in game under the
// ports' names in a PATH folder of the test's own, game folders that hold
// only the data, jfsw's question, the shareware data's limits, a port that
// would find no data. Real files, real child processes, the real window.

#include "main_window_fixture.h"

#include "core/command_text.h"
#include "core/game_programs.h"
#include "grp_file.h"
#include "platform/game_watch.h"
#include "platform/launcher.h"
#include "windows/main/tab_control.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace kestrune::windows;

using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A folder nobody may write in, root included: without write permission, and
// for root immutable. False when this file system cannot do that.
bool makeUnwritable(const fs::path& folder)
{
    fs::permissions(folder,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
                        | fs::perms::others_read | fs::perms::others_exec);
    if (geteuid() != 0)
        return true;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return done;
}

void makeWritable(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
}

class PortsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        fs::remove(game_ / "sw.exe");
        writeGrp(game_ / "SW.GRP", kFullGameLumps);
        bin_ = root_ / "bin";
        home_ = root_ / "home";
        fs::create_directories(bin_);
        fs::create_directories(home_);
        record_ = root_ / "record.txt";
        started_ = root_ / "program.txt";
        for (const char* name : {"PATH", "HOME"})
            saved_.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        setenv("PATH", bin_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_PROGRAM", started_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_SECONDS", "1", 1);
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    }
    void TearDown() override
    {
        makeWritable(game_);
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        for (const char* name : {"KESTRUNE_STANDIN_RECORD", "KESTRUNE_STANDIN_PROGRAM", "XDG_STATE_HOME"})
            unsetenv(name);
        MainWindowTest::TearDown();
    }


    // Points "here" at folder with program stored, and waits for the look-up.
    void useGame(const fs::path& folder, const std::string& program = {})
    {
        form().setGame(kestrune::NativePath(folder.string() + "/"), QString::fromStdString(program));
        ASSERT_TRUE(listsSettle(form()));
    }

    void clickHere() { QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton, {}, QPoint(3, 3)); }
    void type(const char* name, const QString& text)
    {
        child<QLineEdit>(name)->selectAll();
        QTest::keyClick(child<QLineEdit>(name), Qt::Key_Delete);
        QTest::keyClicks(child<QLineEdit>(name), text);
    }

    // The question on screen, once it is; answered and its text returned.
    // Empty when the start ends without one.
    QString answer(bool yes)
    {
        QMessageBox* box = nullptr;
        const bool settled = QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->objectName() == "question" && b->isVisible())
                        box = b;
                return box || form().launcher()->pending() == 0;
            },
            10000);
        EXPECT_TRUE(settled);
        if (!box)
            return {};
        const QString text = box->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)) << "Return agrees to nothing";
        QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        return text;
    }

    // What the game last started recorded: its program, folder and arguments.
    struct Start {
        std::string program;
        Recorded record;
    };
    bool waitForStart(Start& start)
    {
        if (!waitFor([&] { return readRecord(record_, start.record) && fs::exists(started_); }))
            return false;
        start.program = fileText(started_);
        return true;
    }
    bool nothingStarted()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return form().launcher()->pending() == 0; }, 10000));
        QApplication::processEvents();
        return !fs::exists(record_);
    }
    bool gamesEnded()
    {
        return waitFor([this] { return form().launcher()->gameWatch()->running() == 0; }, std::chrono::seconds(15));
    }
    void forget()
    {
        std::error_code ec;
        fs::remove(record_, ec);
        fs::remove(started_, ec);
    }

    fs::path bin_;
    fs::path home_;
    fs::path record_;
    fs::path started_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

} // namespace

// Which program "here" starts, with which arguments and in which folder, for
// game folders and PATH folders of several kinds.
TEST_F(PortsTest, WhatStartsForEachFolderAndPath)
{
    for (const char* name : {"voidsw", "sw"})
        if (fs::exists(fs::path("/usr/games") / name))
            GTEST_SKIP() << "skipped: /usr/games holds " << name;
    struct Case {
        const char* name;
        std::vector<std::string> folder; // besides SW.GRP: "sw.exe" (the 1997 game), "nodata"
        std::vector<std::string> path;
        const char* stored; // "gone": a port's full path that is not there any more; "jfsw": the PATH's sw
        const char* program; // "bin/…" or "game/…"; empty: a message
        bool asks; // jfsw's question comes (and is answered Yes)
        const char* message; // a part of the message when nothing starts
    };
    const Case cases[] = {
        {"data only, VoidSW", {}, {"voidsw"}, "", "bin/voidsw", false, ""},
        {"data only, jfsw", {}, {"sw"}, "", "bin/sw", true, ""},
        {"data only, both: VoidSW", {}, {"sw", "voidsw"}, "", "bin/voidsw", false, ""},
        {"data only, a sw that is not jfsw", {}, {"sw?"}, "", "", false, "There is no game program in"},
        {"a program in the folder as well", {"sw.exe"}, {"voidsw", "sw"}, "", "game/sw.exe", false, ""},
        {"a stored full path that is gone", {}, {"voidsw"}, "gone", "bin/voidsw", false, ""},
        {"a stored full path over the order", {}, {"voidsw", "sw"}, "jfsw", "bin/sw", true, ""},
        {"no data, no program", {"nodata"}, {"voidsw"}, "", "", false, "nor the game's data (SW.GRP)"},
    };
    const fs::path bin = bin_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path game = root_ / "games" / c.name;
        fs::create_directories(game);
        writeGrp(game / "SW.GRP", kFullGameLumps);
        for (const std::string& entry : c.folder) {
            if (entry == "sw.exe")
                fs::copy_file(KESTRUNE_STANDIN, game / "sw.exe");
            else if (entry == "nodata")
                fs::remove(game / "SW.GRP");
        }
        fs::remove_all(bin_);
        for (const std::string& entry : c.path)
            installPort(bin_, entry);
        std::string stored = c.stored;
        if (stored == "gone")
            stored = (root_ / "old" / "voidsw").string();
        else if (stored == "jfsw")
            stored = (bin_ / "sw").string();
        useGame(game, stored);
        forget();

        clickHere();
        const QString question = answer(true);
        EXPECT_EQ(!question.isEmpty(), c.asks) << question.toStdString();
        if (!*c.program) {
            const QStringList problems = startProblems();
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems[0].contains(c.message)) << problems[0].toStdString();
            EXPECT_TRUE(problems[0].contains(QString::fromStdString(game.string()))) << problems[0].toStdString();
            EXPECT_TRUE(nothingStarted());
            continue;
        }
        EXPECT_TRUE(startProblems().isEmpty());
        Start start;
        ASSERT_TRUE(waitForStart(start));
        const std::string program = c.program;
        const bool inGame = program.rfind("game/", 0) == 0;
        const std::string expected = inGame ? (game / program.substr(5)).string() : (root_ / program).string();
        EXPECT_EQ(start.program, expected);
        EXPECT_EQ(start.record.workingFolder, game.string()) << "the game starts in the game folder";
        const std::vector<std::string> arguments
            = inGame ? std::vector<std::string> {"-level1"} : std::vector<std::string> {"-nosetup", "-level1"};
        EXPECT_EQ(start.record.arguments, arguments);
        // The tooltip names the program by its full path.
        const QString shown = shownCommand();
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(kestrune::quotePosixWord(expected)) + " "))
            << shown.toStdString();
        EXPECT_EQ(fs::exists(game / "user_profiles_disabled"), c.asks);
        EXPECT_TRUE(gamesEnded());
    }
}

TEST_F(PortsTest, TheSetupListShowsThePortsOnThePathAndStoresTheChosenOneByItsFullPath)
{
    installPort(bin_, "voidsw");
    installPort(bin_, "sw");
    fs::copy_file(KESTRUNE_STANDIN, game_ / "sw.exe");
    form();
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(form().setupPage()->folderList(), QString::fromStdString(game_.string())));
    ASSERT_TRUE(listsSettle(form()));
    auto* files = child<QAbstractItemView>("File1");
    const QString voidsw = QString::fromStdString((bin_ / "voidsw").string());
    const QString jfsw = QString::fromStdString((bin_ / "sw").string());
    EXPECT_EQ(itemTexts(files), (QStringList {"sw.exe", voidsw, jfsw})) << "the folder's own, then the PATH's";

    doubleClickItem(files, voidsw);
    QTest::mouseClick(child<QPushButton>("Command5"), Qt::LeftButton);
    ASSERT_TRUE(closeProblems().isEmpty());
    EXPECT_EQ(fileText(root_ / "Kestrune.cfg"),
              "\"" + gameFolder().toStdString() + "\"\r\n\"" + voidsw.toStdString() + "\"\r\n");
    EXPECT_EQ(shownCommand(), voidsw + " -nosetup -level1") << "over the folder's sw.exe";

    // Read back after a restart; "here" starts it.
    form_.reset();
    EXPECT_EQ(form().gameProgram(), voidsw);
    EXPECT_EQ(shownCommand(), voidsw + " -nosetup -level1");
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.program, voidsw.toStdString());
    EXPECT_EQ(start.record.workingFolder, game_.string());
}

TEST_F(PortsTest, JfswAsksOnceAndNoWritesNothing)
{
    installPort(bin_, "sw");
    std::ofstream(game_ / "sw.cfg", std::ios::binary | std::ios::trunc) << "[Setup]\r\nthe player's own\r\n";
    form();
    ASSERT_TRUE(listsSettle(form()));
    const std::set<std::string> before = namesIn(game_);

    clickHere();
    const QString question = answer(false);
    EXPECT_TRUE(question.contains("jfsw (" + QString::fromStdString((bin_ / "sw").string()) + ")"))
        << question.toStdString();
    EXPECT_TRUE(question.contains(gameFolder())) << question.toStdString();
    EXPECT_TRUE(question.contains("user_profiles_disabled")) << question.toStdString();
    EXPECT_TRUE(question.contains("rewrite the folder's sw.cfg")) << question.toStdString();
    EXPECT_TRUE(question.contains("sw.cfg.kestrune-backup")) << question.toStdString();
    EXPECT_TRUE(nothingStarted()) << "No starts nothing";
    EXPECT_TRUE(closeProblems().isEmpty());
    EXPECT_EQ(namesIn(game_), before) << "and writes nothing";

    clickHere();
    EXPECT_FALSE(answer(true).isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.record.arguments, (std::vector<std::string> {"-nosetup", "-level1"}));
    EXPECT_EQ(fileText(game_ / "user_profiles_disabled"), "");
    EXPECT_EQ(fileText(game_ / "sw.cfg.kestrune-backup"), "[Setup]\r\nthe player's own\r\n");

    // A second start asks no more.
    ASSERT_TRUE(gamesEnded());
    forget();
    clickHere();
    EXPECT_TRUE(answer(true).isEmpty());
    ASSERT_TRUE(waitForStart(start));
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(PortsTest, AGameFolderJfswMayNotWriteInIsAMessage)
{
    installPort(bin_, "sw");
    if (!makeUnwritable(game_))
        GTEST_SKIP() << "skipped: this file system cannot make a folder unwritable for root";
    form();
    clickHere();
    EXPECT_FALSE(answer(true).isEmpty());
    const QStringList problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith("jfsw (" + QString::fromStdString((bin_ / "sw").string()) + ") was not started"))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(gameFolder())) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains("sw.cfg") || problems[0].contains("user_profiles_disabled"))
        << problems[0].toStdString();
    EXPECT_TRUE(nothingStarted());
}

TEST_F(PortsTest, AMapNameTooLongForJfswIsRefusedBeforeTheStart)
{
    installPort(bin_, "sw");
    std::ofstream(game_ / "user_profiles_disabled") << "";
    const std::string longName = std::string(76, 'm') + ".map"; // 80 bytes
    std::ofstream(game_ / longName) << "map";
    form();
    QTest::mouseClick(child<QCheckBox>("usemap"), Qt::LeftButton, {}, QPoint(5, 8));
    doubleClickItem(child<QAbstractItemView>("Mapper"), QString::fromStdString(longName));
    clickHere();
    const QStringList problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("jfsw (" + QString::fromStdString((bin_ / "sw").string()) + ")"));
    EXPECT_TRUE(problems[0].contains("80 bytes long")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(gameFolder())) << problems[0].toStdString();
    EXPECT_TRUE(nothingStarted());
    EXPECT_TRUE(child<QCheckBox>("usemap")->isChecked()) << "the options stay";
}

// The shareware data has levels 1-4 and loads no user maps; the full game
// takes both. Nothing starts on a refusal, and the options stay.
TEST_F(PortsTest, TheSharewareDataLimitsLevelsAndMaps)
{
    installPort(bin_, "voidsw");
    struct Case {
        bool shareware;
        const char* level;
        bool map;
        const char* message; // empty: it starts
    };
    const Case cases[] = {
        {true, "1", false, ""},
        {true, "4", false, ""},
        {true, "", false, ""},
        {true, "5", false, "which has levels 1-4 only"},
        {true, "28", false, "which has levels 1-4 only"},
        {true, "1", true, "the shareware game does not load user maps"},
        {false, "5", false, ""},
        {false, "28", true, ""},
    };
    form();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shareware ? "shareware" : "full") + " level " + c.level + (c.map ? " map" : ""));
        writeGrp(game_ / "SW.GRP", c.shareware ? kSharewareLumps : kFullGameLumps);
        if (child<QCheckBox>("usemap")->isChecked() != c.map)
            QTest::mouseClick(child<QCheckBox>("usemap"), Qt::LeftButton, {}, QPoint(5, 8));
        if (c.map)
            doubleClickItem(child<QAbstractItemView>("Mapper"), "b.map");
        type("Level", c.level);
        ASSERT_TRUE(gamesEnded());
        forget();
        clickHere();
        const QStringList problems = startProblems();
        if (!*c.message) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
            Start start;
            ASSERT_TRUE(waitForStart(start));
            std::vector<std::string> arguments {"-nosetup", std::string("-level") + c.level};
            if (c.map)
                arguments.insert(arguments.end(), {"-map", "b.map"});
            EXPECT_EQ(start.record.arguments, arguments);
            continue;
        }
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].startsWith("VoidSW (" + QString::fromStdString((bin_ / "voidsw").string()) + ")"))
            << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains(c.message)) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains(gameFolder())) << problems[0].toStdString();
        EXPECT_TRUE(nothingStarted());
        EXPECT_EQ(child<QLineEdit>("Level")->text(), c.level) << "the options stay";
        EXPECT_EQ(child<QCheckBox>("usemap")->isChecked(), c.map);
    }
}

// A port that will find no SW.GRP anywhere it looks: "here" says where it looked.
TEST_F(PortsTest, APortThatWouldFindNoDataIsAMessageNamingTheFolders)
{
    for (const char* shared : {"/usr/share/games/jfsw", "/usr/local/share/games/jfsw", "/usr/share/games/voidsw",
                               "/usr/local/share/games/voidsw"})
        if (!kestrune::gameDataName(std::string(shared) + "/").empty())
            GTEST_SKIP() << "skipped: " << shared << " holds the game's data";
    fs::remove(game_ / "SW.GRP");
    installPort(game_, "voidsw");
    installPort(bin_, "sw");
    form();
    for (const char* program : {"", "jfsw"}) {
        SCOPED_TRACE(program);
        useGame(game_, *program ? (bin_ / "sw").string() : std::string());
        clickHere();
        EXPECT_TRUE(answer(true).isEmpty()) << "no question before the data is known to be there";
        const QStringList problems = startProblems();
        ASSERT_EQ(problems.size(), 1);
        const QString& text = problems[0];
        EXPECT_TRUE(text.contains("will find no game data: there is no SW.GRP in the folders it looks in"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(game_.string()))) << text.toStdString();
        if (*program) {
            EXPECT_TRUE(text.startsWith("jfsw (")) << text.toStdString();
            EXPECT_TRUE(text.contains("/usr/share/games/jfsw, /usr/local/share/games/jfsw, "
                                      + QString::fromStdString(bin_.string())))
                << text.toStdString();
        } else {
            EXPECT_TRUE(text.startsWith("VoidSW (" + QString::fromStdString((game_ / "voidsw").string()) + ")"))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromStdString((home_ / ".config" / "voidsw").string())))
                << text.toStdString();
        }
        EXPECT_TRUE(nothingStarted());
        EXPECT_FALSE(fs::exists(game_ / "user_profiles_disabled"));
    }
}
