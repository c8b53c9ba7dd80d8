#include "platform/posix/ready_start.h"

#include "core/utf8.h"
#include "platform/helper_silence.h"
#include "platform/posix/reaper.h"
#include "platform/posix/start_parts.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kestrune::platform {

namespace {

// The waiting process's descriptors besides its standard ones.
constexpr int kGoFd = 3;     // the read end of the pipe the click writes to
constexpr int kReportFd = 4; // the write end of the pipe that tells what failed
constexpr char kGo = 'g';

// The log is made ahead under this name beside the game's log, so that the
// last game's log stays until the next game starts; the waiting process
// gives it the log's own name as it becomes the game.
std::string readyLogName(const std::string& logFile) { return logFile + ".next"; }

// The starter program: in ../libexec/kestrune of Kestrune's executable (an
// installed Kestrune), else beside it or in a folder up to three above it
// (the build, whose tests and benchmarks lie in its sub-folders). Looked for
// once; Kestrune's own folders, never the player's. Never destroyed: a
// worker may still make a start while the program ends.
std::string starterProgram()
{
    static const std::string& found = *new std::string([] {
        std::error_code ec;
        fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
        if (ec)
            return std::string();
        std::vector<fs::path> candidates {folder / ".." / "libexec" / "kestrune" / "kestrune-starter"};
        for (int up = 0; up <= 3 && !folder.empty(); ++up, folder = folder.parent_path())
            candidates.push_back(folder / "kestrune-starter");
        for (const fs::path& candidate : candidates)
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.lexically_normal().string();
        return std::string();
    }());
    return found;
}

} // namespace

struct ReadyStart::Process {
    pid_t pid = -1;
    int go = -1;     // the write end of the go pipe
    int report = -1; // the read end of the report pipe
    int log = -1;    // Kestrune's own descriptor of the log, for its last lines
    std::string logFile;
    std::string logProblem;
    std::string shown;
    std::string workingFolder;
    std::vector<std::string> environment; // Kestrune's, as it was
    bool told = false;
};

bool ReadyStart::environmentUnchanged() const
{
    std::size_t at = 0;
    for (char** e = environ; *e; ++e, ++at)
        if (at >= process_->environment.size() || process_->environment[at] != *e)
            return false;
    return at == process_->environment.size();
}

ReadyStart::ReadyStart(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder, const std::string& logFile,
                       const std::vector<std::string>& environment, const std::vector<std::string>& own)
    : process_(std::make_unique<Process>())
{
    reapChildren();
    const std::string mark = std::string(kHelperMark) + '=';
    if (std::any_of(own.begin(), own.end(), [&](const std::string& item) { return item.starts_with(mark); })) {
        error_ = "a helper process starts no game";
        return;
    }
    if (program.empty()) {
        error_ = "Could not start the game: no program was given.";
        return;
    }
    const std::string starter = starterProgram();
    if (starter.empty()) {
        error_ = "kestrune-starter is not installed beside Kestrune";
        return;
    }
    std::error_code ec;
    fs::path path = pathFromUtf8(program);
    if (path.is_relative())
        path = fs::absolute(path, ec);
    Process& p = *process_;
    p.shown = pathToUtf8(path);
    p.workingFolder = workingFolder;
    p.logFile = logFile;
    p.environment = own;
    if (!logFile.empty())
        p.log = newLog(readyLogName(logFile), p.logProblem);

    // The waiting process's arguments: the game's program, its folder, the
    // log's two names, the count of the game's arguments, those (its own
    // name first), then its environment.
    const std::string exe = path.string();
    const std::vector<std::string> env = gameEnvironment(own, environment);
    std::vector<std::string> args {exe, workingFolder.empty() ? std::string() : pathFromUtf8(workingFolder).string(),
                                   p.log >= 0 ? readyLogName(logFile) : std::string(),
                                   p.log >= 0 ? logFile : std::string(), std::to_string(arguments.size() + 1), exe};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.insert(args.end(), env.begin(), env.end());

    // The go channel is a socket: a send to a process that is gone is an
    // error, never a SIGPIPE.
    int go[2];
    int report[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        ::close(go[0]);
        ::close(go[1]);
        return;
    }
    // Above the descriptors they are given as, so that no dup2 below
    // overwrites another's source.
    for (int* fd : {&go[0], &report[1]})
        if (*fd <= kReportFd) {
            const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, kReportFd + 1);
            if (moved >= 0) {
                ::close(*fd);
                *fd = moved;
            }
        }
    if (p.log >= 0 && p.log <= kReportFd)
        if (const int moved = ::fcntl(p.log, F_DUPFD_CLOEXEC, kReportFd + 1); moved >= 0) {
            ::close(p.log);
            p.log = moved;
        }
    std::vector<char*> argv {const_cast<char*>(starter.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char* noEnvironment[] = {nullptr}; // the game's goes in its arguments

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (p.log >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, p.log, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, p.log, STDERR_FILENO);
    }
    ::posix_spawn_file_actions_adddup2(&actions, go[0], kGoFd);
    ::posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    // A session of its own: neither a terminal's hang-up nor Kestrune's end reaches the game.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, starter.c_str(), &actions, &attributes, argv.data(), noEnvironment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(go[0]);
    ::close(report[1]);
    if (err != 0) {
        ::close(go[1]);
        ::close(report[0]);
        error_ = std::strerror(err);
        return;
    }
    keepChild(pid);
    p.pid = pid;
    p.go = go[1];
    p.report = report[0];
}

ReadyStart::~ReadyStart()
{
    Process& p = *process_;
    if (p.go >= 0)
        ::close(p.go); // a waiting process not told ends
    if (p.report >= 0)
        ::close(p.report);
    if (p.log >= 0)
        ::close(p.log);
    if (p.pid > 0 && !p.told) {
        ::kill(p.pid, SIGKILL); // not reaped yet: the pid is still its own
        letGoOfChild(p.pid);
    }
}

bool ReadyStart::go()
{
    Process& p = *process_;
    if (p.go < 0 || p.told)
        return false;
    ssize_t n;
    do
        n = ::send(p.go, &kGo, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    ::close(p.go);
    p.go = -1;
    p.told = n == 1;
    return p.told;
}

Started ReadyStart::started(bool& lookAgain)
{
    lookAgain = false;
    Process& p = *process_;
    Started result;
    if (!p.told) {
        result.error = "Could not start " + p.shown + ": it was not made ready.";
        return result;
    }
    const ForkStart start = awaitExec(p.pid, p.report, helperSilence());
    p.report = -1; // closed by awaitExec
    if (start.outcome != ForkStart::Started) {
        lookAgain = start.outcome == ForkStart::FolderFailed
            || (start.outcome == ForkStart::ExecFailed && (start.error == ENOENT || start.error == ENOTDIR));
        result.error = startError(start, p.shown, p.workingFolder);
        return result;
    }
    makeChild(result, p.pid, p.log, p.logFile, p.logProblem);
    p.log = -1; // the child's now
    return result;
}

} // namespace kestrune::platform
