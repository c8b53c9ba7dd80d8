#include "platform/posix/fork_start.h"

#include "platform/posix/reaper.h"
#include "platform/posix/start_report.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::platform {

namespace {

// What the child tells before it ends without its exec; the starter tells the same.
using Failure = StartReport;
static_assert(int(ForkStart::FolderFailed) == kStartFolderFailed
              && int(ForkStart::ProgramIsFolder) == kStartProgramIsFolder && int(ForkStart::ExecFailed) == kStartExecFailed);

[[noreturn]] void fail(int report, ForkStart::Outcome step, int error)
{
    reportFailure(report, step, error);
    ::_exit(127);
}

// The child's part: system calls only, this program has threads.
[[noreturn]] void becomeTheGame(const char* program, char* const* argv, char* const* envp, const char* folder,
                                int log, int report)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(sig, &byDefault, nullptr);
    ::setsid();
    if (log >= 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0 && in != STDIN_FILENO) {
            ::dup2(in, STDIN_FILENO);
            ::close(in);
        }
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
    }
    // Only the report pipe and the standard files reach the game: a
    // descriptor another thread opened without close-on-exec would stay open
    // for as long as the game runs.
    if (report > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    if (*folder && ::chdir(folder) != 0)
        fail(report, ForkStart::FolderFailed, errno);
    ::execve(program, argv, envp);
    const int error = errno;
    struct stat info {};
    if (error == EACCES && ::stat(program, &info) == 0 && S_ISDIR(info.st_mode))
        fail(report, ForkStart::ProgramIsFolder, error);
    fail(report, ForkStart::ExecFailed, error);
}

} // namespace

ForkStart forkStart(const char* program, char* const* argv, char* const* envp, const std::string& folder, int log,
                    std::chrono::milliseconds silence)
{
    ForkStart result;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.outcome = ForkStart::NoFork;
        result.error = errno;
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeTheGame(program, argv, envp, folder.c_str(), log, ends[1]);
    const int forkError = errno;
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        result.outcome = ForkStart::NoFork;
        result.error = forkError;
        return result;
    }
    return awaitExec(pid, ends[0], silence);
}

ForkStart awaitExec(pid_t pid, int report, std::chrono::milliseconds silence)
{
    ForkStart result;
    // The pipe ends with the exec, or brings what failed.
    Failure failure {ForkStart::Started, 0};
    std::size_t have = 0;
    const auto until = std::chrono::steady_clock::now() + silence;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p {report, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count()) + 1) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) { // held in the folder or the program file: given up, never waited for
            ::close(report);
            ::kill(pid, SIGKILL);
            letGoOfChild(pid);
            result.outcome = ForkStart::Silent;
            return result;
        }
        const ssize_t n = ::read(report, reinterpret_cast<char*>(&failure) + have, sizeof failure - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
        if (have == sizeof failure)
            break;
    }
    ::close(report);
    if (have == 0) {
        result.pid = pid;
        return result;
    }
    letGoOfChild(pid); // it has ended, or is about to
    result.outcome = have == sizeof failure ? static_cast<ForkStart::Outcome>(failure.step) : ForkStart::ExecFailed;
    result.error = have == sizeof failure ? failure.error : EIO;
    return result;
}

void reportFailure(int report, ForkStart::Outcome step, int error)
{
    const Failure failure {step, error};
    [[maybe_unused]] const ssize_t n = ::write(report, &failure, sizeof failure);
}

} // namespace kestrune::platform
