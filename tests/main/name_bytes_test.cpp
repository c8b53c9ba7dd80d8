// A map and an add-on whose file names are not UTF-8 (the Latin-1 byte E9
// for "é"), from the map list to the started game: the game gets the names'
// own bytes in its arguments and environment, the list shows them readably,
// and the tooltip of "here" writes them so that bash reads the same bytes
// back. The DOS game refuses such a map with the DOS rules' message. Real
// files, real child processes, the real window.

#include "ports_fixture.h"

#include "forced_crc.h"
#include "shell_words.h"

#include "core/utf8.h"
#include "windows/main/tab_control.h"
#include "quiet_environment.h"

#include <QCheckBox>

using namespace kestrune::windows;
using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

const std::string kMap = "\xe9t\xe9.map";
const std::string kAddon = "W\xe9T.GRP"; // Wanton Destruction
const QString kMapShown = QString::fromUtf8("\xef\xbf\xbdt\xef\xbf\xbd.map");
const QString kAddonShown = QString::fromUtf8("W\xef\xbf\xbdT.GRP");

struct NameCase {
    const char* name;
    const char* program; // "sw.exe" (the stand-in), "dos" (a DOS sw.exe), else a port on the PATH
    bool addon; // the add-on chosen, else the map
    std::vector<std::string> arguments; // as the game got them; empty: refused
    std::string swgrp; // SWGRP as the game had it
    std::string message; // the refusal
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class NameBytesTest : public FullGameTest, public ::testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override
    {
        FullGameTest::SetUp();
        writeFileWithCrc(game_ / kAddon, 48698128, 0xA9AAA7B7);
        // VoidSW's add-ons: in the addons folder of the GOG copy it finds.
        const fs::path addons = home_ / "GOG Games/Shadow Warrior Classic Redux/game/addons";
        fs::create_directories(addons);
        writeFileWithCrc(addons / kAddon, 48698128, 0xA9AAA7B7);
        std::ofstream(game_ / kMap) << "map";
        std::ofstream(game_ / "user_profiles_disabled").flush(); // jfsw may use the game folder
    }
};

} // namespace

TEST_P(NameBytesTest, AMapAndAnAddonReachTheGameByTheirOwnBytes)
{
    const NameCase& c = GetParam();
    const std::string program = c.program;
    if (program == "sw.exe") {
        fs::copy_file(KESTRUNE_STANDIN, game_ / "sw.exe");
    } else if (program == "dos") {
        std::ofstream(game_ / "sw.exe", std::ios::binary) << "MZ a DOS program";
        // Found, so that the DOS rules are applied; the refusal never starts it.
        std::ofstream(bin_ / "dosbox") << "#!/bin/sh\nexit 1\n";
        fs::permissions(bin_ / "dosbox", fs::perms::owner_all);
    } else {
        installPort(bin_, program);
    }
    ASSERT_TRUE(listsSettle(form()));
    const QStringList list = itemTexts(child<QAbstractItemView>("Mapper"));
    EXPECT_TRUE(list.contains(kMapShown)) << list.join(", ").toStdString();
    const QString shown = c.addon ? kAddonShown : kMapShown;
    QTest::mouseClick(child<QCheckBox>("usemap"), Qt::LeftButton, {}, QPoint(5, 8));
    doubleClickItem(child<QAbstractItemView>("Mapper"), shown);
    EXPECT_EQ(child<QCheckBox>("usemap")->text(), shown);
    type("Level", "5");
    forget();
    clickHere();
    const QStringList problems = startProblems();
    if (c.arguments.empty()) {
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems[0].toStdString(), c.message);
        EXPECT_EQ(shownCommand().toStdString(), c.message) << "the tooltip says the same";
        EXPECT_TRUE(nothingStarted());
        return;
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.record.arguments, c.arguments);
    ASSERT_TRUE(waitFor([&] { return fs::exists(environment_); }));
    EXPECT_EQ(startedWith("SWGRP"), c.swgrp);

    // The tooltip's command (a note on options not taken may follow it),
    // pasted into bash, is the variable, the program and its arguments.
    std::string tooltip = shownCommand().toStdString();
    tooltip = tooltip.substr(0, tooltip.find("\n\n"));
    std::vector<std::string> words;
    if (!c.swgrp.empty())
        words.push_back("SWGRP=" + c.swgrp);
    words.push_back(start.program);
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    if (fs::exists("/bin/bash")) {
        EXPECT_EQ(wordsAsShellReads("/bin/bash", tooltip), words) << tooltip;
    }
    EXPECT_EQ(tooltip.find("\xef\xbf\xbd"), std::string::npos) << tooltip << ": no replacement mark";
    EXPECT_TRUE(gamesEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, NameBytesTest,
    ::testing::Values(
        NameCase {"SwExeTheMap", "sw.exe", false, {"-level5", "-map", kMap}, "", ""},
        NameCase {"VoidSWTheMap", "voidsw", false, {"-nosetup", "-level5", "-map", kMap}, "", ""},
        NameCase {"VoidSWTheAddon", "voidsw", true, {"-nosetup", "-level5", "-addon1"}, "", ""},
        NameCase {"JfswTheMap", "sw", false, {"-nosetup", "-level5", "-map", kMap}, "", ""},
        NameCase {"JfswTheAddon", "sw", true, {"-nosetup", "-level5"}, kAddon, ""},
        NameCase {"RazeTheMap", "raze", false,
                  {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "-map", kMap}, "", ""},
        NameCase {"RazeTheAddon", "raze", true,
                  {"-nosetup", "-gamegrp", "Shadow Warrior/" + kAddon, "+wait 10;levelstart 5"}, "", ""},
        NameCase {"TheDosGameTheMap", "dos", false, {}, "",
                  "The map " + kMapShown.toStdString()
                      + " cannot be given to the DOS program sw.exe: its name is not a DOS file name (at most 8 "
                        "letters or digits, a dot and at most 3 more, no blanks). Copy or rename the map to a name "
                        "such as T.MAP and choose it again."}),
    [](const auto& info) { return std::string(info.param.name); });

// A port on the PATH in a folder whose name is not UTF-8: chosen on the Setup
// page, stored, read back after a restart and started, by its own bytes.
TEST_F(FullGameTest, APortWhosePathIsNotUtf8IsStoredAndStartedByItsOwnBytes)
{
    const fs::path odd = root_ / "b\xe9n \xff";
    installPort(odd, "raze");
    const std::string program = (odd / "raze").string();
    // VoidSW, which "here" would start first, on the PATH too: the one stored
    // is the one that starts.
    installPort(bin_, "voidsw");
    kestrune::testing::setEnvironment("PATH", (bin_.string() + ":" + odd.string()).c_str());
    form();
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    ASSERT_TRUE(openFolder(form().setupPage()->folderList(), QString::fromStdString(game_.string())));
    ASSERT_TRUE(listsSettle(form()));
    const QString shown = QString::fromStdString(kestrune::showableUtf8(program));
    doubleClickItem(child<QAbstractItemView>("File1"), shown);
    clickSave();
    ASSERT_TRUE(closeProblems().isEmpty());
    EXPECT_EQ(fileText(root_ / "Kestrune.cfg"), "\"" + gameFolder().toStdString() + "\"\r\n\"" + program + "\"\r\n");

    form_.reset();
    EXPECT_EQ(form().gameProgram().bytes(), program) << "read back as it was stored";
    forget();
    clickHere();
    EXPECT_TRUE(startProblems().isEmpty());
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.program, program);
    EXPECT_TRUE(gamesEnded());
}
