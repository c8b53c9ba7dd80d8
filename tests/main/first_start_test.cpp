// A first start: no game folder stored, the installed game is looked for off
// the window's thread and offered.

#include "main_window_fixture.h"

#include <QListWidget>

#include "core/game_finder.h"
#include "platform/helper_process.h"
#include "windows/main/folder_list.h"
#include "windows/main/setup_page.h"
#include "windows/main/tab_control.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cctype>
#include <future>

using namespace kestrune::windows;

using namespace kestrune::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Binary mode keeps "\r\n" as it lies on disk, so the tests can compare the config byte for byte.
// A file that is missing or cannot be opened gives an empty string, not a failure.
std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives the first visible top-level widget with this object name, or null. A dialog that is closed
// but not yet deleted does not count, so the tests can use null as "nothing is being asked".
QWidget* visibleTopLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Each test gets a home folder of its own with no config in the test's root. The usual path is
// install() or dataOnly() to lay out the disk, one of the search makers, then start(), which shows
// the window with that search.
class FirstStartTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below work inside its root_. Removing the config
        // is what makes this a first start; fs::remove does not mind if there is none.
        MainWindowTest::SetUp();
        fs::remove(root_ / "Kestrune.cfg");
        home_ = root_ / "home";
        fs::create_directories(home_);
    }

    void TearDown() override
    {
        // An offer can still be open here: a failed ASSERT leaves its test early, and
        // TheOfferNamesThePortAndYesStoresTheFolder ends with the list on screen. Both kinds are
        // closed before the base takes the rest down.
        for (const char* name : {"foundGame", "foundGames"})
            if (QWidget* w = visibleTopLevel(name))
                w->close();
        MainWindowTest::TearDown();
    }

    // An installed copy: the stand-in as sw.exe, SW.GRP and a map.
    QString install(const fs::path& relative)
    {
        const fs::path folder = home_ / relative;
        fs::create_directories(folder);
        // copy_file throws if the target exists, so a test can install into the same relative
        // folder just once.
        fs::copy_file(KESTRUNE_STANDIN, folder / "sw.exe");
        std::ofstream(folder / "SW.GRP") << "data";
        std::ofstream(folder / "found.map") << "map";
        // Canonical and with a closing slash, the form the window shows and stores, so that
        // callers can compare the result with texts and config bytes directly.
        return QString::fromStdString(fs::canonical(folder).string()) + "/";
    }

    GameSearch::Search searchHome() const
    {
        // The lambda holds its own copy of the path, not the fixture's this. The search runs off
        // the window's thread and may go on after the window is gone.
        const fs::path home = home_;
        return [home](const std::atomic<bool>& cancel) {
            return kestrune::platform::findInstalledGamesApart(home, false, cancel); // as the program searches
        };
    }

    // The system of the test's own: a PATH of one folder, bin, and the
    // folders of /usr under system.
    fs::path bin() const { return root_ / "bin"; }
    fs::path system() const { return root_ / "system"; }
    kestrune::platform::SearchSystem searchSystem() const { return {bin().string(), system()}; }
    GameSearch::Search searchHomeAndSystem() const
    {
        // Both values are copied for the same reason as in searchHome(). Besides the home folder
        // this search sees a PATH and system folders made by the test, so ports installed on the
        // real machine do not change the result.
        const fs::path home = home_;
        const kestrune::platform::SearchSystem system = searchSystem();
        return [home, system](const std::atomic<bool>& cancel) {
            return kestrune::platform::findInstalledGamesApart(home, false, cancel, {}, system);
        };
    }


    // The game's data alone: "~/…" in the home folder, "/…" under the system's root.
    fs::path dataOnly(const std::string& where) const
    {
        // The leading "/" has to go: joining a path with an absolute one drops the left side, and
        // the test would write to the real /usr. "/usr/share/games/raze" becomes
        // system/usr/share/games/raze, and "~/.jfsw" becomes .jfsw in home_.
        const fs::path folder = where[0] == '~' ? home_ / where.substr(2) : system() / where.substr(1);
        fs::create_directories(folder);
        std::ofstream(folder / "sw.grp") << "data";
        // No closing slash here, unlike install(): the search results are compared with this path
        // as it is, and tests of the window's texts add the slash themselves.
        return fs::canonical(folder);
    }

    // The search has to be set before show(), since the window starts it from work queued by its
    // showing. The new window is built before an old one in form_ is destroyed, so a test that
    // starts twice resets form_ first.
    Form1& start(GameSearch::Search search)
    {
        form_ = std::make_unique<Form1>();
        form_->setGameSearch(std::move(search));
        form_->show();
        // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has
        // to return one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }

    fs::path home_;
};

} // namespace

