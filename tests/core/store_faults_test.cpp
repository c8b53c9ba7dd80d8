// Kestrune.cfg against what a POSIX system can put in its way: pipes, devices,
// links, huge files, saves at the same moment, full and read-only file
// systems. Reading gives a message and loses nothing; a save leaves the old or
// the new content, never a mix, and nothing beside it.

#include "core/file_io.h"
#include "core/game_folder_store.h"
#include "core/utf8.h"
#include "tests/support/normal_user.h"
#include "tests/support/private_mounts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <sched.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::readBytes;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

namespace {

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What lies at a path, to compare before and after: its kind, where a link
// leads, and a regular file's size and (when small) bytes.
std::string describe(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    std::string text = std::to_string(static_cast<int>(own.type()));
    if (fs::is_symlink(own))
        text += " -> " + fs::read_symlink(path, ec).string();
    if (fs::is_regular_file(path, ec)) {
        const auto size = fs::file_size(path, ec);
        text += " size " + std::to_string(size);
        if (size < 4096)
            text += " " + readBytes(path);
    }
    return text;
}

// Runs call, which may hang on a pipe; if it does not end in time, release
// opens the pipe's other end so it can, and the case fails.
template <class Result>
Result withinSeconds(const char* name, std::function<Result()> call, std::function<void()> release)
{
    auto running = std::async(std::launch::async, call);
    if (running.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << name << ": still waiting after 10 s";
        release();
    }
    return running.get();
}

// Opens a pipe's writing end without waiting, which lets a reader that is
// stuck in open go on; a pipe nobody reads is left as it is.
void releasePipe(const fs::path& pipe)
{
    const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
        ::write(fd, "x", 1);
        ::close(fd);
    }
}

const std::string kOld = "\"/games/sw/\"\r\n";

struct BadFile {
    const char* name;
    std::function<void(const fs::path& cfg)> make;
    std::string gamePath;
    std::string error; // a part of the message; empty: no message at all
};

} // namespace

TEST(GameFolderStoreFaults, BadFilesGiveAMessageAndLoseNothing)
{
    using namespace std::string_literals;
    const BadFile cases[] = {
        {"missing", [](const fs::path&) {}, "", ""},
        {"a link that leads nowhere", [](const fs::path& cfg) { fs::create_symlink("nowhere.cfg", cfg); }, "", ""},
        {"a link to a good file",
         [](const fs::path& cfg) {
             writeBytes(cfg.parent_path() / "real.cfg", kOld);
             fs::create_symlink("real.cfg", cfg);
         },
         "/games/sw/", ""},
        {"a folder", [](const fs::path& cfg) { fs::create_directory(cfg); }, "", "it is a folder, not a file"},
        {"a pipe", [](const fs::path& cfg) { ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0); }, "",
         "it is not a regular file"},
        {"a link to a pipe",
         [](const fs::path& cfg) {
             ASSERT_EQ(::mkfifo((cfg.parent_path() / "pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", cfg);
         },
         "", "it is not a regular file"},
        {"a link to /dev/zero", [](const fs::path& cfg) { fs::create_symlink("/dev/zero", cfg); }, "",
         "it is not a regular file"},
        {"a link to /dev/null", [](const fs::path& cfg) { fs::create_symlink("/dev/null", cfg); }, "",
         "it is not a regular file"},
        {"a link to itself", [](const fs::path& cfg) { fs::create_symlink(cfg.filename(), cfg); }, "",
         "Too many levels of symbolic links"},
        {"1 GB of NUL bytes",
         [](const fs::path& cfg) {
             writeBytes(cfg, "");
             fs::resize_file(cfg, std::uintmax_t(1) << 30); // sparse: nothing is written
         },
         "", "its first line is longer than 65536 bytes"},
        {"a few NUL bytes", [](const fs::path& cfg) { writeBytes(cfg, std::string(40, '\0') + "\r\n"); }, "",
         "NUL bytes"},
        {"a quoted folder with a NUL byte", [](const fs::path& cfg) { writeBytes(cfg, "\"/games\0/sw/\"\r\n"s); }, "",
         "NUL bytes"},
        {"a folder longer than the system allows",
         [](const fs::path& cfg) { writeBytes(cfg, "\"/" + std::string(5000, 'a') + "/\"\r\n"); }, "",
         "longer than this system allows (4095)"},
        {"the longest folder the system allows",
         [](const fs::path& cfg) { writeBytes(cfg, "/" + std::string(4093, 'a') + "/\r\n"); },
         "/" + std::string(4093, 'a') + "/", ""},
        {"a good first line and a megabyte after it",
         [](const fs::path& cfg) { writeBytes(cfg, kOld + std::string(1 << 20, 'x')); }, "/games/sw/", ""},
    };
    for (const BadFile& c : cases) {
        TempDir dir("kestrune-faults");
        const fs::path cfg = dir.path() / kConfigFileName;
        c.make(cfg);
        const std::string before = describe(cfg);
        const FolderRead read = withinSeconds<FolderRead>(
            c.name, [&] { return readGameFolder(cfg); }, [&] { releasePipe(cfg); });
        EXPECT_EQ(read.gamePath.bytes(), c.gamePath) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(read.error, "") << c.name;
        } else {
            EXPECT_NE(read.error.find(c.error), std::string::npos) << c.name << ": " << read.error;
            EXPECT_NE(read.error.find(cfg.string()), std::string::npos) << c.name << ": " << read.error;
        }
        EXPECT_EQ(describe(cfg), before) << c.name << ": nothing changes";
    }
}

