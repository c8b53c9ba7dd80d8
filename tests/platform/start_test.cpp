#include "platform/helper_process.h"
#include "platform/process.h"
#include "standin_run.h"
#include "stuck_mount.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <sys/stat.h>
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
        // remove_all needs the owner's rights on the folder, so they are added back first. The
        // error code keeps a failed cleanup from throwing out of TearDown.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    fs::path record_;
};

} // namespace

// No shell may come between Kestrune and the game. If one did, the touch commands among the
// arguments would leave a file named pwned in the game's folder or its parent.
TEST_F(StartTest, TheGameGetsExactlyItsArgumentsAndFolder)
{
    const fs::path game = dir_ / "My Games" / "Shadow Warrior";
    fs::create_directories(game);
    fs::copy_file(KESTRUNE_STANDIN, game / "sw.exe");

    // Spaces, quotes, an empty argument and a backslash would each be split, dropped or changed by
    // a shell. The record is read back one argument per line, so the empty one shows as an empty
    // line and none here may hold a line break.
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
    // The lambda stores the answer as well as testing it, so the ending that stopped the wait is
    // kept for the checks below.
    EXPECT_TRUE(waitFor([&] { return (ending = started.child.ending()).has_value(); }));
    EXPECT_FALSE(ending->failed());
    // A zombie would give its pid here and a running child 0; -1 with ECHILD means the child has
    // already been reaped.
    EXPECT_EQ(waitpid(static_cast<pid_t>(started.pid), nullptr, WNOHANG), -1) << "no zombie";
    EXPECT_EQ(errno, ECHILD);
}

// Variables asked for go over Kestrune's own; the rest of its environment stays.
TEST_F(StartTest, TheGameGetsTheVariablesAskedForOverKestrunesOwn)
{
    // The process's own environment still names record_, so a record at this other path, and none
    // at record_, shows that the variable passed to startProgram won.
    const fs::path other = dir_ / "other record.txt";
    const fs::path environment = dir_ / "environment.txt";
    setenv("KESTRUNE_STANDIN_ENVIRONMENT", environment.c_str(), 1);
    setenv("KESTRUNE_STANDIN_SECONDS", "1", 1);
    platform::Started started = platform::startProgram(
        KESTRUNE_STANDIN, {}, dir_.string(), {}, {"KESTRUNE_STANDIN_RECORD=" + other.string(), "SWGRP=my td.grp"});
    unsetenv("KESTRUNE_STANDIN_ENVIRONMENT");
    unsetenv("KESTRUNE_STANDIN_SECONDS");
    ASSERT_TRUE(started.ok()) << started.error;
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(other, rec); })) << "the record goes where the variable now says";
    EXPECT_FALSE(fs::exists(record_));
    ASSERT_TRUE(waitFor([&] { return fs::exists(environment); }));
    // One variable replaced, one added and one merely inherited. Repeated entries are kept, so a
    // name passed twice would make the list longer than expected.
    std::vector<std::string> seen;
    for (const std::string& line : readLines(environment))
        if (line.rfind("KESTRUNE_STANDIN_RECORD=", 0) == 0 || line.rfind("SWGRP=", 0) == 0
            || line.rfind("KESTRUNE_STANDIN_SECONDS=", 0) == 0)
            seen.push_back(line);
    // The order of an environment is not fixed, so it is sorted before the comparison.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> {"KESTRUNE_STANDIN_RECORD=" + other.string(),
                                               "KESTRUNE_STANDIN_SECONDS=1", "SWGRP=my td.grp"}))
        << "each once";
    EXPECT_TRUE(waitFor([&] { return started.child.ending().has_value(); }));
}

