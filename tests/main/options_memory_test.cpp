// The start options remembered per game folder through the real main window:
// set, kept, and set again after a restart, for two folders; a map gone since
// is not chosen again; a damaged file gives the defaults; a folder and a map
// whose names are not UTF-8 come back by their bytes.

#include "main_window_fixture.h"
#include "core/utf8.h"
#include "windows/main/options_memory.h"

#include <QCheckBox>
#include <QLineEdit>

namespace kestrune::testing {
namespace {

class OptionsMemoryTest : public MainWindowTest {
protected:
    std::filesystem::path memoryFile() const { return root_ / "config" / "kestrune" / "options"; }

    // Kestrune ended and started again: a new memory read from its file, a
    // new window, its lists read and the options set again.
    Form1& restarted()
    {
        if (form_)
            form_->keepOptions();
        if (memory_) {
            EXPECT_TRUE(memory_->waitForWrites(std::chrono::seconds(10)));
        }
        form_.reset();
        memory_ = std::make_unique<OptionsMemory>(memoryFile());
        form_ = std::make_unique<Form1>();
        form_->setOptionsMemory(memory_.get());
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        settle();
        return *form_;
    }

    void settle()
    {
        EXPECT_TRUE(listsSettle(*form_));
        EXPECT_TRUE(postedWorkDone());
        EXPECT_TRUE(listsSettle(*form_));
        EXPECT_TRUE(postedWorkDone());
    }

    // Another folder stored on the Setup page.
    void store(const std::filesystem::path& folder)
    {
        form_->setupPage()->storeFolder(kestrune::NativePath(folder.string() + "/"));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form_->setupPage()->saving(); }, 15000));
        settle();
    }

    void chooseMap(const QString& name)
    {
        auto* usemap = child<QCheckBox>("usemap");
        if (!usemap->isChecked())
            QTest::mouseClick(usemap, Qt::LeftButton, {}, QPoint(4, usemap->height() / 2));
        ASSERT_TRUE(usemap->isChecked());
        doubleClickItem(child<QAbstractItemView>("Mapper"), name);
        EXPECT_EQ(usemap->text(), name);
    }

    void type(const char* box, const QString& text)
    {
        auto* edit = child<QLineEdit>(box);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    void tick(const char* box)
    {
        auto* check = child<QCheckBox>(box);
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
    }

    std::unique_ptr<OptionsMemory> memory_;
};

TEST_F(OptionsMemoryTest, EachFolderGetsItsOwnOptionsBackAfterARestart)
{
    const std::filesystem::path second = root_ / "Second";
    std::filesystem::create_directories(second);
    std::filesystem::copy_file(KESTRUNE_STANDIN, second / "sw.exe");
    std::ofstream(second / "d.map") << "demo";

    restarted(); // nothing remembered yet: the classic start states
    EXPECT_EQ(child<QLineEdit>("Level")->text(), "1");
    type("Level", "3");
    type("Skills", "2");
    tick("UseSkillLevel");
    tick("monst");
    chooseMap("b.map");
    store(second); // the first folder's options kept; the second has none yet
    type("Level", "7");
    tick("monst"); // off
    tick("nodemo");
    tick("nometers");
    chooseMap("d.map");

    Form1& f = restarted(); // in the second folder, as Kestrune.cfg says
    LaunchOptions o = f.optionsPage()->launchOptions();
    EXPECT_EQ(o.level, "7");
    EXPECT_TRUE(o.noDemos && o.noMeters && o.useSkill && o.useMap);
    EXPECT_FALSE(o.noMonsters || o.noPrediction);
    EXPECT_EQ(o.map, "d.map");
    EXPECT_EQ(child<QCheckBox>("usemap")->text(), "d.map");
    EXPECT_TRUE(child<QAbstractItemView>("Mapper")->isEnabled());

    store(game_); // back in the first: its own options
    o = f.optionsPage()->launchOptions();
    EXPECT_EQ(o.level, "3");
    EXPECT_EQ(o.skill, "2");
    EXPECT_TRUE(o.useSkill && o.noMonsters && o.useMap);
    EXPECT_FALSE(o.noDemos || o.noMeters || o.noPrediction);
    EXPECT_EQ(o.map, "b.map");
    EXPECT_EQ(child<QCheckBox>("usemap")->text(), "b.map");
    EXPECT_EQ(f.commandText().toStdString().find(" -level3 -monst -s2 -map b.map") != std::string::npos, true)
        << f.commandText().toStdString();
}

TEST_F(OptionsMemoryTest, AMapGoneSinceIsNotChosenAgain)
{
    restarted();
    tick("nopred");
    chooseMap("b.map");
    restarted();
    EXPECT_EQ(form_->optionsPage()->launchOptions().map, "b.map");

    std::filesystem::remove(game_ / "b.map");
    Form1& f = restarted();
    const LaunchOptions o = f.optionsPage()->launchOptions();
    EXPECT_TRUE(o.noPrediction);
    EXPECT_FALSE(o.useMap);
    EXPECT_EQ(o.map, "");
    EXPECT_FALSE(child<QCheckBox>("usemap")->isChecked());
    EXPECT_EQ(child<QCheckBox>("usemap")->text(), "Use map");
    EXPECT_FALSE(child<QAbstractItemView>("Mapper")->isEnabled());
}

TEST_F(OptionsMemoryTest, ADamagedFileGivesTheDefaultsAndKestruneCfgStays)
{
    std::filesystem::create_directories(memoryFile().parent_path());
    std::ofstream(memoryFile(), std::ios::binary) << "Kestrune start options\nfolder=" << game_.string()
                                                   << "/\nlevel=%Z9\nno-monsters=1\n";
    const std::string cfg = "\"" + gameFolder().toStdString() + "\"\r\n";
    Form1& f = restarted();
    EXPECT_EQ(f.optionsPage()->launchOptions(), LaunchOptions());
    EXPECT_EQ(f.gamePath().bytes(), gameFolder().toStdString());
    tick("monst");
    restarted(); // written whole again
    EXPECT_TRUE(form_->optionsPage()->launchOptions().noMonsters);
    std::ifstream in(root_ / "Kestrune.cfg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), cfg);
}

#ifndef _WIN32
TEST_F(OptionsMemoryTest, AFolderAndAMapNotInUtf8ComeBackByTheirBytes)
{
    const std::string folderName = "sw \xFF\xE9";
    const std::filesystem::path folder = root_ / folderName;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KESTRUNE_STANDIN, folder / "sw.exe");
    const std::string mapName = "\xE9t\xE9.map";
    std::ofstream(folder / mapName) << "demo";
    writeConfig("\"" + folder.string() + "/\"\r\n");
    restarted();
    type("Level", "2");
    chooseMap(QString::fromStdString(kestrune::showableUtf8(mapName)));
    ASSERT_EQ(form_->optionsPage()->launchOptions().map, mapName);
    Form1& f = restarted();
    EXPECT_EQ(f.gamePath().bytes(), folder.string() + "/");
    const LaunchOptions o = f.optionsPage()->launchOptions();
    EXPECT_EQ(o.level, "2");
    EXPECT_TRUE(o.useMap);
    EXPECT_EQ(o.map, mapName);
    EXPECT_EQ(child<QCheckBox>("usemap")->text(), QString::fromStdString(kestrune::showableUtf8(mapName)));
}
#endif

} // namespace
} // namespace kestrune::testing
