// Process start for POSIX systems: fork and exec (fork_start.h), in a
// session of its own, so the game stays Kestrune's child (a pidfd says when
// it has ended, and it is reaped then) while a terminal's hang-up or
// Kestrune's end does not reach it.
// Its standard output and error go to a log file.

#include "platform/process.h"

#include "core/utf8.h"
#include "platform/helper_silence.h"
#include "platform/posix/fork_start.h"
#include "platform/posix/start_parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kestrune::platform {

struct ChildAccess {
    static void set(Child& child, std::int64_t pid, std::intptr_t handle, int log, std::string logPath,
                    std::string logProblem)
    {
        child.pid_ = pid;
        child.handle_ = handle;
        child.log_ = log;
        child.logPath_ = std::move(logPath);
        child.logProblem_ = std::move(logProblem);
    }
};

namespace {

std::string reason(int err) { return std::generic_category().message(err); }

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

// A new, empty log (rw-------) in place of the last one, in a folder that is
// Kestrune's own: made when it is missing, with its parents, made private
// (rwx------) whether it was made now or found with looser rights, and never
// reached through a link, so that neither a link there nor another user's
// folder can make Kestrune replace a file it does not own. The folder is
// checked and changed through the one descriptor, so nothing can be put in
// its place meanwhile. The old file is removed first, so a game of an
// earlier start that still writes keeps its own file. Without such a folder
// the game runs without a log, and problem says why.
int newLog(const std::string& file, std::string& problem)
{
    const fs::path path = pathFromUtf8(file);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string shownFolder = pathToUtf8(folder);
    const std::string notKept = "The game's output was not kept: its folder " + shownFolder + " ";
    const std::string ownFolder = ", and Kestrune keeps the game's output only in a folder of its own.";

    fs::path parent;
    for (const fs::path& part : folder.parent_path()) {
        parent /= part;
        ::mkdir(parent.c_str(), 0700); // one that cannot be made shows below
    }
    const bool made = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        problem = notKept + "could not be made: " + reason(errno) + ".";
        return -1;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        const int err = errno;
        struct stat info { };
        if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            problem = notKept + "is a symbolic link" + ownFolder;
        else if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            problem = notKept + "is not a folder" + ownFolder;
        else
            problem = notKept + "could not be opened: " + reason(err) + ".";
        return -1;
    }
    struct stat info { };
    if (::fstat(dir, &info) != 0) {
        problem = notKept + "could not be opened: " + reason(errno) + ".";
        ::close(dir);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        problem = notKept + "belongs to another user (user id " + std::to_string(info.st_uid) + ")" + ownFolder;
        ::close(dir);
        return -1;
    }
    // Whatever the umask said when it was made, or whoever loosened it since.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(dir, 0700) != 0) {
        problem = notKept + "could not be made private: " + reason(errno) + ".";
        ::close(dir);
        return -1;
    }
    const std::string name = path.filename().string();
    ::unlinkat(dir, name.c_str(), 0);
    int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0 && ::fchmod(fd, 0600) != 0) { // the umask may have taken Kestrune's own rights too
        const int err = errno;
        ::close(fd);
        ::unlinkat(dir, name.c_str(), 0);
        fd = -1;
        errno = err;
    }
    if (fd < 0)
        problem = "The game's output could not be kept in " + file + ": " + reason(errno) + ".";
    ::close(dir);
    return fd;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> items;
    for (char** e = environ; *e; ++e)
        items.emplace_back(*e);
    return items;
}

std::vector<std::string> gameEnvironment(const std::vector<std::string>& own,
                                         const std::vector<std::string>& environment)
{
    std::vector<std::string> envStore = environment;
    for (const std::string& item : own) {
        const std::string_view name = std::string_view(item).substr(0, item.find('='));
        if (std::none_of(environment.begin(), environment.end(), [&](const std::string& set) {
                return set.size() > name.size() && set.compare(0, name.size(), name) == 0 && set[name.size()] == '=';
            }))
            envStore.emplace_back(item);
    }
    return envStore;
}