TEST_F(FirstStartTest, OneFolderFoundYesStoresItAsSaveChangesDoes)
{
    const QString folder = install("Games/Shadow Warrior");
    start(searchHome());
    QWidget* shown = nullptr;
    // qWaitFor keeps the event loop turning, which the search's report needs to reach the window.
    // The condition also stores the box it found, so it need not be looked up again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = visibleTopLevel("foundGame")) != nullptr; }, 10000));
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Shadow Warrior was found in " + folder + ". Use it?");
    // Yes has to be the default button, because the test answers with Return below and expects the
    // folder to be stored.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    EXPECT_EQ(box->parentWidget(), form_.get());
    EXPECT_TRUE(form_->gamePath().empty()) << "nothing is stored before the answer";

    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->setupPage()->saving(); }, 15000)); // stored in a helper
    const std::string stored = fileBytes(root_ / "Kestrune.cfg");
    // One line: the folder in quotes with its closing slash, ended by "\r\n". The file is read
    // only after saving() has turned false, as the writing goes on after the key press.
    EXPECT_EQ(stored, "\"" + folder.toStdString() + "\"\r\n");
    EXPECT_EQ(form_->gamePath().bytes(), folder.toStdString());
    EXPECT_EQ(child<QLabel>("TestPath")->accessibleName(), folder);
    // The lists are filled after the path is set, so their items can be compared only once they
    // have settled.
    ASSERT_TRUE(listsSettle(form()));
    EXPECT_EQ(itemTexts(child<QAbstractItemView>("Mapper")), QStringList{"found.map"});

    // "Save changes" on the Setup page with the same folder writes the same bytes.
    fs::remove(root_ / "Kestrune.cfg");
    child<TabControl>("SSTab1")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
    // chopped(1) takes off the closing slash that install() adds, giving openFolder the plain
    // folder path.
    ASSERT_TRUE(openFolder(child<FolderList>("Dir1"), folder.chopped(1)));
    doubleClickItem(child<QAbstractItemView>("File1"), "sw.exe");
    clickSave();
    // Compared with the bytes read before the file was removed, so this checks that the offer and
    // the Setup page write the same config.
    EXPECT_EQ(fileBytes(root_ / "Kestrune.cfg"), stored);
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(FirstStartTest, NoStoresNothingAndALaterStartAsksAgain)
{
    install("GOG Games/Shadow Warrior");
    // The second round meets the same disk as the first. Had No left a mark that counts as an
    // answer, the box would not come up again and the wait would fail.
    for (int run = 0; run < 2; ++run) {
        start(searchHome());
        QWidget* shown = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = visibleTopLevel("foundGame")) != nullptr; }, 10000));
        auto* box = qobject_cast<QMessageBox*>(shown);
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        EXPECT_FALSE(fs::exists(root_ / "Kestrune.cfg"));
        EXPECT_TRUE(form_->gamePath().empty());
        // Shown again in the same run: not asked again.
        form_->hide();
        form_->show();
        // Checking at once would prove nothing, as a second search would start from queued work.
        // That work has to be done before the absence of a search and of a box means something.
        ASSERT_TRUE(postedWorkDone()) << "what the window does after it is shown";
        EXPECT_FALSE(form_->gameSearch()->isRunning());
        EXPECT_EQ(visibleTopLevel("foundGame"), nullptr);
        form_.reset();
    }
}

TEST_F(FirstStartTest, SeveralFoundAShortListTheFirstSelectedReturnChooses)
{
    // The list is expected in this order, which is not that of the sorted paths: there ".wine"
    // would come before both "GOG Games" and "Games".
    const QString first = install("GOG Games/Shadow Warrior");
    const QString second = install("Games/sw");
    const QString third = install(".wine/drive_c/SW");
    start(searchHome());
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = visibleTopLevel("foundGames")) != nullptr; }, 10000));
    auto* list = dialog->findChild<QListWidget*>("foundGameList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), first);
    EXPECT_EQ(list->item(1)->text(), second);
    EXPECT_EQ(list->item(2)->text(), third);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->currentItem()->isSelected());
    EXPECT_EQ(QApplication::focusWidget(), list);

    // Row 0 is current at first, so Down moves to row 1 and Return has to store the second folder.
    // Storing the first whatever the selection would fail the check of the config.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->setupPage()->saving(); }, 15000)); // stored in a helper
    EXPECT_EQ(fileBytes(root_ / "Kestrune.cfg"), "\"" + second.toStdString() + "\"\r\n");
    EXPECT_EQ(form_->gamePath().bytes(), second.toStdString());
}