namespace {

struct SaveFault {
    const char* name;
    std::function<void(const fs::path& cfg)> make; // after the old content was stored
    std::string folder;
    std::string error; // a part of the message; empty: the save succeeds
};

} // namespace

TEST(GameFolderStoreFaults, SaveFaultsLeaveTheOldOrTheNewContent)
{
    const auto replaceBy = [](std::function<void(const fs::path&)> make) {
        return [make](const fs::path& cfg) {
            fs::remove(cfg);
            make(cfg);
        };
    };
    const SaveFault cases[] = {
        {"a folder in place of the file", replaceBy([](const fs::path& cfg) { fs::create_directory(cfg); }), "/new/",
         "it is a folder, not a file"},
        {"a pipe in place of the file",
         replaceBy([](const fs::path& cfg) { ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0); }), "/new/",
         "it is not a regular file"},
        {"a link to /dev/null", replaceBy([](const fs::path& cfg) { fs::create_symlink("/dev/null", cfg); }), "/new/",
         "it is not a regular file"},
        {"a link to itself", replaceBy([](const fs::path& cfg) { fs::create_symlink(cfg.filename(), cfg); }), "/new/",
         "Too many levels of symbolic links"},
        {"a link into a folder that does not exist",
         replaceBy([](const fs::path& cfg) { fs::create_symlink("gone/real.cfg", cfg); }), "/new/",
         "No such file or directory"},
        {"a folder whose name holds a line feed", [](const fs::path&) {}, "/games/new\nline/", "line break"},
        {"a folder whose name holds a carriage return", [](const fs::path&) {}, "/games/new\rline/", "line break"},
        {"the old temporary name taken by a link",
         [](const fs::path& cfg) {
             writeBytes(cfg.parent_path() / "victim", std::string(2000, 'v'));
             fs::create_symlink("victim", cfg.parent_path() / "Kestrune.cfg.new");
         },
         "/new/", ""},
        {"the old temporary name taken by a pipe",
         [](const fs::path& cfg) { ASSERT_EQ(::mkfifo((cfg.parent_path() / "Kestrune.cfg.new").c_str(), 0644), 0); },
         "/new/", ""},
        {"the old temporary name taken by a folder",
         [](const fs::path& cfg) { fs::create_directory(cfg.parent_path() / "Kestrune.cfg.new"); }, "/new/", ""},
    };
    for (const SaveFault& c : cases) {
        TempDir dir("kestrune-faults");
        const fs::path cfg = dir.path() / kConfigFileName;
        writeBytes(cfg, kOld);
        c.make(cfg);
        const std::string before = describe(cfg);
        std::set<std::string> names = namesIn(dir.path());
        names.insert(kConfigFileName);
        const std::string error = withinSeconds<std::string>(
            c.name, [&] { return storeGameFolder(cfg, NativePath(c.folder)); }, [&] { releasePipe(cfg); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(readBytes(cfg), encodeGameFolder(NativePath(c.folder))) << c.name;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(cfg.string()), std::string::npos) << c.name << ": " << error;
            EXPECT_EQ(describe(cfg), before) << c.name << ": the old file stays as it was";
        }
        EXPECT_EQ(namesIn(dir.path()), names) << c.name << ": nothing left beside it";
        if (fs::exists(dir.path() / "victim")) {
            EXPECT_EQ(readBytes(dir.path() / "victim"), std::string(2000, 'v')) << c.name;
        }
    }
}

