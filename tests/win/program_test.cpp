// The whole Windows program, under wine: the real windows, the real Win32
// process start, the Win32 stand-in as the game.

#include "app/program.h"
#include "platform/activation_watch.h"
#include "platform/game_watch.h"
#include "platform/launcher.h"
#include "tests/main/here_gap.h"
#include "win_support.h"
#include "windows/main/main_window.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/splash_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace kestrune::windows;

using namespace kestrune;
using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

// The folder of this test program: the cross tree's tests/win/.
fs::path here() { return standinProgram().parent_path(); }

// Keeps this thread's Qt events running while it waits, so timers, painting and queued calls can
// bring the condition about. The condition is tried before the deadline is looked at, so one that
// came true during the last pause still counts.
bool qtWaitFor(const std::function<bool()>& done, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs the event loop until what was posted to it before this call has been
// handled: one thread's posted events are handled in the order they came.
bool postedWorkDone(int ms = 15000)
{
    bool reached = false;
    // Declared after the flag, so it is destroyed first. If the wait times out, its destruction
    // drops the queued call, which then can't write to a flag that is gone.
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return qtWaitFor([&reached] { return reached; }, ms);
}

// Looks through all levels below the window for a child with both this type and this object name.
// A missing one is reported by name as a test failure, and null is returned.
template <typename T> T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class WindowsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Blanks and letters outside ASCII and outside the ANSI code page.
        game_ = dir_.path() / pathFromUtf8("Shadow Warrior \xC3\xBC \xE5\xBD\xB1");
        fs::create_directories(game_);
        fs::copy_file(standinProgram(), game_ / L"sw.exe");
        std::ofstream(game_ / L"sw.cfg", std::ios::binary) << "[Setup]\r\n";
        std::ofstream(game_ / L"arena.map", std::ios::binary) << "map";
        run_ = dir_.path() / L"run";
        fs::create_directories(run_);
        // The line is the folder in quotes with a trailing backslash. Binary mode keeps CR LF as
        // written; text mode would turn it into CR CR LF.
        std::ofstream(run_ / L"Kestrune.cfg", std::ios::binary) << "\"" << pathToUtf8(game_) << "\\\"\r\n";
        record_ = dir_.path() / L"record.txt";
        // Set in this process's own environment, which a game started from here inherits unless it
        // is given another.
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_RECORD", record_.c_str());
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", L"6");
        previous_ = fs::current_path();
        fs::current_path(run_);
    }
    void TearDown() override
    {
        // Windows does not remove a folder that is a process's current one, so the run folder is
        // left before the temporary folder goes.
        fs::current_path(previous_);
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_RECORD", nullptr);
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", nullptr);
        // Just one test sets this, but it is cleared after each, so that no later game ends in a
        // way its test did not ask for. Clearing a variable that is not set does no harm.
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_END", nullptr);
    }

    // The splash, once it has drawn everything, then "Ok": the main window.
    Form1* throughTheSplash(kestrune::app::Program& program)
    {
        // The checks in here are EXPECT, because ASSERT needs a function that returns nothing.
        // Callers assert on the returned window instead, which is null when the click opened none.
        program.start();
        Form5* splash = program.splash();
        EXPECT_TRUE(qtWaitFor([&] { return !splash->timer1()->isActive() && splash->command1()->isVisible(); }))
            << "the splash offers \"Ok\"";
        QTest::mouseClick(splash->command1(), Qt::LeftButton);
        // Read straight after the click with no wait between, so the button's handler has to make
        // the main window before it returns.
        Form1* main = program.mainWindow();
        EXPECT_NE(main, nullptr) << "\"Ok\" opens the main window";
        if (main) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        }
        return main;
    }

    TempDir dir_ {"kestrune program"};
    fs::path game_, run_, record_, previous_;
};

} // namespace