TEST_F(FirstStartTest, NothingFoundShowsNothing)
{
    fs::create_directories(home_ / "Games/empty");
    std::atomic<bool> done {false};
    start([&, search = searchHome()](const std::atomic<bool>& cancel) {
        auto result = search(cancel);
        // Set before the result is returned, so done alone is too early a sign. The wait below
        // also asks that the search is no longer running.
        done = true;
        return result;
    });
    // The search is over, and its report has reached the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load() && !form_->gameSearch()->isRunning(); }, 10000));
    ASSERT_TRUE(postedWorkDone());
    EXPECT_EQ(visibleTopLevel("foundGame"), nullptr);
    EXPECT_EQ(visibleTopLevel("foundGames"), nullptr);
    EXPECT_TRUE(closeProblems().isEmpty());
}

TEST_F(FirstStartTest, AStoredFolderOrAnUnreadableConfigStartsNoSearch)
{
    install("Games/Shadow Warrior");
    // Two ways of not being a first start: a config that names a folder, and a config that is
    // there but cannot be read, made here by a folder that bears the file's name.
    for (bool stored : {true, false}) {
        if (stored)
            writeConfig("\"" + gameFolder().toStdString() + "\"\r\n");
        else
            fs::create_directories(root_ / "unreadable" / "Kestrune.cfg");
        // The second round moves into the folder holding the unreadable config, so that the
        // relative name Kestrune.cfg leads to it. The old current folder is put back at the end of
        // the round, since it belongs to the whole process and later tests would inherit the
        // change.
        const fs::path here = fs::current_path();
        if (!stored)
            fs::current_path(root_ / "unreadable");
        std::atomic<bool> called {false};
        start([&](const std::atomic<bool>&) {
            called = true;
            return kestrune::FinderResult {};
        });
        // A search would start from the window's queued work after its
        // showing, and run until its report has come back after that.
        ASSERT_TRUE(postedWorkDone()) << stored;
        EXPECT_FALSE(called) << stored;
        EXPECT_FALSE(form_->gameSearch()->isRunning()) << stored;
        // What was closed is not checked here, unlike in the tests that expect no problems.
        // Closing it keeps a message of one round out of the next.
        closeProblems();
        form_.reset();
        fs::current_path(here);
    }
}

TEST_F(FirstStartTest, TheWindowAnswersWhileTheSearchRunsAndClosingCancelsIt)
{
    const QString folder = install("Games/Shadow Warrior");
    // The promise is the test's hold on the search: the search does its real work, then waits
    // until set_value(). This gives a stretch of time in which the search is surely running,
    // however fast the machine.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> searching {false};
    const GameSearch::Search realSearch = searchHome();
    Form1& f = start([&, released](const std::atomic<bool>& cancel) {
        searching = true;
        auto result = realSearch(cancel);
        released.wait(); // held by the test
        return result;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return searching.load(); }, 10000));

    // Meanwhile the window takes clicks and keys and its timers run.
    auto* tabs = child<TabControl>("SSTab1");
    // A click on tab 3 and then Left, which leads to tab 2, show that mouse and keys are both
    // handled while the search is held.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    EXPECT_EQ(tabs->currentIndex(), 3);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->currentIndex(), 2);
    QTimer timer;
    QSignalSpy tick(&timer, &QTimer::timeout);
    timer.start(10);
    // The timer can fire only if the event loop turns. It is set to 10 ms, and the long limit is
    // there for slow machines alone.
    EXPECT_TRUE(tick.wait(10000));
    EXPECT_TRUE(f.gameSearch()->isRunning());
    EXPECT_EQ(visibleTopLevel("foundGame"), nullptr);

    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleTopLevel("foundGame") != nullptr; }, 10000));
    EXPECT_TRUE(qobject_cast<QMessageBox*>(visibleTopLevel("foundGame"))->text().contains(folder));
    visibleTopLevel("foundGame")->close();
    form_.reset();

    // Closing the window while a search runs tells it to stop and waits for
    // nothing: the search ends by itself.
    std::atomic<bool> stopped {false};
    std::promise<void> go;
    std::shared_future<void> closed = go.get_future().share();
    searching = false;
    start([&, closed](const std::atomic<bool>& cancel) {
        searching = true;
        // Holds the search until the window has been destroyed. If the destructor waited for the
        // search, each would wait for the other and the test would hang at the reset.
        closed.wait();
        // The flag is read here after the window is gone, so it has to outlive the window. A
        // search that is never told to stop would stay in this loop, and stopped would remain
        // false.
        while (!cancel)
            std::this_thread::sleep_for(5ms);
        stopped = true;
        return kestrune::FinderResult {};
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return searching.load(); }, 10000));
    form_.reset(); // would not come back, were the search waited for
    go.set_value();
    // Waiting here also keeps the locals alive that the lambda holds by reference; setting stopped
    // is its last use of them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped.load(); }, 10000));
}

