#pragma once
// A mount that never answers, for the tests: the stand-in FUSE daemon
// (kestrune_stuck_fuse) started as a child process, mounted in a private mount
// namespace of its own, which the programs under test join. What asks the
// mount anything after its start stays in an uninterruptible wait until the
// daemon is ended (by its pid, in the destructor). The namespace is joined
// with the daemon's root as the root there, so that paths mean there what
// they mean here, in a chroot too.

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrune::testing {

class StuckMount {
public:
    // Mounts at mountPoint (an empty folder); log is where the daemon tells
    // what it holds, and log with ".why" added where it tells what failed.
    StuckMount(const std::string& daemon, const std::filesystem::path& mountPoint, const std::filesystem::path& log)
        : mountPoint_(mountPoint), log_(log)
    {
        const std::string why = log.string() + ".why";
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            skip_ = "skipped: a FUSE mount needs root and /dev/fuse";
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, why.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string mount = mountPoint.string();
        char* argv[] = {const_cast<char*>(daemon.c_str()), mount.data(), nullptr};
        const int err = ::posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (err != 0) {
            pid_ = 0;
            error_ = "could not start " + daemon + ": " + std::strerror(err);
            return;
        }
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
                    skip_ = "skipped: no FUSE mount in a private mount namespace here: " + firstLine(why);
                else
                    error_ = "the FUSE daemon ended before its mount was ready: " + firstLine(why);
                return;
            }
            if (logText().rfind("ready\n", 0) == 0)
                break;
            if (std::chrono::steady_clock::now() > until) {
                error_ = "the FUSE daemon's mount did not become ready";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string ns = "/proc/" + std::to_string(pid_) + "/ns/mnt";
        const std::string root = "/proc/" + std::to_string(pid_) + "/root";
        namespace_ = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (namespace_ < 0) {
            error_ = ns + ": " + std::strerror(errno);
            return;
        }
        root_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root_ < 0)
            error_ = root + ": " + std::strerror(errno);
    }

    ~StuckMount()
    {
        for (const int fd : {namespace_, root_})
            if (fd >= 0)
                ::close(fd);
        end();
    }

    StuckMount(const StuckMount&) = delete;
    StuckMount& operator=(const StuckMount&) = delete;

    // Why the mount could not be made here (a test then skips), or "".
    const std::string& skip() const { return skip_; }
    // What went wrong otherwise (a test then fails), or "".
    const std::string& error() const { return error_; }

    // The requests the daemon has taken and holds unanswered.
    int held() const { return heldIn(log_); }

    // The same, told by the daemon's log file log: for a test run inside the
    // mount's namespace (runInside), which has no StuckMount of its own.
    static int heldIn(const std::filesystem::path& log)
    {
        std::istringstream lines(textOf(log));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind("held ", 0) == 0;
        return n;
    }

    // Inside a run of runInside: the mount point, else null.
    static const char* insideMountPoint() { return std::getenv("KESTRUNE_STUCK_MOUNT"); }
    // Inside a run of runInside: the daemon's log file, for heldIn.
    static std::filesystem::path insideLog() { return std::getenv("KESTRUNE_STUCK_LOG"); }

    // Runs this test program again in the mount's namespace, by the file
    // /proc/self/exe opened before the fork, with only the test test
    // ("Suite.Name") and with the variables of extra (NAME=value) added to
    // its environment, besides those telling insideMountPoint and insideLog.
    // A thread held by the mount keeps a process from ending, so the check
    // of a mount that never answers is made in such a run, and what this
    // process waits for is only that it ends: at most limit, else it is
    // killed and the daemon ended, which releases it. Returns "" when the
    // run passed, else what went wrong (its own output shows above).
    std::string runInside(const std::string& test, const std::vector<std::string>& extra,
                          std::chrono::milliseconds limit)
    {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string filter = "--gtest_filter=" + test;
        std::vector<std::string> env {"KESTRUNE_STUCK_MOUNT=" + mountPoint_.string(),
                                      "KESTRUNE_STUCK_LOG=" + log_.string()};
        env.insert(env.end(), extra.begin(), extra.end());
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
        const int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (program < 0)
            return std::string("/proc/self/exe: ") + std::strerror(errno);
        // Between fork and exec only system calls: this program has threads.
        const pid_t child = ::fork();
        if (child == 0) {
            if (!join())
                ::_exit(77);
            ::fexecve(program, argv, envp.data());
            ::_exit(78);
        }
        ::close(program);
        if (child < 0)
            return std::string("fork: ") + std::strerror(errno);
        int status = 0;
        for (auto until = std::chrono::steady_clock::now() + limit; ::waitpid(child, &status, WNOHANG) == 0;) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(child, SIGKILL);
                end(); // else a thread of it that waits on the mount would hold it
                ::waitpid(child, &status, 0);
                return "the test program in the mount's namespace did not end";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!WIFEXITED(status))
            return "the test program in the mount's namespace ended by signal " + std::to_string(WTERMSIG(status));
        switch (WEXITSTATUS(status)) {
        case 0:
            return "";
        case 77:
            return "could not join the mount's namespace";
        case 78:
            return "could not start this program again in the mount's namespace";
        default:
            return "the check in the mount's namespace failed (its output is above)";
        }
    }

    // Waits until the daemon holds a request (someone is stuck on the mount).
    bool waitUntilHeld(std::chrono::milliseconds limit) const
    {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            if (held() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return held() > 0;
    }

    // Joins the mount's namespace, keeping the working folder: for a child
    // process between fork and exec (it must have one thread only). Entering
    // a mount namespace puts a process at the namespace's own root, which in
    // a chroot is not the chroot's, and a program then started by its path
    // would be looked for there; so the root becomes the daemon's, which is
    // the chroot's in that namespace. Only system calls, so safe there.
    bool join() const
    {
        char here[4096];
        return ::getcwd(here, sizeof here) && ::setns(namespace_, CLONE_NEWNS) == 0 && ::fchdir(root_) == 0
            && ::chroot(".") == 0 && ::chdir(here) == 0;
    }

    // Ends the daemon, by its pid: its connection aborts and whoever waits on
    // the mount is released.
    void end()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

private:
    std::string logText() const { return textOf(log_); }

    static std::string textOf(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string firstLine(const std::string& file)
    {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line.empty() ? "it said nothing" : line;
    }

    std::filesystem::path mountPoint_;
    std::filesystem::path log_;
    pid_t pid_ = 0;
    int namespace_ = -1;
    int root_ = -1; // the daemon's root, in its namespace
    std::string skip_;
    std::string error_;
};

} // namespace kestrune::testing
