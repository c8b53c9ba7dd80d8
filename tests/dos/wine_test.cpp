// The Windows stand-in started the way Kestrune starts the game, through the
// real Wine under a private X server with openbox: it gets the command's
// arguments unchanged and the game folder as its working folder, and its
// window ends up maximized and active.

#include <gtest/gtest.h> // before the X11 headers, whose macros None and Bool it would meet
#include "watch_run.h"     // Qt's headers, too
#include "watch_run.h"     // Qt's headers, too

#include "core/launch_command.h"
#include "dos_support.h"
#include "platform/process.h"
#include "platform/start_plan.h"
#include "xserver.h"

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;

namespace {

// Ends every process of the prefix: its wine server, and what runs under it.
void endWine()
{
    const std::string wineserver = onPath("wineserver");
    if (wineserver.empty())
        return;
    for (const char* option : {"-k", "-w"}) { // end it, then wait until it has gone
        const pid_t pid = fork();
        if (pid == 0) {
            execl(wineserver.c_str(), wineserver.c_str(), option, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
}

class WineStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(KESTRUNE_STANDIN_WIN))
            GTEST_SKIP() << "skipped: the Windows stand-in " << KESTRUNE_STANDIN_WIN
                         << " has not been built (the windows_build test builds it)";
        if (onPath("wine").empty())
            GTEST_SKIP() << "skipped: wine is not installed (tools/setup.sh installs it)";
        const std::string problem = server_.start(true);
        if (!problem.empty() && server_.missingProgram())
            GTEST_SKIP() << "skipped: " << problem;
        ASSERT_EQ(problem, "");
        setenv("WINEPREFIX", KESTRUNE_WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1); // no offer to install Mono or Gecko
        dir_ = makeTempDir("kestrune-wine");
        game_ = dir_ / "Shadow Warrior";
        fs::create_directories(game_);
        fs::copy_file(KESTRUNE_STANDIN_WIN, game_ / "sw.exe");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_STANDIN_RECORD", asWindowsPath(record_).c_str(), 1);
        setenv("KESTRUNE_STANDIN_SECONDS", "60", 1);
        started_ = true;
    }
    void TearDown() override
    {
        endProcess(pid_);
        if (started_)
            endWine();
        server_.stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    XServer server_;
    fs::path dir_;
    fs::path game_;
    fs::path record_;
    std::int64_t pid_ = 0;
    bool started_ = false;
};

} // namespace

TEST_F(WineStartTest, TheGameGetsItsArgumentsAndFolderAndComesToTheFrontMaximized)
{
    LaunchOptions options;
    // The level must be a number of the game; the skill text reaches it as typed.
    options.useSkill = true;
    options.skill = "1; echo \"$(id)\"";
    options.noMonsters = true;
    options.useMap = true;
    options.map = "my map.map";
    const std::string gamePath = game_.string() + "/";
    const LaunchBuild build = buildLaunchCommand(NativePath(gamePath), nameOnDisk(gamePath, kProgramName), options);
    ASSERT_TRUE(build.ok()) << build.error;
    const platform::StartPlan plan = platform::planStart(build.command);
    ASSERT_TRUE(plan.ok()) << plan.error;
    EXPECT_EQ(plan.text, onPath("wine") + " " + build.command.text);

    const platform::Started started = platform::startProgram(plan.program, plan.arguments, plan.workingFolder);
    ASSERT_TRUE(started.ok()) << started.error;
    pid_ = started.pid;

    // A new prefix is set up first, which takes a while.
    Recorded recorded;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, recorded); }, std::chrono::seconds(180)))
        << "the stand-in did not start under wine";
    EXPECT_EQ(recorded.workingFolder, asWindowsPath(game_));
    EXPECT_EQ(recorded.arguments, build.command.arguments);

    // The program's watch, from before the stand-in's window is there (it
    // records its arguments first). Setting up a new prefix can take longer
    // than the watch lasts, hence not from the start.
    ensureApplication();
    platform::ActivationWatch watch;
    WatchReport report(watch);
    watch.watch(pid_);
    const auto result = report.wait(std::chrono::seconds(60));
    ASSERT_TRUE(result.has_value()) << "the watch did not end";
    ASSERT_EQ(*result, platform::Activation::Activated);
    EXPECT_TRUE(waitFor([&] {
        return stateValue(record_, "maximized") == "1" && stateValue(record_, "active") == "1";
    })) << "maximized=" << stateValue(record_, "maximized") << " active=" << stateValue(record_, "active");
}