namespace {

// One case of the table below: game data without a program of its own, the ports at hand, and the
// offer expected from the two.
struct DataAlone {
    std::string data; // where the data lies alone
    std::vector<std::string> path; // what the PATH folder holds
    std::string port; // "VoidSW bin/voidsw", "jfsw system/usr/games/sw"; empty: offered with its own program;
                      // "-": not offered
};

// GoogleTest finds this by argument lookup in the type's namespace and uses it to show the
// parameter when a case fails.
void PrintTo(const DataAlone& c, std::ostream* os)
{
    *os << c.data << " with";
    for (const std::string& entry : c.path)
        *os << " " << entry;
}

// Builds 39 cases: eight places with three PATHs each (24), six single ones, and three places of
// Raze with three PATHs each (9).
std::vector<DataAlone> dataAloneCases()
{
    const std::string places[] = {"~/.jfsw",
                                  "~/.config/voidsw",
                                  "/usr/share/games/jfsw",
                                  "/usr/local/share/games/jfsw",
                                  "/usr/share/games/voidsw",
                                  "/usr/local/share/games/voidsw",
                                  "~/.local/share/Steam/steamapps/common/Shadow Warrior Classic",
                                  "~/GOG Games/Shadow Warrior Classic Complete"};
    std::vector<DataAlone> cases;
    for (const std::string& place : places) {
        cases.push_back({place, {"voidsw"}, "VoidSW bin/voidsw"});
        cases.push_back({place, {"sw"}, "jfsw bin/sw"});
        cases.push_back({place, {}, "-"});
    }
    // With both on the PATH VoidSW is expected, even though the data lies in ~/.jfsw.
    cases.push_back({"~/.jfsw", {"sw", "voidsw"}, "VoidSW bin/voidsw"});
    cases.push_back({"~/.jfsw", {"sw?"}, "-"});
    // The bin folder on the PATH stays empty here; the port is found in the system's usr/games
    // instead.
    cases.push_back({"~/.jfsw", {"usr/games/sw"}, "jfsw system/usr/games/sw"});
    cases.push_back({"~/Games/Shadow Warrior", {"voidsw"}, "-"}); // where the ports never look
    cases.push_back({"~/.config/voidsw", {"voidsw", "here/sw.exe"}, ""}); // its own program comes first
    cases.push_back({"~/.jfsw", {"raze", "sw"}, "jfsw bin/sw"});
    // Raze's own places: looked in only when Raze is installed, and offered with it.
    for (const char* place : {"~/.config/raze", "/usr/share/games/raze", "/usr/local/share/games/raze"}) {
        cases.push_back({place, {"raze"}, "Raze bin/raze"});
        cases.push_back({place, {"voidsw", "raze"}, "Raze bin/raze"});
        cases.push_back({place, {"voidsw", "sw"}, "-"});
    }
    return cases;
}

// "~/.jfsw" with "sw?" as HomeJfswWithOtherSw.
std::string caseName(const DataAlone& c)
{
    // GoogleTest wants test names that are unique and made of letters, digits and underscores, so
    // the path is turned into words. "~/.config/voidsw" with "raze" gives
    // HomeConfigVoidswWithRaze.
    std::string name = c.data[0] == '~' ? "Home" : "";
    const auto add = [&name](const std::string& text) {
        bool up = true;
        // Each character that is no letter or digit is dropped and makes the next one a capital:
        // "/usr/share" gives UsrShare. The casts matter, as the cctype functions are undefined for
        // negative char values.
        for (const char ch : text) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                up = true;
                continue;
            }
            name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            up = false;
        }
    };
    add(c.data);
    name += "With";
    if (c.path.empty())
        name += "Nothing";
    // "sw?" needs a wording of its own. Its question mark would be dropped, and the name would be
    // the same as that of the case with "sw" in the same folder.
    for (const std::string& entry : c.path)
        add(entry == "sw?" ? "other sw" : entry);
    return name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one FirstStartTest already has.
class DataAloneTest : public FirstStartTest, public ::testing::WithParamInterface<DataAlone> {};

} // namespace

