/*
 * Collects the ports of a system in two steps: those found on the PATH first, then Raze's Flatpak,
 * if a flatpak program lies on the same PATH and confirms it. The question to flatpak is a child
 * process waited for with a time limit, and whatever goes wrong with it only means that the
 * Flatpak is not listed.
 */
#include "platform/installed_ports.h"

#ifndef _WIN32
#include "platform/posix/reaper.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace kestrune::platform {
namespace {

#ifndef _WIN32
// Whether "flatpak info ID" ends with status 0 within kFlatpakAnswerMs. Its
// output goes nowhere; one that does not answer in time is killed and let go
// of, to be reaped once it has ended (nothing here waits for it).
bool flatpakHas(const std::string& flatpak, const std::string& id)
{
    // argv takes pointers to non-const char, hence copies of the strings; they must live until
    // posix_spawn returns.
    std::string program = flatpak;
    std::string info = "info";
    std::string app = id;
    char* argv[] = {program.data(), info.data(), app.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno; when it is not 0 there is no child
    // to wait for or kill.
    const int err = ::posix_spawn(&pid, flatpak.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return false;
    int status = 0;
#ifdef SYS_pidfd_open
    // Gives -1 on a kernel without pidfd_open; the loop below then asks every 10 ms, at most 5000
    // / 10 = 500 times.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    bool ended = false;
    if (pidfd >= 0) {
        pollfd ready {pidfd, POLLIN, 0};
        int got;
        do
            got = ::poll(&ready, 1, kFlatpakAnswerMs);
        while (got < 0 && errno == EINTR);
        ::close(pidfd);
        // The pidfd is readable once the child has ended, so waitpid need not block; it reaps the
        // child and fetches its status.
        ended = got > 0 && ::waitpid(pid, &status, WNOHANG) == pid;
    } else {
        for (int waited = 0; waited < kFlatpakAnswerMs && !ended; waited += 10) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                ::usleep(10000);
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        // Not a blocking waitpid: a child stuck in the kernel does not end even on SIGKILL until
        // its call returns.
        letGoOfChild(pid);
        return false;
    }
    // WEXITSTATUS means something only after a normal exit; a flatpak ended by a signal counts as
    // a no.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

} // namespace

std::vector<FoundProgram> installedPorts(std::string_view pathVariable, const std::filesystem::path& systemRoot)
{
    std::vector<FoundProgram> ports = findPortsOnPath(pathVariable, systemRoot);
#ifndef _WIN32
    const std::string flatpak = findOnPath("flatpak", pathVariable).string();
    // The empty check comes first, so nothing is run on a system without flatpak.
    if (!flatpak.empty() && flatpakHas(flatpak, std::string(kRazeFlatpak)))
        ports.push_back(razeFlatpak(flatpak));
#endif
    return ports;
}

std::vector<FoundProgram> installedPorts() { return installedPorts(pathVariable(), std::filesystem::path("/")); }

} // namespace kestrune::platform