TEST_F(WindowsProgramTest, HereStartsTheGameMaximizedInFrontAndSayonaraEndsTheProgram)
{
    kestrune::app::Program program;
    Form1* main = throughTheSplash(program);
    ASSERT_NE(main, nullptr);
    child<TabControl>(main, "SSTab1")->setCurrentIndex(0);
    // Made before the click, so that a watch that finishes early is not missed.
    QSignalSpy watched(main->launcher()->activationWatch(), &kestrune::platform::ActivationWatch::finished);

    QTest::mouseClick(child<QLabel>(main, "Label3"), Qt::LeftButton, {}, QPoint(3, 3));

    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); })) << "the game did not start";
    EXPECT_EQ(rec.workingFolder, pathToUtf8(game_)) << "the game starts in its own folder";
    EXPECT_EQ(rec.arguments, std::vector<std::string> {"-level1"});
    // The command line is waited for on its own: that the record can be read does not yet mean
    // that this value is in it.
    ASSERT_TRUE(waitFor([&] { return !stateValue(record_, "commandline").empty(); }));
    EXPECT_EQ(stateValue(record_, "commandline"), "\"" + pathToUtf8(game_ / L"sw.exe") + "\" -level1");
    EXPECT_EQ(stateValue(record_, "show"), std::to_string(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(waitFor([&] {
        // One reading serves both values, so they are not put together from two different moments.
        const auto state = readState(record_);
        return state.count("maximized") && state.at("maximized") == "1" && state.at("active") == "1";
    })) << "maximized="
        << stateValue(record_, "maximized") << " active=" << stateValue(record_, "active");

    // The game ends on its own; the watch over it ends with it.
    const HWND window = reinterpret_cast<HWND>(std::stoull(stateValue(record_, "window")));
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    ASSERT_NE(pid, 0u);
    // The right to wait is all that is asked for. While this handle is open the process id can't
    // pass to another process.
    const HANDLE game = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(game, nullptr);
    // A timeout of 0 only asks whether the process has ended and returns at once, so the outer
    // wait decides how long this may take.
    EXPECT_TRUE(waitFor([&] { return WaitForSingleObject(game, 0) == WAIT_OBJECT_0; }, 20000));
    CloseHandle(game);
    // The count comes first because wait() only notices signals that arrive after it is called;
    // one that came while the game was being waited for would be lost.
    EXPECT_TRUE(watched.count() > 0 || watched.wait(15000));

    // "Sayonara" on the Exit page ends the event loop: the program returns from main.
    child<TabControl>(main, "SSTab1")->setCurrentIndex(3);
    auto* sayonara = child<QAbstractButton>(main, "Command2");
    ASSERT_EQ(sayonara->text(), QStringLiteral("Sayonara"));
    // The click is queued so that it happens inside exec(). A quit asked for before the loop runs
    // would have no effect, and exec() would then go on.
    QTimer::singleShot(0, sayonara, [sayonara] { QTest::mouseClick(sayonara, Qt::LeftButton); });
    // Turns a button that does nothing into a failure instead of a hang: after 15 seconds the loop
    // ends with 1, where the check expects 0.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QApplication::exit(1); });
    guard.start(15000);
    EXPECT_EQ(QApplication::exec(), 0) << "\"Sayonara\" did not end the program";
    guard.stop();
    // Quitting has let go of the windows, hidden, before the loop returned.
    EXPECT_EQ(program.mainWindow(), nullptr);
    // Top-level widgets may still exist after the loop, as long as none of them is visible.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() || [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                return false;
        return true;
    }()) << "a window is still on screen";
}

// The game's end, heard through its process handle: one that fails at once
// is a message naming it and how it ended; one that ends well is none.
TEST_F(WindowsProgramTest, AGameThatFailsAtOnceIsAMessageNamingIt)
{
    struct Case {
        const wchar_t* end;
        const char* message; // empty: no message
    };
    const Case cases[] = {{L"fail", "exited with status 1 "}, {L"ok", ""}};
    // One program serves both cases, the failing game first, so the second also shows that no
    // message is carried over from the first.
    kestrune::app::Program program;
    Form1* main = throughTheSplash(program);
    ASSERT_NE(main, nullptr);
    child<TabControl>(main, "SSTab1")->setCurrentIndex(0);
    const std::string shown = pathToUtf8(game_ / L"sw.exe");
    for (const Case& c : cases) {
        const std::string name = pathToUtf8(c.end);
        // Set before the click, because the game gets its copy of the environment when it starts.
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_END", c.end);
        std::error_code ec;
        // Without this, the record of the case before would pass for proof that this game started.
        // On the first round there may be none, and the error code takes that quietly.
        fs::remove(record_, ec);
        QSignalSpy ended(main->launcher()->gameWatch(), &kestrune::platform::GameWatch::ended);
        QTest::mouseClick(child<QLabel>(main, "Label3"), Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(ended.count() > 0 || ended.wait(20000)) << name << ": the game's end was not heard";
        Recorded rec;
        EXPECT_TRUE(readRecord(record_, rec)) << name << ": the game did not start";
        // The signal's second argument is the text of the failure, empty when the game ended well.
        const std::string failure = ended.at(0).at(1).toString().toStdString();
        // What the end set off for later (a message held back) has run.
        ASSERT_TRUE(postedWorkDone()) << name;
        QStringList problems;
        // Message windows are found by object name among the visible top-level widgets. Each is
        // closed once its text is taken, so that the next case counts only its own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("problem") && w->isVisible()) {
                problems << w->property("text").toString();
                w->close();
            }
        if (*c.message) {
            // The failure must begin with the full path and then the status. The blank after the 1
            // matters: without it, a status of 10 or 127 would match too.
            EXPECT_EQ(failure.rfind(shown + " " + c.message, 0), 0u) << failure;
            // The first line, or the whole text when it has no line break. Its ending may be "at
            // once." or a number of seconds, since how long the game ran differs from run to run.
            const std::string sentence = failure.substr(0, failure.find('\n'));
            EXPECT_TRUE(sentence.ends_with(" at once.") || sentence.ends_with(" second.")
                        || sentence.ends_with(" seconds."))
                << failure;
            // Exactly one message, with the same text the signal carried.
            EXPECT_EQ(problems, QStringList {QString::fromStdString(failure)}) << name;
        } else {
            EXPECT_EQ(failure, "") << name;
            EXPECT_TRUE(problems.isEmpty()) << name << ": " << problems.join("|").toStdString();
        }
        EXPECT_EQ(main->launcher()->gameWatch()->running(), 0) << name;
    }
}