TEST_P(DataAloneTest, AFolderOfTheDataAloneIsOfferedWithThePortOnThePath)
{
    const DataAlone& c = GetParam();
    fs::create_directories(bin());
    const fs::path data = dataOnly(c.data);
    // The start of an entry decides where the program goes: "here/sw.exe" beside the data,
    // "usr/games/sw" into system/usr/games, and a bare name such as "voidsw" into bin.
    for (const std::string& entry : c.path) {
        if (entry.rfind("here/", 0) == 0)
            fs::copy_file(KESTRUNE_STANDIN, data / entry.substr(5));
        else if (entry.rfind("usr/", 0) == 0)
            installPort(system() / fs::path(entry).parent_path(), fs::path(entry).filename().string());
        else
            installPort(bin(), entry);
    }
    std::atomic<bool> cancel {false};
    const kestrune::FinderResult found
        = kestrune::platform::findInstalledGamesApart(home_, false, cancel, {}, searchSystem());
    // The two lists run side by side: ports[i] belongs to folders[i]. Their sizes are compared
    // first because front() is used below.
    ASSERT_EQ(found.folders.size(), found.ports.size());
    if (c.port == "-") {
        EXPECT_TRUE(found.folders.empty());
        return;
    }
    ASSERT_EQ(found.folders, std::vector<fs::path> {data});
    const kestrune::FoundProgram& port = found.ports.front();
    std::string named;
    // An empty port means the folder is offered with its own program; named then stays empty and
    // matches the empty text in the table. Otherwise the temporary root is taken off the path,
    // giving for example "jfsw system/usr/games/sw".
    if (!port.empty())
        named = kestrune::portName(port.port) + (" " + fs::path(port.path).lexically_relative(root_).string());
    EXPECT_EQ(named, c.port);
}

INSTANTIATE_TEST_SUITE_P(Places, DataAloneTest, ::testing::ValuesIn(dataAloneCases()),
                         [](const auto& info) { return caseName(info.param); });

TEST_F(FirstStartTest, TheOfferNamesThePortAndYesStoresTheFolder)
{
    installPort(bin(), "voidsw");
    const QString data = QString::fromStdString(dataOnly("~/.config/voidsw").string()) + "/";
    const QString port = QString::fromStdString((bin() / "voidsw").string());
    start(searchHomeAndSystem());
    QWidget* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = visibleTopLevel("foundGame")) != nullptr; }, 10000));
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Shadow Warrior was found in " + data + " (with VoidSW, " + port + "). Use it?");

    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->setupPage()->saving(); }, 15000)); // stored in a helper
    // The port is named in the offer, yet only the folder is stored. A folder found for Raze gets
    // a second line, as the next test shows.
    EXPECT_EQ(fileBytes(root_ / "Kestrune.cfg"), "\"" + data.toStdString() + "\"\r\n");
    EXPECT_EQ(form_->gamePath().bytes(), data.toStdString());
    EXPECT_TRUE(closeProblems().isEmpty());
    form_.reset();

    // Several: each folder of the data alone named with its port in the list.
    fs::remove(root_ / "Kestrune.cfg");
    const QString game = install("GOG Games/Shadow Warrior");
    start(searchHomeAndSystem());
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = visibleTopLevel("foundGames")) != nullptr; }, 10000));
    auto* list = dialog->findChild<QListWidget*>("foundGameList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // The complete copy comes first and without a note, since it has its own program. Only the
    // folder of data alone is followed by its port.
    EXPECT_EQ(list->item(0)->text(), game);
    EXPECT_EQ(list->item(1)->text(), data + " (with VoidSW, " + port + ")");
}

TEST_F(FirstStartTest, AFolderFoundForRazeIsStoredWithRaze)
{
    // VoidSW would come first without a stored program.
    installPort(bin(), "voidsw");
    installPort(bin(), "raze");
    const QString data = QString::fromStdString(dataOnly("~/.config/raze").string()) + "/";
    const std::string raze = (bin() / "raze").string();
    start(searchHomeAndSystem());
    QWidget* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = visibleTopLevel("foundGame")) != nullptr; }, 10000));
    auto* box = qobject_cast<QMessageBox*>(shown);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Shadow Warrior was found in " + data + " (with Raze, " + QString::fromStdString(raze)
                               + "). Use it?");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->setupPage()->saving(); }, 15000)); // stored in a helper
    // Two lines, each in quotes and ended by "\r\n": first the folder, then Raze's program.
    // Without the second line VoidSW, which is also on the PATH, would be taken.
    EXPECT_EQ(fileBytes(root_ / "Kestrune.cfg"), "\"" + data.toStdString() + "\"\r\n\"" + raze + "\"\r\n");
    EXPECT_TRUE(closeProblems().isEmpty());
}
