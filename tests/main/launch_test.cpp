// "here" starts the real stand-in game with the options of the Options page.

#include "main_window_fixture.h"

#include "platform/activation_watch.h"
#include "windows/main/options_page.h"
#include "windows/main/run_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>

using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

class LaunchTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        record_ = root_ / "record.txt";
        setenv("KESTRUNE_STANDIN_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_SECONDS", "1", 1);
        // The stand-in inherits the offscreen platform of the test.
    }
    void TearDown() override
    {
        unsetenv("KESTRUNE_STANDIN_RECORD");
        MainWindowTest::TearDown();
    }
    void clickHere() { QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton, {}, QPoint(3, 3)); }
    void tick(const char* name) { QTest::mouseClick(child<QCheckBox>(name), Qt::LeftButton, {}, QPoint(5, 8)); }
    void type(const char* name, const QString& text)
    {
        child<QLineEdit>(name)->selectAll();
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
    type("Level", "3; touch pwned");
    type("Skills", "2");
    tick("usemap");
    doubleClickItem(child<QListWidget>("Mapper"), "c.Map");

    const QString expected = gameFolder() + "sw.exe -level3; touch pwned -nopredict -monst -nometers -s2 -map c.Map";
    EXPECT_EQ(form().commandText(), expected) << "the tooltip of \"here\"";

    QSignalSpy watched(form().activationWatch(), &kestrune::platform::ActivationWatch::finished);
    clickHere();
    EXPECT_TRUE(closeProblems().isEmpty());

    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.workingFolder, game_.string()) << "the game starts in its own folder";
    EXPECT_EQ(rec.arguments, (std::vector<std::string>{"-level3; touch pwned", "-nopredict", "-monst",
                                                       "-nometers", "-s2", "-map", "c.Map"}));
    EXPECT_FALSE(fs::exists(game_ / "pwned"));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    // The watch ends once the game has gone, without waiting for anything.
    EXPECT_TRUE(watched.wait(15000));
}

TEST_F(LaunchTest, AGameFolderWithoutSwExeIsAMessage)
{
    fs::remove(game_ / "sw.exe");
    form();
    clickHere();
    const QStringList problems = closeProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(gameFolder() + "sw.exe")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains("No such file or directory"));
    EXPECT_TRUE(problems[0].contains("Setup page"));
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(child<QLineEdit>("Level")->text(), "1") << "the options are kept";
}

TEST_F(LaunchTest, UseMapWithoutAChosenMapStartsNothing)
{
    form();
    tick("usemap");
    clickHere();
    const QStringList problems = closeProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("No map chosen"));
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(LaunchTest, TheProgramIsFoundWhateverItsCase)
{
    fs::rename(game_ / "sw.exe", game_ / "SW.EXE");
    form();
    EXPECT_EQ(form().commandText(), gameFolder() + "SW.EXE -level1");
    clickHere();
    EXPECT_TRUE(closeProblems().isEmpty());
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.arguments, std::vector<std::string>{"-level1"});
}
