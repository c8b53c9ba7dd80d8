#include "platform/posix/reaper.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::platform {

namespace {

// How often the reaper asks a child that has no pidfd (a kernel without them).
constexpr int kAskEveryMs = 100;

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The children kept and let go, not yet reaped. Never destroyed: a worker
// may still start or let go of a helper while the program's statics go.
struct Children {
    struct Child {
        pid_t pid; // 0 once reaped, its pidfd still open for the reaper to close
        int pidfd; // readable once the child has ended; -1 when the system gave none
        bool letGo;
    };
    std::mutex lock;
    std::vector<Child> all;
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // tells the reaper of a child let go
    bool reaping = false; // the reaper runs: the pidfds of those let go are its to close
};

Children& children()
{
    static Children* const kept = new Children;
    return *kept;
}

bool anyLetGo(const Children& c)
{
    return std::any_of(c.all.begin(), c.all.end(), [](const Children::Child& child) { return child.letGo; });
}

// Reaps child when it has ended, never blocking; true then, or when it is
// not this process's child any more. Through its pidfd where there is one,
// so that another child given the same pid could never be taken for it.
bool hasEnded(const Children::Child& child)
{
    int got;
    if (child.pidfd >= 0) {
        siginfo_t info {};
        do
            got = ::waitid(P_PIDFD, static_cast<id_t>(child.pidfd), &info, WEXITED | WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return info.si_pid != 0;
        if (errno != EINVAL) // EINVAL: a kernel that has pidfds but cannot wait on them
            return true;
    }
    do
        got = ::waitpid(child.pid, nullptr, WNOHANG);
    while (got < 0 && errno == EINTR);
    return got != 0;
}

// Reaps the children let go that have ended. The reaper polls the pidfds
// of those let go, so while it runs, only it closes them. With the lock held.
void reapEnded(Children& c, bool byReaper)
{
    std::erase_if(c.all, [&](Children::Child& child) {
        if (!child.letGo)
            return false;
        if (child.pid > 0) {
            if (!hasEnded(child))
                return false;
            child.pid = 0;
        }
        if (c.reaping && !byReaper)
            return false;
        if (child.pidfd >= 0)
            ::close(child.pidfd);
        return true;
    });
}

// The reaper's thread: sleeps in poll on the pidfds of the children let go
// and on its wake-up, reaps those that have ended, and ends once none is
// left. A child stuck in the kernel keeps it in poll, where the program's
// end still takes it.
void reap()
{
    Children& c = children();
    std::vector<pollfd> waits;
    for (;;) {
        bool ask = false; // a child without a pidfd is asked from time to time
        waits.clear();
        {
            std::lock_guard<std::mutex> hold(c.lock);
            reapEnded(c, true);
            if (!anyLetGo(c)) {
                c.reaping = false;
                return;
            }
            if (c.wake >= 0)
                waits.push_back({c.wake, POLLIN, 0});
            else
                ask = true;
            for (const Children::Child& child : c.all)
                if (child.letGo && child.pidfd >= 0)
                    waits.push_back({child.pidfd, POLLIN, 0});
                else if (child.letGo)
                    ask = true;
        }
        const int ready = ::poll(waits.data(), waits.size(), ask ? kAskEveryMs : -1);
        if (ready > 0 && c.wake >= 0 && (waits[0].revents & POLLIN)) {
            std::uint64_t told = 0;
            if (::read(c.wake, &told, sizeof told) < 0) { } // nothing more to it: it is emptied
        }
    }
}

} // namespace

void keepChild(pid_t pid)
{
    Children& c = children();
    // Not reaped before it is let go of, so the pidfd is the child's.
    const int pidfd = openPidfd(pid);
    std::lock_guard<std::mutex> hold(c.lock);
    c.all.push_back({pid, pidfd, false});
}

void letGoOfChild(pid_t pid)
{
    if (pid <= 0)
        return;
    Children& c = children();
    std::lock_guard<std::mutex> hold(c.lock);
    const auto kept = std::find_if(c.all.begin(), c.all.end(),
                                   [pid](const Children::Child& child) { return child.pid == pid && !child.letGo; });
    if (kept != c.all.end())
        kept->letGo = true;
    else
        c.all.push_back({pid, openPidfd(pid), true});
    reapEnded(c, false);
    if (!anyLetGo(c))
        return;
    if (c.reaping) {
        const std::uint64_t one = 1;
        if (c.wake >= 0 && ::write(c.wake, &one, sizeof one) < 0) { } // full: the reaper is told already
        return;
    }
    // The reaper starts with every signal blocked, so none meant for the
    // program is ever handled on its thread.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread(reap).detach();
        c.reaping = true;
    } catch (const std::system_error&) {
        // No thread to be had: reapChildren reaps them, on each helper's start.
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::size_t reapChildren()
{
    Children& c = children();
    std::lock_guard<std::mutex> hold(c.lock);
    reapEnded(c, false);
    return static_cast<std::size_t>(
        std::count_if(c.all.begin(), c.all.end(), [](const Children::Child& child) { return child.pid > 0; }));
}

} // namespace kestrune::platform
