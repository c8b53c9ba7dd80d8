#include "platform/process.h"
#include "standin_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;

namespace {

class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = makeTempDir("kestrune-start");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_STANDIN_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_SECONDS", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        unsetenv("KESTRUNE_STANDIN_RECORD");
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    fs::path record_;
};

} // namespace

TEST_F(StartTest, TheGameGetsExactlyItsArgumentsAndFolder)
{
    const fs::path game = dir_ / "My Games" / "Shadow Warrior";
    fs::create_directories(game);
    fs::copy_file(KESTRUNE_STANDIN, game / "sw.exe");

    const std::vector<std::string> args = {
        "-level1; touch pwned", "-s$(touch pwned)", "-map", "Lost Temple.map", "\"quoted\" 'too'",
        "`touch pwned`", "", "a\\b",
    };
    const std::string folder = (game / "").string();
    const fs::path log = dir_ / "state" / "game.log";
    platform::Started started = platform::startProgram(folder + "sw.exe", args, folder, log.string());
    ASSERT_TRUE(started.ok()) << started.error;
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(started.child.pid(), started.pid);
    EXPECT_GE(started.child.endHandle(), 0) << "a pidfd says when it ends";
    EXPECT_EQ(started.child.logPath(), log.string());
    // Our child, in a session of its own.
    EXPECT_EQ(getsid(static_cast<pid_t>(started.pid)), static_cast<pid_t>(started.pid));
    EXPECT_FALSE(started.child.ending()) << "it runs";

    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.workingFolder, game.string());
    EXPECT_EQ(rec.arguments, args);
    EXPECT_FALSE(fs::exists(game / "pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));

    // Once the stand-in has ended, activation says so; asked, the child says
    // how it ended and is reaped.
    EXPECT_TRUE(waitFor([&] { return platform::activateWindow(started.pid) == platform::Activation::Gone; }));
    std::optional<platform::Ending> ending;
    EXPECT_TRUE(waitFor([&] { return (ending = started.child.ending()).has_value(); }));
    EXPECT_FALSE(ending->failed());
    EXPECT_EQ(waitpid(static_cast<pid_t>(started.pid), nullptr, WNOHANG), -1) << "no zombie";
    EXPECT_EQ(errno, ECHILD);
}

TEST(Ending, SaysHowTheProgramEnded)
{
    EXPECT_EQ(platform::describeEnding({false, 1}), "exited with status 1");
    EXPECT_EQ(platform::describeEnding({true, 11}), "was ended by signal 11 (Segmentation fault)");
    EXPECT_EQ(platform::describeEnding({true, 6}), "was ended by signal 6 (Aborted)");
    EXPECT_FALSE((platform::Ending{false, 0}.failed()));
    EXPECT_TRUE((platform::Ending{true, 9}.failed()));
}

TEST(Ending, TheEarlyFailureSaysWhenInWords)
{
    struct Case {
        double seconds;
        const char* words;
    };
    const Case cases[]
        = {{0.0, "at once"},        {0.4, "at once"},         {0.99, "at once"},        {1.0, "after 1 second"},
           {1.4, "after 1 second"}, {1.6, "after 2 seconds"}, {3.0, "after 3 seconds"}, {9.96, "after 10 seconds"}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::whenInWords(c.seconds), c.words) << c.seconds;

    const platform::Child none; // no log
    EXPECT_EQ(platform::earlyFailureMessage("sw.exe", {false, 1}, 0.2, none), "sw.exe exited with status 1 at once.");
    EXPECT_EQ(platform::earlyFailureMessage("sw.exe", {true, 11}, 3.1, none),
              "sw.exe was ended by signal 11 (Segmentation fault) after 3 seconds.");
}

TEST(GameLog, LiesUnderTheStateFolder)
{
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string before = saved ? saved : "";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(platform::gameLogPath(), "/state/kestrune/game.log");
    setenv("XDG_STATE_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", "/home/me", 1);
    EXPECT_EQ(platform::gameLogPath(), "/home/me/.local/state/kestrune/game.log");
    setenv("HOME", savedHome.c_str(), 1);
    if (saved)
        setenv("XDG_STATE_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

TEST_F(StartTest, ARelativeProgramIsTakenFromTheCurrentFolder)
{
    fs::copy_file(KESTRUNE_STANDIN, dir_ / "sw.exe");
    const fs::path work = dir_ / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const platform::Started started = platform::startProgram("sw.exe", {"-level2"}, work.string());
    fs::current_path(before);
    ASSERT_TRUE(started.ok()) << started.error;
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.workingFolder, work.string());
    EXPECT_EQ(rec.arguments, std::vector<std::string>{"-level2"});
}

TEST_F(StartTest, FailuresNameTheProgramAndTheReason)
{
    const fs::path notExecutable = dir_ / "plain.exe";
    std::ofstream(notExecutable) << "not a program";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path folder = dir_ / "folder.exe";
    fs::create_directories(folder);
    const fs::path garbage = dir_ / "garbage.exe";
    std::ofstream(garbage) << "\x01\x02\x03 not a program";
    fs::permissions(garbage, fs::perms::owner_all);

    struct Case {
        fs::path program;
        std::string workingFolder;
        std::string reason;
    };
    const Case cases[] = {
        {dir_ / "missing" / "sw.exe", "", "No such file or directory"},
        {notExecutable, "", "Permission denied"},
        {folder, "", "it is a folder"},
        {garbage, "", "not a program this system can run"},
        {KESTRUNE_STANDIN, (dir_ / "no such folder").string(), "cannot enter its folder"},
    };
    for (const Case& c : cases) {
        const platform::Started started = platform::startProgram(c.program.string(), {"-level1"}, c.workingFolder);
        EXPECT_FALSE(started.ok()) << c.program;
        EXPECT_EQ(started.pid, 0);
        EXPECT_NE(started.error.find(c.program.string()), std::string::npos) << started.error;
        EXPECT_NE(started.error.find(c.reason), std::string::npos) << started.error;
    }
    EXPECT_FALSE(fs::exists(record_));
}
