// "here" with the ports where packages put them: the stand-in game under the
// ports' names in a PATH folder of the test's own, game folders that hold
// only the data, jfsw's question, the shareware data's limits, a port that
// would find no data. Real files, real child processes, the real window.

#include "ports_fixture.h"

#include <QSignalSpy>

#include "core/command_text.h"
#include "core/game_programs.h"
#include "grp_file.h"
#include "platform/game_watch.h"
#include "platform/launcher.h"
#include "windows/main/tab_control.h"
#include "quiet_environment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace kestrune::windows;

using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

struct FolderAndPath {
    const char* name;
    std::vector<std::string> folder; // besides SW.GRP: "sw.exe" (the 1997 game), "nodata"
    std::vector<std::string> path;
    const char* stored; // "gone": a port's full path that is not there any more; "jfsw": the PATH's sw
    const char* program; // "bin/…" or "game/…"; empty: a message
    bool asks; // jfsw's question comes (and is answered Yes)
    const char* message; // a part of the message when nothing starts
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const FolderAndPath& c, std::ostream* out) { *out << c.name; }

class PortsFolderTest : public PortsTest, public ::testing::WithParamInterface<FolderAndPath> {};

} // namespace

// Which program "here" starts, with which arguments and in which folder, for
// game folders and PATH folders of several kinds.
TEST_P(PortsFolderTest, WhatStartsForEachFolderAndPath)
{
    // The rows count on the test's own ports alone, so a machine with a real one in /usr/games
    // skips them instead of failing.
    for (const char* name : {"voidsw", "sw"})
        if (fs::exists(fs::path("/usr/games") / name))
            GTEST_SKIP() << "skipped: /usr/games holds " << name;
    const FolderAndPath& c = GetParam();
    const fs::path game = game_;
    // SetUp has already removed sw.exe and written a full game SW.GRP, so each entry changes that
    // state, and an empty list means a folder with only the data.
    for (const std::string& entry : c.folder) {
        if (entry == "sw.exe")
            fs::copy_file(KESTRUNE_STANDIN, game / "sw.exe");
        else if (entry == "nodata")
            fs::remove(game / "SW.GRP");
    }
    // The entries all land in the one PATH folder, so their order here is no search order: the row
    // that lists sw before voidsw still expects voidsw.
    for (const std::string& entry : c.path)
        installPort(bin_, entry);
    std::string stored = c.stored;
    // The table is built before the test has its folder, so it holds keywords that become full
    // paths here. Nothing creates the "old" folder, which makes "gone" a path to no file; an empty
    // string passes through as no stored program.
    if (stored == "gone")
        stored = (root_ / "old" / "voidsw").string();
    else if (stored == "jfsw")
        stored = (bin_ / "sw").string();
    useGame(game, stored);
    forget();

    clickHere();
    // answer() also returns, with an empty text, once the launcher has nothing pending and no
    // question came, so the same call serves the rows that ask and those that do not.
    const QString question = answer(true);
    EXPECT_EQ(!question.isEmpty(), c.asks) << question.toStdString();
    // An empty program means a refusal: exactly one message, naming the game folder. The return
    // matters, as waitForStart() below would wait for a record that never comes.
    if (!*c.program) {
        const QStringList problems = startProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains(c.message)) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains(QString::fromStdString(game.string()))) << problems[0].toStdString();
        EXPECT_TRUE(nothingStarted());
        return;
    }
    EXPECT_TRUE(startProblems().isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    const std::string program = c.program;
    // The prefix picks the base folder: "game/sw.exe" loses its five characters "game/" and
    // becomes sw.exe in the game folder, while "bin/voidsw" is kept whole and put under root_,
    // where bin_ lies.
    const bool inGame = program.rfind("game/", 0) == 0;
    const std::string expected = inGame ? (game / program.substr(5)).string() : (root_ / program).string();
    EXPECT_EQ(start.program, expected);
    EXPECT_EQ(start.record.workingFolder, game.string()) << "the game starts in the game folder";
    // A port gets -nosetup before the level, the game folder's own program gets the level alone.
    const std::vector<std::string> arguments
        = inGame ? std::vector<std::string> {"-level1"} : std::vector<std::string> {"-nosetup", "-level1"};
    EXPECT_EQ(start.record.arguments, arguments);
    // The tooltip names the program by its full path.
    const QString shown = shownCommand();
    // The expected path is quoted the way a shell word is, in case the test's folder needs it. The
    // added space ends the word, so that a path ending in sw cannot match one ending in sw.exe.
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(kestrune::quotePosixWord(expected)) + " "))
        << shown.toStdString();
    // The marker file has to exist exactly in the rows where the question came and was answered
    // Yes.
    EXPECT_EQ(fs::exists(game / "user_profiles_disabled"), c.asks);
    EXPECT_TRUE(gamesEnded());
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortsFolderTest,
    ::testing::Values(
        FolderAndPath {"DataOnlyVoidsw", {}, {"voidsw"}, "", "bin/voidsw", false, ""},
        FolderAndPath {"DataOnlyJfsw", {}, {"sw"}, "", "bin/sw", true, ""},
        FolderAndPath {"DataOnlyBothVoidswFirst", {}, {"sw", "voidsw"}, "", "bin/voidsw", false, ""},
        FolderAndPath {"DataOnlyASwThatIsNotJfsw", {}, {"sw?"}, "", "", false, "There is no game program in"},
        FolderAndPath {"AProgramInTheFolderAsWell", {"sw.exe"}, {"voidsw", "sw"}, "", "game/sw.exe", false, ""},
        FolderAndPath {"AStoredFullPathThatIsGone", {}, {"voidsw"}, "gone", "bin/voidsw", false, ""},
        FolderAndPath {"AStoredFullPathOverTheOrder", {}, {"voidsw", "sw"}, "jfsw", "bin/sw", true, ""},
        FolderAndPath {"NoDataNoProgram", {"nodata"}, {"voidsw"}, "", "", false, "nor the game's data (SW.GRP)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortsTest, TheSetupListShowsThePortsOnThePathAndStoresTheChosenOneByItsFullPath)
{
    installPort(bin_, "voidsw");
    installPort(bin_, "sw");
    fs::copy_file(KESTRUNE_STANDIN, game_ / "sw.exe");
    form();
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    // The list is filled by a look-up that ends later, so it is read only after listsSettle().
    ASSERT_TRUE(openFolder(form().setupPage()->folderList(), QString::fromStdString(game_.string())));
    ASSERT_TRUE(listsSettle(form()));
    auto* files = child<QAbstractItemView>("File1");
    const QString voidsw = QString::fromStdString((bin_ / "voidsw").string());
    const QString jfsw = QString::fromStdString((bin_ / "sw").string());
    EXPECT_EQ(itemTexts(files), (QStringList {"sw.exe", voidsw, jfsw})) << "the folder's own, then the PATH's";

    doubleClickItem(files, voidsw);
    clickSave();
    ASSERT_TRUE(closeProblems().isEmpty());
    // The file holds two quoted lines ended by CR LF, first the game folder, then the program's
    // full path; both the quotes and the line ends are compared.
    EXPECT_EQ(fileText(root_ / "Kestrune.cfg"),
              "\"" + gameFolder().toStdString() + "\"\r\n\"" + voidsw.toStdString() + "\"\r\n");
    EXPECT_EQ(shownCommand(), voidsw + " -nosetup -level1") << "over the folder's sw.exe";

    // Read back after a restart; "here" starts it.
    form_.reset();
    // The window that made the choice is gone, so the value can only come from the saved file.
    EXPECT_EQ(QString::fromStdString(form().gameProgram().bytes()), voidsw);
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
    // Binary mode keeps the CR LF as written, so the backup can be compared byte for byte further
    // down.
    std::ofstream(game_ / "sw.cfg", std::ios::binary | std::ios::trunc) << "[Setup]\r\nthe player's own\r\n";
    form();
    ASSERT_TRUE(listsSettle(form()));
    // Taken once the window has settled, so that a difference after the click is due to the click.
    // Only names are compared, not contents.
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

    // A No is not remembered: the same click asks again, and this time Yes lets the start go on.
    clickHere();
    EXPECT_FALSE(answer(true).isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.record.arguments, (std::vector<std::string> {"-nosetup", "-level1"}));
    EXPECT_EQ(fileText(game_ / "user_profiles_disabled"), "");
    EXPECT_EQ(fileText(game_ / "sw.cfg.kestrune-backup"), "[Setup]\r\nthe player's own\r\n");

    // A second start asks no more.
    ASSERT_TRUE(gamesEnded());
    // waitForStart() takes whatever record it finds, so without this the last start's files would
    // pass for the next one's.
    forget();
    clickHere();
    EXPECT_TRUE(answer(true).isEmpty());
    ASSERT_TRUE(waitForStart(start));
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(PortsTest, AGameFolderJfswMayNotWriteInIsAMessage)
{
    installPort(bin_, "sw");
    // This comes before the window is made. TearDown makes the folder writable again, also after a
    // skip or a failed assertion, so the test's files can be removed.
    if (!makeUnwritable(game_))
        GTEST_SKIP() << "skipped: this file system cannot make a folder unwritable for root";
    form();
    clickHere();
    // The question still comes in a folder that cannot be written; the failure shows only after
    // the Yes.
    EXPECT_FALSE(answer(true).isEmpty());
    const QStringList problems = startProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith("jfsw (" + QString::fromStdString((bin_ / "sw").string()) + ") was not started"))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(gameFolder())) << problems[0].toStdString();
    // Either file may be the one named, so the test does not depend on which is written first.
    EXPECT_TRUE(problems[0].contains("sw.cfg") || problems[0].contains("user_profiles_disabled"))
        << problems[0].toStdString();
    EXPECT_TRUE(nothingStarted());
}

TEST_F(PortsTest, AMapNameTooLongForJfswIsRefusedBeforeTheStart)
{
    installPort(bin_, "sw");
    // With the marker already there jfsw has no question to ask, so the click leads straight to
    // the message about the name.
    std::ofstream(game_ / "user_profiles_disabled") << "";
    const std::string longName = std::string(76, 'm') + ".map"; // 80 bytes
    std::ofstream(game_ / longName) << "map";
    form();
    // A check box reacts only on its box and label, and the middle of the widget may lie beyond
    // both, so the click goes near the left edge.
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

namespace {

// The level is text because it is typed into the field as it stands; an empty one leaves the field
// blank.
struct DataAndOptions {
    const char* name;
    bool shareware;
    const char* level;
    bool map;
    const char* message; // empty: it starts
};

void PrintTo(const DataAndOptions& c, std::ostream* out) { *out << c.name; }

class PortsDataTest : public PortsTest, public ::testing::WithParamInterface<DataAndOptions> {};

} // namespace

// The shareware data has levels 1-4 and loads no user maps; the full game
// takes both. Nothing starts on a refusal, and the options stay.
TEST_P(PortsDataTest, TheSharewareDataLimitsLevelsAndMaps)
{
    const DataAndOptions& c = GetParam();
    installPort(bin_, "voidsw");
    // Replaces the full game data that SetUp wrote, before form() first makes the window.
    writeGrp(game_ / "SW.GRP", c.shareware ? kSharewareLumps : kFullGameLumps);
    form();
    // A click toggles the box, so it is made only when the state differs from the row's.
    if (child<QCheckBox>("usemap")->isChecked() != c.map)
        QTest::mouseClick(child<QCheckBox>("usemap"), Qt::LeftButton, {}, QPoint(5, 8));
    if (c.map)
        doubleClickItem(child<QAbstractItemView>("Mapper"), "b.map");
    type("Level", c.level);
    forget();
    clickHere();
    const QStringList problems = startProblems();
    if (!*c.message) {
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        Start start;
        ASSERT_TRUE(waitForStart(start));
        // The level's text is appended as it is: "28" with a map gives -nosetup -level28 -map
        // b.map, and the empty level gives a bare -level.
        std::vector<std::string> arguments {"-nosetup", std::string("-level") + c.level};
        if (c.map)
            arguments.insert(arguments.end(), {"-map", "b.map"});
        EXPECT_EQ(start.record.arguments, arguments);
        EXPECT_TRUE(gamesEnded());
        return;
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith("VoidSW (" + QString::fromStdString((bin_ / "voidsw").string()) + ")"))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(c.message)) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(gameFolder())) << problems[0].toStdString();
    EXPECT_TRUE(nothingStarted());
    // The refused values have to stay in the window, so that the player can correct them.
    EXPECT_EQ(child<QLineEdit>("Level")->text(), c.level) << "the options stay";
    EXPECT_EQ(child<QCheckBox>("usemap")->isChecked(), c.map);
}