std::string startError(const ForkStart& start, const std::string& shown, const std::string& workingFolder)
{
    const int err = start.error;
    if (start.outcome == ForkStart::Silent)
        return "Could not start " + shown + ": the file system of the game folder " + workingFolder
            + " does not answer.";
    if (start.outcome == ForkStart::FolderFailed)
        return "Could not start " + shown + ": cannot enter its folder " + workingFolder + ": "
            + (err == ENOTDIR ? std::string("it is not a folder") : reason(err)) + ".";
    if (start.outcome == ForkStart::ProgramIsFolder)
        return "Could not start " + shown + ": it is a folder, not a program.";
    if (err == EACCES)
        return "Could not start " + shown + ": " + reason(err)
            + " (the file is not executable, or a folder on its way may not be entered).";
    if (err == ENOEXEC)
        return "Could not start " + shown + ": it is not a program this system can run.";
    return "Could not start " + shown + ": " + reason(err) + ".";
}

void makeChild(Started& started, pid_t pid, int log, const std::string& logPath, std::string logProblem)
{
    // The child stays a zombie until it is reaped, so its pidfd can be had even
    // if it has ended already.
    const int pidfd = openPidfd(pid);
    started.pid = pid;
    ChildAccess::set(started.child, pid, pidfd, log, log >= 0 ? logPath : std::string(), std::move(logProblem));
}

void Child::release()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    if (log_ >= 0)
        ::close(log_);
    handle_ = -1;
    log_ = -1;
}

std::optional<Ending> Child::ending()
{
    if (ending_ || pid_ <= 0)
        return ending_;
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return std::nullopt;
    if (got < 0) // reaped elsewhere: it has ended, how is not known
        ending_ = Ending {};
    else if (WIFSIGNALED(status))
        ending_ = Ending {true, WTERMSIG(status)};
    else
        ending_ = Ending {false, WEXITSTATUS(status)};
    return ending_;
}

std::vector<std::string> Child::lastLines(std::size_t count) const
{
    std::vector<std::string> lines;
    if (log_ < 0 || count == 0)
        return lines;
    struct stat info { };
    if (::fstat(log_, &info) != 0)
        return lines;
    const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(kLogTail));
    std::string bytes(static_cast<std::size_t>(info.st_size - from), '\0');
    const ssize_t got = ::pread(log_, bytes.data(), bytes.size(), from);
    if (got <= 0)
        return lines;
    bytes.resize(static_cast<std::size_t>(got));
    return kestrune::lastLines(bytes, from > 0, count);
}

std::string gameLogPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/kestrune/game.log";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/kestrune/game.log";
    return {};
}

Started startProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const std::string& logFile,
                     const std::vector<std::string>& environment, const std::vector<std::string>& own)
{
    std::error_code ec;
    fs::path path = pathFromUtf8(program.empty() ? std::string(".") : program);
    if (path.is_relative())
        path = fs::absolute(path, ec);
    const std::string shown = pathToUtf8(path);

    Started result;
    if (program.empty()) {
        result.error = "Could not start the game: no program was given.";
        return result;
    }
    const std::string exe = path.string();
    const std::string dir = workingFolder.empty() ? std::string() : pathFromUtf8(workingFolder).string();

    std::vector<std::string> argStore;
    argStore.reserve(arguments.size() + 1);
    argStore.push_back(exe);
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string logProblem;
    const int log = logFile.empty() ? -1 : newLog(logFile, logProblem);

    // Kestrune's environment, with the variables asked for in place of its own.
    std::vector<std::string> envStore = gameEnvironment(own, environment);
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Nothing here looks at the folder or the program file: the child does,
    // and one held by a file system that does not answer is given up after
    // the silence the helpers are given.
    const ForkStart start = forkStart(exe.c_str(), argv.data(), envp.data(), dir, log,
                                      helperSilence());
    if (start.outcome != ForkStart::Started) {
        if (log >= 0)
            ::close(log);
        result.error = startError(start, shown, workingFolder);
        return result;
    }
    makeChild(result, start.pid, log, logFile, std::move(logProblem));
    return result;
}

} // namespace kestrune::platform