TEST(GameFolderStoreFaults, AFolderThatMayNotBeWrittenKeepsTheOldContent)
{
    TempDir dir("kestrune-faults");
    const fs::path cfg = dir.path() / kConfigFileName;
    writeBytes(cfg, kOld);
    // Others may enter the folder and read the file, nobody but its owner may
    // write into it, and the owner may not either.
    fs::permissions(dir.path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
                        | fs::perms::others_read | fs::perms::others_exec);
    const kestrune::testing::NormalUserRun run
        = kestrune::testing::runAsNormalUser([&] { return storeGameFolder(cfg, NativePath("/new/")); });
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.result, "Could not store the game folder in " + cfg.string() + ": Permission denied.");
    EXPECT_EQ(readBytes(cfg), kOld);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string> {"Kestrune.cfg"});
}

TEST(GameFolderStoreFaults, WhatLiesUnderATemporaryNameIsLeftAlone)
{
    TempDir dir("kestrune-faults");
    const fs::path cfg = dir.path() / kConfigFileName;
    writeBytes(cfg, kOld);
    const fs::path victim = dir.path() / "victim";
    writeBytes(victim, std::string(2000, 'v'));
    // The first three names are taken by a link, a pipe and a folder.
    fs::create_symlink("victim", temporaryFileFor(cfg, 7));
    ASSERT_EQ(::mkfifo(temporaryFileFor(cfg, 8).c_str(), 0644), 0);
    fs::create_directory(temporaryFileFor(cfg, 9));
    const auto taken = namesIn(dir.path());

    const std::string error = withinSeconds<std::string>(
        "taken names", [&] { return replaceFileContent(cfg, "\"/new/\"\r\n", 7); },
        [&] { releasePipe(temporaryFileFor(cfg, 8)); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(readBytes(cfg), "\"/new/\"\r\n");
    EXPECT_EQ(readBytes(victim), std::string(2000, 'v'));
    EXPECT_TRUE(fs::is_symlink(temporaryFileFor(cfg, 7)));
    EXPECT_EQ(namesIn(dir.path()), taken);

    // With every name it tries taken, the save gives up with a message.
    for (std::uint32_t n = 100; n < 200; ++n)
        fs::create_directory(temporaryFileFor(cfg, n));
    EXPECT_EQ(replaceFileContent(cfg, "\"/newer/\"\r\n", 100), "File exists");
    EXPECT_EQ(readBytes(cfg), "\"/new/\"\r\n");
}

TEST(GameFolderStoreFaults, StoresThroughALinkAndKeepsTheFilesMode)
{
    TempDir dir("kestrune-faults");
    const fs::path cfg = dir.path() / kConfigFileName;
    fs::create_directory(dir.path() / "dotfiles");
    const fs::path real = dir.path() / "dotfiles" / "Kestrune.cfg";

    // A relative link, then a chain of two: the file at the end is written.
    writeBytes(real, kOld);
    fs::create_symlink("dotfiles/Kestrune.cfg", cfg);
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/new/")), "");
    EXPECT_TRUE(fs::is_symlink(cfg));
    EXPECT_EQ(fs::read_symlink(cfg), "dotfiles/Kestrune.cfg");
    EXPECT_EQ(readBytes(real), "\"/new/\"\r\n");
    EXPECT_EQ(namesIn(dir.path() / "dotfiles"), std::set<std::string> {"Kestrune.cfg"});

    fs::remove(cfg);
    fs::create_symlink(dir.path() / "middle", cfg);
    fs::create_symlink("dotfiles/Kestrune.cfg", dir.path() / "middle");
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/newer/")), "");
    EXPECT_TRUE(fs::is_symlink(cfg) && fs::is_symlink(dir.path() / "middle"));
    EXPECT_EQ(readGameFolder(cfg).gamePath.bytes(), "/newer/");

    // A link whose file is not there yet: the file is made where it leads.
    fs::remove(real);
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/first/")), "");
    EXPECT_TRUE(fs::is_symlink(cfg));
    EXPECT_EQ(readBytes(real), "\"/first/\"\r\n");

    // The mode stays; a new file gets what the umask leaves of rw-rw-rw-.
    for (const mode_t mode : {0600, 0640, 0664, 0444}) {
        ASSERT_EQ(::chmod(real.c_str(), mode), 0);
        // A read-only file in a writable folder is replaced all the same.
        EXPECT_EQ(storeGameFolder(cfg, NativePath("/mode/")), "") << std::oct << mode;
        struct stat info { };
        ASSERT_EQ(::stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    fs::remove(cfg);
    const mode_t mask = ::umask(027);
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/fresh/")), "");
    ::umask(mask);
    struct stat info { };
    ASSERT_EQ(::lstat(cfg.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // The owner stays too, where the one saving may give files away.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(cfg.c_str(), 4321, 4322), 0);
        ASSERT_EQ(storeGameFolder(cfg, NativePath("/owned/")), "");
        ASSERT_EQ(::stat(cfg.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

TEST(GameFolderStoreFaults, SavesAtTheSameMomentEachLeaveOneWholeFile)
{
    TempDir dir("kestrune-faults");
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/start/")), "");

    // Four programs save folders of different lengths as fast as they can,
    // while this one reads: every read finds one whole text.
    constexpr int kSavers = 4;
    constexpr int kRounds = 400;
    std::set<std::string> folders = {"/start/"};
    std::vector<pid_t> savers;
    for (int i = 0; i < kSavers; ++i) {
        const std::string folder = "/games/" + std::string(static_cast<std::size_t>(1 + 13 * i), char('a' + i)) + "/";
        folders.insert(folder);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int round = 0; round < kRounds; ++round)
                failures += !storeGameFolder(cfg, NativePath(folder)).empty();
            ::_exit(failures > 0 ? 1 : 0);
        }
        savers.push_back(pid);
    }
    int reads = 0;
    int bad = 0;
    int failedSavers = 0;
    std::string example;
    while (!savers.empty()) {
        const FolderRead read = readGameFolder(cfg);
        ++reads;
        if (!read.error.empty() || !folders.count(read.gamePath.bytes())) {
            ++bad;
            example = read.error.empty() ? read.gamePath.bytes() : read.error;
        }
        const std::string bytes = readBytes(cfg);
        bool whole = false;
        for (const std::string& f : folders)
            whole = whole || bytes == encodeGameFolder(NativePath(f));
        if (!whole) {
            ++bad;
            example = bytes;
        }
        std::erase_if(savers, [&](pid_t pid) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) != pid)
                return false;
            failedSavers += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            return true;
        });
    }
    EXPECT_EQ(failedSavers, 0) << "every save succeeds";
    EXPECT_EQ(bad, 0) << "of " << reads << " reads, for example: " << example;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string> {"Kestrune.cfg"});
}

namespace {

bool writeText(const char* file, const std::string& text)
{
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

// A mount namespace of its own: as root directly; otherwise inside a user
// namespace of its own, where this user is root and may mount a tmpfs.
bool ownMountNamespace()
{
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeText("/proc/self/setgroups", "deny")
        && writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        && writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs body in a child with a mount namespace of its own, where folder is a
// small tmpfs; what body returns comes back as the child's output. Returns
// nothing (and says why in skip) when the system does not allow it.
std::string inOwnMount(const fs::path& folder, const char* options, std::function<std::string()> body,
                       std::string& skip)
{
    int out[2];
    if (::pipe(out) != 0) {
        skip = "no pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        skip = "no fork";
        return {};
    }
    if (pid == 0) {
        ::close(out[0]);
        std::string result;
        if (!ownMountNamespace())
            result = "!unshare: " + std::generic_category().message(errno);
        else if (const std::string why = kestrune::testing::makeMountsPrivate(); !why.empty())
            result = "!mount: " + why;
        else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
            result = "!mount: " + std::generic_category().message(errno);
        else
            result = body();
        ::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    if (result.rfind('!', 0) == 0) {
        skip = result.substr(1);
        return {};
    }
    return result;
}

} // namespace

TEST(GameFolderStoreFaults, AFullOrReadOnlyFileSystemKeepsTheOldContent)
{
    TempDir dir("kestrune-faults");
    const fs::path cfg = dir.path() / kConfigFileName;
    std::string skip;
    // Each step gives: its error, then the file as it is after it, then what
    // else lies in the folder.
    const std::string report = inOwnMount(
        dir.path(), "size=64k",
        [&] {
            std::string steps;
            auto step = [&](const std::string& error) {
                std::string others;
                for (const std::string& name : namesIn(dir.path()))
                    if (name != kConfigFileName && name != "filler")
                        others += name + ' ';
                steps += error + " | " + readBytes(cfg) + " | " + others + "\n";
            };
            step(storeGameFolder(cfg, NativePath("/games/sw/")));
            {
                // Fill the file system to the last byte.
                std::ofstream filler(dir.path() / "filler", std::ios::binary);
                const std::string block(4096, 'f');
                while (filler.write(block.data(), block.size()))
                    filler.flush();
            }
            step(storeGameFolder(cfg, NativePath("/games/full/")));
            fs::remove(dir.path() / "filler");
            step(storeGameFolder(cfg, NativePath("/games/room/")));
            if (::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return std::string("!remount: ") + std::generic_category().message(errno);
            step(storeGameFolder(cfg, NativePath("/games/ro/")));
            return steps;
        },
        skip);
    if (!skip.empty())
        GTEST_SKIP() << "no private mount: " << skip;
    const std::string name = cfg.string();
    EXPECT_EQ(report,
              " | \"/games/sw/\"\r\n | \n"
              "Could not store the game folder in "
                  + name
                  + ": No space left on device. | \"/games/sw/\"\r\n | \n"
                    " | \"/games/room/\"\r\n | \n"
                    "Could not store the game folder in "
                  + name + ": Read-only file system. | \"/games/room/\"\r\n | \n");
}

namespace {

// What lies under a temporary-looking name beside Kestrune.cfg when a save
// begins.
enum class Left {
    OldFile, // a killed save's file, last written an hour ago
    FreshFile, // written moments ago: a save may be at work on it
    LockedOldFile, // old, but held by a save that is still at work
    OtherUsersFile, // old, but another user's
    HardLinkedFile, // old, but also known under another name
    Folder, // old
    LinkToOldFile, // a link, old itself, to an old file of this user's
};

struct StaleCase {
    const char* what;
    Left left;
    std::string name; // empty: one that a save gives its temporary file
    bool removed;
};

void makeOld(const fs::path& path)
{
    const timespec anHourAgo {::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.what; }

class StaleTemporaries : public ::testing::TestWithParam<StaleCase> { };

} // namespace

TEST_P(StaleTemporaries, OnlyAKilledSavesOwnFileIsRemoved)
{
    const StaleCase& c = GetParam();
    if (c.left == Left::OtherUsersFile && ::geteuid() != 0)
        GTEST_SKIP() << "skipped: giving a file to another user needs root";
    TempDir dir("kestrune-stale");
    const fs::path cfg = dir.path() / kConfigFileName;
    writeBytes(cfg, kOld);
    const fs::path left = c.name.empty() ? temporaryFileFor(cfg, 0x1234abcd) : dir.path() / c.name;
    const fs::path victim = dir.path() / "victim";
    const std::string precious(3000, 'v');
    int lock = -1;
    switch (c.left) {
    case Left::Folder:
        fs::create_directory(left);
        writeBytes(left / "inside", precious);
        break;
    case Left::LinkToOldFile:
        writeBytes(victim, precious);
        makeOld(victim);
        fs::create_symlink("victim", left);
        break;
    case Left::HardLinkedFile:
        writeBytes(victim, precious);
        fs::create_hard_link(victim, left);
        break;
    default:
        writeBytes(left, precious);
        break;
    }
    if (c.left == Left::OtherUsersFile) {
        ASSERT_EQ(::chown(left.c_str(), 4321, 4321), 0);
    }
    if (c.left == Left::LockedOldFile) {
        lock = ::open(left.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    if (c.left != Left::FreshFile)
        makeOld(left);
    const std::string before = describe(left);

    EXPECT_EQ(storeGameFolder(cfg, NativePath("/new/")), "");
    EXPECT_EQ(readBytes(cfg), "\"/new/\"\r\n");
    if (lock >= 0)
        ::close(lock);
    if (c.removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(left))) << c.what;
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string> {"Kestrune.cfg"}) << c.what;
    } else {
        EXPECT_EQ(describe(left), before) << c.what << ": left as it was";
        EXPECT_EQ(namesIn(dir.path()).size(), fs::exists(victim) ? 3u : 2u) << c.what << ": nothing else is left";
    }
    if (fs::exists(victim)) {
        EXPECT_EQ(readBytes(victim), precious) << c.what;
    }
    if (c.left == Left::Folder) {
        EXPECT_EQ(readBytes(left / "inside"), precious);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, StaleTemporaries,
    ::testing::Values(StaleCase {"a killed save's file", Left::OldFile, "", true},
                      StaleCase {"a file written moments ago", Left::FreshFile, "", false},
                      StaleCase {"a file a save at work holds", Left::LockedOldFile, "", false},
                      StaleCase {"another user's file", Left::OtherUsersFile, "", false},
                      StaleCase {"a file with a second name", Left::HardLinkedFile, "", false},
                      StaleCase {"a folder", Left::Folder, "", false},
                      StaleCase {"a link to a file", Left::LinkToOldFile, "", false},
                      StaleCase {"seven digits", Left::OldFile, ".Kestrune.cfg.1234abc", false},
                      StaleCase {"nine digits", Left::OldFile, ".Kestrune.cfg.1234abcd0", false},
                      StaleCase {"a letter past f", Left::OldFile, ".Kestrune.cfg.1234abcg", false},
                      StaleCase {"capital digits", Left::OldFile, ".Kestrune.cfg.1234ABCD", false},
                      StaleCase {"no leading dot", Left::OldFile, "Kestrune.cfg.1234abcd", false},
                      StaleCase {"a dash for the dot", Left::OldFile, ".Kestrune.cfg-1234abcd", false},
                      StaleCase {"another case", Left::OldFile, ".kestrune.cfg.1234abcd", false},
                      StaleCase {"another file's", Left::OldFile, ".sw.cfg.1234abcd", false},
                      StaleCase {"the older scheme's name", Left::OldFile, "Kestrune.cfg.new", false}),
    [](const ::testing::TestParamInfo<StaleCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A save killed by SIGKILL at some moment of its work: when it leaves its
// temporary file behind, the next save (once the file is old) removes it.
TEST(GameFolderStoreFaults, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    TempDir dir("kestrune-stale");
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/start/")), "");
    std::set<std::string> leftover;
    for (int attempt = 0; attempt < 200 && leftover.empty(); ++attempt) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (;;)
                storeGameFolder(cfg, NativePath("/games/" + std::string(20000, 'x') + "/"));
        }
        // Killed as soon as a temporary file of its shows.
        for (long looks = 0; looks < 1'000'000 && namesIn(dir.path()).size() < 2; ++looks) { }
        ::kill(saver, SIGKILL);
        ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);
        leftover = namesIn(dir.path());
        leftover.erase(kConfigFileName);
    }
    ASSERT_EQ(leftover.size(), 1u) << "no save was killed before its rename";
    const fs::path left = dir.path() / *leftover.begin();
    EXPECT_TRUE(isTemporaryNameOf(left.filename().string(), kConfigFileName));

    ASSERT_EQ(storeGameFolder(cfg, NativePath("/soon/")), "");
    EXPECT_TRUE(fs::exists(left)) << "moments after the kill it may still be at work";
    makeOld(left);
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/later/")), "");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string> {"Kestrune.cfg"});
    EXPECT_EQ(readGameFolder(cfg).gamePath.bytes(), "/later/");
}