// Levels 4 and 5 stand on either side of the shareware limit. The refused map is paired with level
// 1, so only the map can be the cause, and the full game rows show that the same kinds of options
// pass with other data.
INSTANTIATE_TEST_SUITE_P(
    Data, PortsDataTest,
    ::testing::Values(DataAndOptions {"SharewareLevel1", true, "1", false, ""},
                      DataAndOptions {"SharewareLevel4", true, "4", false, ""},
                      DataAndOptions {"SharewareNoLevel", true, "", false, ""},
                      DataAndOptions {"SharewareLevel5", true, "5", false, "which has levels 1-4 only"},
                      DataAndOptions {"SharewareLevel28", true, "28", false, "which has levels 1-4 only"},
                      DataAndOptions {"SharewareMap", true, "1", true, "the shareware game does not load user maps"},
                      DataAndOptions {"FullGameLevel5", false, "5", false, ""},
                      DataAndOptions {"FullGameLevel28Map", false, "28", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A port that will find no SW.GRP anywhere it looks: "here" says where it looked.
// Data Kestrune does not find is no reason to refuse: the port may find it
// where Kestrune does not look. Should it end early, the message says where
// Kestrune looked.
TEST_F(PortsTest, APortThatFindsNoDataStartsAndItsEarlyEndSaysWhereKestruneLooked)
{
    // The expected message says that no data was found, which cannot hold on a machine with the
    // data in one of these shared folders.
    for (const char* shared : {"/usr/share/games/jfsw", "/usr/local/share/games/jfsw", "/usr/share/games/voidsw",
                               "/usr/local/share/games/voidsw"})
        if (!kestrune::gameDataName(std::string(shared) + "/").empty())
            GTEST_SKIP() << "skipped: " << shared << " holds the game's data";
    fs::remove(game_ / "SW.GRP");
    // The port goes into the game folder, not the PATH folder, so it is found there as the
    // folder's own program.
    installPort(game_, "voidsw");
    // Set before the click because a child process gets its environment when it starts.
    kestrune::testing::setEnvironment("KESTRUNE_STANDIN_END", "fail");
    useGame(game_);
    // A spy records only signals sent after it is made, so it has to exist before the click.
    QSignalSpy failed(form().launcher(), &kestrune::platform::Launcher::gameFailed);
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    ASSERT_TRUE(failed.wait(20000));
    const QString text = failed.takeFirst().at(0).toString();
    // HOME points at the test's home folder, so the second place named is .config/voidsw under it,
    // after the game folder.
    EXPECT_TRUE(text.contains("Kestrune looked for the game's data (SW.GRP) where VoidSW reads it: "
                              + QString::fromStdString(game_.string()) + ", "
                              + QString::fromStdString((home_ / ".config" / "voidsw").string())))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("; it found none there.")) << text.toStdString();
    // TearDown does not clear this variable, and later tests in the same process would inherit the
    // failing end.
    kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_END");
    closeProblems();
}