// On Windows the sentence is set in the system's own classic font: "here"
// still sits in the gap the blanks leave after "click".
TEST_F(WindowsProgramTest, HereSitsInTheGapOfTheSentence)
{
    kestrune::app::Program program;
    Form1* main = throughTheSplash(program);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(hereOutsideTheGap(main).toStdString(), "");
}

// Every window, walked by the screenshot tool as a person would, pictured.
TEST(WindowsScreenshots, EveryWindowIsPictured)
{
    // Two levels up from tests/win/ is the top of the cross tree, where the tool, the demo game
    // and the pictures have their folders.
    const fs::path tool = here() / L".." / L".." / L"tools" / L"screenshots" / L"kestrune_screenshots.exe";
    const fs::path demo = here() / L".." / L".." / L"demo-game";
    const fs::path out = here() / L".." / L".." / L"screenshots";
    ASSERT_TRUE(fs::exists(tool)) << pathToUtf8(tool);
    ASSERT_TRUE(fs::exists(demo / L"sw.exe")) << pathToUtf8(demo);
    std::error_code ec;
    // Pictures of an earlier run are removed first, or they would pass for new ones if the tool
    // wrote nothing.
    fs::remove_all(out, ec);

    QProcess shots;
    // The tool's own output goes to this program's output, where it can be read next to a failure.
    shots.setProcessChannelMode(QProcess::ForwardedChannels);
    shots.start(QString::fromStdWString(tool.wstring()),
                {QString::fromStdWString(demo.wstring()), QString::fromStdWString(out.wstring())});
    ASSERT_TRUE(shots.waitForStarted(20000)) << shots.errorString().toStdString();
    ASSERT_TRUE(shots.waitForFinished(120000)) << "the screenshot tool did not end";
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(shots.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shots.exitCode(), 0);
    for (const char* name :
         {"splash", "main-run", "main-options", "main-setup", "main-exit", "viewer", "help", "about"}) {
        // A file that is missing or can't be read gives a null picture with width and height 0, so
        // all three checks name it.
        const QImage picture(QString::fromStdWString((out / (std::string(name) + ".png")).wstring()));
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_GT(picture.width(), 100) << name;
        EXPECT_GT(picture.height(), 100) << name;
    }
}

// A resource's name is either a string or a small number stored in the pointer itself, which must
// not be read as text: number 1 becomes "1". Returning TRUE keeps the listing going; stopping at
// the first would hide a second manifest.
BOOL CALLBACK listName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<std::string>*>(names)->push_back(
        IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : pathToUtf8(name));
    return TRUE;
}

// kestrune.exe's manifest, as the system's loader reads it from the resource
// section: one, resource 1, and nothing added beside it by the static Qt or
// the linker.
TEST(WindowsExecutable, CarriesItsManifest)
{
    const fs::path exe = here() / L".." / L".." / L"kestrune.exe";
    // Loaded as data, so none of the program's code runs and its imports are not resolved, while
    // its resources can still be looked up.
    const HMODULE module
        = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << pathToUtf8(exe) << ": " << platform::systemMessage(GetLastError());
    std::vector<std::string> names;
    EnumResourceNamesW(module, RT_MANIFEST, listName, reinterpret_cast<LONG_PTR>(&names));
    EXPECT_EQ(names, std::vector<std::string> {"1"});
    std::string manifest;
    // The bytes lie in the loaded file and have no terminator, so they are copied by their size
    // before FreeLibrary takes them away. If a step finds nothing, the text stays empty and the
    // assertion below stops the test.
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST))
        if (const HGLOBAL loaded = LoadResource(module, found))
            manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    FreeLibrary(module);
    ASSERT_NE(manifest, "");
    // Each entry is looked for as literal text, so a change of spacing or attribute order in the
    // manifest fails here as well, even if the meaning is the same.
    for (const char* entry : {
             // Per-monitor DPI awareness v2, else v1; "true/pm" for Windows before 10 1607.
             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
             "PerMonitor</dpiAwareness>",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
             "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
             "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>", // Vista
             "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>", // 7
             "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>", // 8
             "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>", // 8.1
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", // 10 and 11
         })
        EXPECT_NE(manifest.find(entry), std::string::npos) << entry << "\n" << manifest;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // One application object serves all tests, since Qt allows one at a time and widgets need it.
    // Google Test has already taken its own options out of the arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    // Tests close windows while the program goes on. If the last closed window ended the loop,
    // exec() could return 0 without "Sayonara" having asked for it.
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    return RUN_ALL_TESTS();
}
