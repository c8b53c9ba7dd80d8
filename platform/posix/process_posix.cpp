// Process start for POSIX systems: fork twice so the game is not our child
// (nothing to reap, no zombie), report a failed exec back through a pipe.

#include "platform/process.h"

#include "core/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrune::platform {
namespace {

struct ChildFailure {
    int stage; // 0 none, 1 chdir, 2 exec, 3 fork
    int err;
};

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::size_t readAll(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::string reason(int err) { return std::generic_category().message(err); }

} // namespace

Started startProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder)
{
    std::error_code ec;
    fs::path path = pathFromUtf8(program.empty() ? std::string(".") : program);
    if (path.is_relative())
        path = fs::absolute(path, ec);
    const std::string shown = pathToUtf8(path);

    if (program.empty())
        return {0, "Could not start the game: no program was given."};
    if (fs::is_directory(path, ec))
        return {0, "Could not start " + shown + ": it is a folder, not a program."};

    const std::string exe = path.string();
    const std::string dir = workingFolder.empty() ? std::string() : pathFromUtf8(workingFolder).string();

    // Everything the child needs is prepared here: after fork only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argStore;
    argStore.reserve(arguments.size() + 1);
    argStore.push_back(exe);
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int failPipe[2];
    int pidPipe[2];
    if (::pipe2(failPipe, O_CLOEXEC) != 0)
        return {0, "Could not start " + shown + ": " + reason(errno) + "."};
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(failPipe[0]);
        ::close(failPipe[1]);
        return {0, "Could not start " + shown + ": " + reason(err) + "."};
    }

    const pid_t middle = ::fork();
    if (middle < 0) {
        const int err = errno;
        for (int fd : {failPipe[0], failPipe[1], pidPipe[0], pidPipe[1]})
            ::close(fd);
        return {0, "Could not start " + shown + ": " + reason(err) + "."};
    }
    if (middle == 0) {
        ::setsid();
        const pid_t game = ::fork();
        if (game < 0) {
            const ChildFailure f{3, errno};
            writeAll(failPipe[1], &f, sizeof f);
            ::_exit(1);
        }
        if (game > 0) {
            const std::int64_t id = game;
            writeAll(pidPipe[1], &id, sizeof id);
            ::_exit(0);
        }
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(sig, SIG_DFL);
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            const ChildFailure f{1, errno};
            writeAll(failPipe[1], &f, sizeof f);
            ::_exit(127);
        }
        ::execv(exe.c_str(), argv.data());
        const ChildFailure f{2, errno};
        writeAll(failPipe[1], &f, sizeof f);
        ::_exit(127);
    }

    ::close(failPipe[1]);
    ::close(pidPipe[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    std::int64_t pid = 0;
    const bool gotPid = readAll(pidPipe[0], &pid, sizeof pid) == sizeof pid;
    ::close(pidPipe[0]);
    ChildFailure failure{0, 0};
    const bool failed = readAll(failPipe[0], &failure, sizeof failure) == sizeof failure;
    ::close(failPipe[0]);

    if (failed) {
        if (failure.stage == 1)
            return {0, "Could not start " + shown + ": cannot enter its folder " + workingFolder
                           + ": " + reason(failure.err) + "."};
        if (failure.stage == 2 && failure.err == EACCES)
            return {0, "Could not start " + shown + ": " + reason(failure.err)
                           + " (the file is not executable, or a folder on its way may not be entered)."};
        if (failure.stage == 2 && failure.err == ENOEXEC)
            return {0, "Could not start " + shown + ": it is not a program this system can run."};
        return {0, "Could not start " + shown + ": " + reason(failure.err) + "."};
    }
    if (!gotPid)
        return {0, "Could not start " + shown + ": the process could not be created."};
    return {pid, {}};
}

} // namespace kestrune::platform