// The first member of an Ending tells whether a signal ended the program; the second is then the
// signal's number, otherwise the exit status. Status 0 is no failure, a signal is one.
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
    // Anything under a second is "at once", so 0.99 is not rounded up. From there on the nearest
    // whole second counts: 1.4 gives 1, 1.6 gives 2, 9.96 gives 10, and only 1 takes the singular.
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
    // Copied, because the pointer from getenv may no longer hold the old value after setenv.
    const std::string before = saved ? saved : "";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(platform::gameLogPath(), "/state/kestrune/game.log");
    setenv("XDG_STATE_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", "/home/me", 1);
    EXPECT_EQ(platform::gameLogPath(), "/home/me/.local/state/kestrune/game.log");
    setenv("HOME", savedHome.c_str(), 1);
    // A variable that was not set is unset again, since an empty value is not the same as none for
    // whoever asks with getenv.
    if (saved)
        setenv("XDG_STATE_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

namespace {

// What lies at $XDG_STATE_HOME/kestrune when the game starts.
enum class LogFolder {
    Missing,
    MissingUnderATightUmask, // one that leaves the owner no rights to write
    LooseFolderOfOurs, // rwxrwxrwx, its game.log rw-r--r--
    LinkToTheUsersFolder,
    // Can only be set up by root, so this case is skipped for other users.
    AnotherUsersFolder,
};

struct LogFolderCase {
    const char* what;
    LogFolder folder;
    const char* reason; // in the message for a game that failed at once; empty: the log is kept
};

// googletest finds this by argument-dependent lookup; without it, it would print the bytes of the
// struct, pointers included.
void PrintTo(const LogFolderCase& c, std::ostream* out) { *out << c.what; }

// StartTest already is a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class GameLogFolder : public StartTest, public ::testing::WithParamInterface<LogFolderCase> { };

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_P(GameLogFolder, TheGameStartsAndItsLogStaysInAFolderOfKestrunesOwn)
{
    const LogFolderCase& c = GetParam();
    if (c.folder == LogFolder::AnotherUsersFolder && geteuid() != 0)
        GTEST_SKIP() << "skipped: giving a folder to another user needs root";
    const fs::path folder = dir_ / "state" / "kestrune";
    const fs::path log = folder / "game.log";
    const fs::path users = dir_ / "notes";
    const std::string precious = "the user's own game.log\n";
    const mode_t umaskBefore = ::umask(022); // only read: umask cannot be asked otherwise
    ::umask(umaskBefore);
    switch (c.folder) {
    case LogFolder::Missing:
        break;
    // 0277 takes the owner's write bit: a folder asked for with 0700 comes out as 0700 & ~0277 =
    // 0500. The 0700 expected below therefore cannot come from creation alone.
    case LogFolder::MissingUnderATightUmask:
        fs::create_directories(folder.parent_path()); // the folder alone is made under it
        ::umask(0277);
        break;
    // Both modes are wider than the 0700 and 0600 expected below, so the start has to tighten the
    // folder and must not go on writing to the old log.
    case LogFolder::LooseFolderOfOurs:
        fs::create_directories(folder);
        std::ofstream(log, std::ios::binary) << precious;
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
        break;
    case LogFolder::LinkToTheUsersFolder:
        fs::create_directories(users);
        std::ofstream(users / "game.log", std::ios::binary) << precious;
        fs::create_directories(folder.parent_path());
        fs::create_directory_symlink(users, folder);
        break;
    case LogFolder::AnotherUsersFolder:
        fs::create_directories(folder);
        std::ofstream(log, std::ios::binary) << precious;
        // Only the folder changes hands; the game.log in it keeps its owner, so the refusal has to
        // come from the folder.
        ASSERT_EQ(::chown(folder.c_str(), 4321, 4321), 0);
        break;
    }

    setenv("KESTRUNE_STANDIN_END", "fail", 1);
    setenv("KESTRUNE_STANDIN_SECONDS", "", 1);
    // The start runs under the umask of the case. That mask holds for the whole process, so it is
    // put back before any assertion can leave the test.
    platform::Started started = platform::startProgram(KESTRUNE_STANDIN, {"-level1"}, "", log.string());
    ::umask(umaskBefore);
    unsetenv("KESTRUNE_STANDIN_END");
    ASSERT_TRUE(started.ok()) << started.error;
    std::optional<platform::Ending> ending;
    ASSERT_TRUE(waitFor([&] { return (ending = started.child.ending()).has_value(); }));
    EXPECT_EQ(ending->value, 1) << "the game ran, and failed as asked";
    const std::string message = platform::earlyFailureMessage("sw.exe", *ending, 0.1, started.child);

    if (!*c.reason) {
        struct stat info { };
        // lstat does not follow links, so a link in place of the folder or the log would fail the
        // type checks.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        ASSERT_EQ(::lstat(log.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(started.child.logPath(), log.string());
        EXPECT_NE(fileText(log).find("standin: Could not find the game data\n"), std::string::npos);
        EXPECT_EQ(fileText(log).find(precious), std::string::npos) << "a new log in place of the last one";
        EXPECT_NE(message.find("Its last lines of output:"), std::string::npos) << message;
        EXPECT_NE(message.find("The whole output is in " + log.string() + "."), std::string::npos) << message;
        return;
    }
    // A folder that is not Kestrune's costs the game its log, not its start.
    EXPECT_EQ(started.child.logPath(), "");
    EXPECT_NE(message.find("The game's output was not kept: its folder " + folder.string() + " " + c.reason),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("a folder of its own"), std::string::npos) << message;
    if (c.folder == LogFolder::LinkToTheUsersFolder) {
        EXPECT_TRUE(fs::is_symlink(folder));
        EXPECT_EQ(fs::read_symlink(folder), users);
        EXPECT_EQ(fileText(users / "game.log"), precious) << "the link's folder is left as it was";
        // The one entry is the user's game.log: nothing else was left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(users), fs::directory_iterator()), 1);
    } else {
        EXPECT_EQ(fileText(log), precious) << "the other user's folder is left as it was";
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// The text of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, GameLogFolder,
    ::testing::Values(LogFolderCase {"Missing", LogFolder::Missing, ""},
                      LogFolderCase {"MissingUnderATightUmask", LogFolder::MissingUnderATightUmask, ""},
                      LogFolderCase {"LooseFolderOfOurs", LogFolder::LooseFolderOfOurs, ""},
                      LogFolderCase {"LinkToTheUsersFolder", LogFolder::LinkToTheUsersFolder, "is a symbolic link"},
                      LogFolderCase {"AnotherUsersFolder", LogFolder::AnotherUsersFolder,
                                     "belongs to another user (user id 4321)"}),
    [](const ::testing::TestParamInfo<LogFolderCase>& info) { return std::string(info.param.what); });

// The program lies in dir_ and not in the working folder, so the start fails if the name is looked
// up only after entering that folder.
TEST_F(StartTest, ARelativeProgramIsTakenFromTheCurrentFolder)
{
    fs::copy_file(KESTRUNE_STANDIN, dir_ / "sw.exe");
    const fs::path work = dir_ / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const platform::Started started = platform::startProgram("sw.exe", {"-level2"}, work.string());
    // The current folder belongs to the whole process, so it is put back before an assertion can
    // end the test and TearDown removes dir_.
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
    // With no execute bit at all, even root is refused, so the case holds for every user.
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path folder = dir_ / "folder.exe";
    fs::create_directories(folder);
    const fs::path garbage = dir_ / "garbage.exe";
    std::ofstream(garbage) << "\x01\x02\x03 not a program";
    // Executable, so that the refusal comes from the contents and not from the permissions.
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

// The game folder on a FUSE mount that never answers: only the forked child
// enters it, and is given up once it has said nothing for the helpers'
// silence; the thread that asked for the start comes back with a message
// naming the folder. Were the folder entered on that thread (as posix_spawn's
// chdir does, its parent waiting for the child's exec), it would stay in the
// kernel for good. Checked in a copy of this program in the mount's namespace.
TEST_F(StartTest, AGameFolderThatNeverAnswersIsGivenUpAndNamed)
{
    // True only in the copy started by runInside below; the first run skips this block and sets up
    // the mount.
    if (const char* stuck = StuckMount::insideMountPoint()) {
        const std::string folder = std::string(stuck) + "/";
        // The start runs on a thread of its own and hands its result over through the promise, so
        // a start that hangs fails the test at the time limit instead of holding it.
        std::promise<platform::Started> started;
        std::future<platform::Started> result = started.get_future();
        std::thread worker([&] { started.set_value(platform::startProgram(KESTRUNE_STANDIN, {}, folder, {})); });
        if (result.wait_for(platform::helperSilence() + std::chrono::seconds(3)) != std::future_status::ready) {
            worker.detach(); // held; the run is ended from outside
            FAIL() << "the start did not come back within the silence and a margin";
        }
        worker.join();
        // Shows that the start really reached the mount; an earlier refusal would also come back
        // in time.
        EXPECT_GE(StuckMount::heldIn(StuckMount::insideLog()), 1) << "the child never asked the mount";
        const platform::Started got = result.get();
        EXPECT_FALSE(got.ok());
        EXPECT_EQ(got.pid, 0);
        EXPECT_EQ(got.error, std::string("Could not start ") + KESTRUNE_STANDIN + ": the file system of the game folder "
                      + folder + " does not answer.");
        return;
    }

    fs::create_directories(dir_ / "stuck");
    StuckMount mount(KESTRUNE_STUCK_FUSE, dir_ / "stuck", dir_ / "fuse.log");
    // A mount that cannot be had here skips the test; one that went wrong fails it.
    if (!mount.skip().empty())
        GTEST_SKIP() << mount.skip();
    ASSERT_EQ(mount.error(), "");
    // The name has to stay that of this very test, since the copy runs the test named here. An
    // empty answer means the run inside passed.
    EXPECT_EQ(mount.runInside("StartTest.AGameFolderThatNeverAnswersIsGivenUpAndNamed",
                              {"KESTRUNE_HELPER_SILENCE_MS=1000"}, std::chrono::seconds(30)),
              "");
}
