#pragma once
// The mounts of a new mount namespace made private, so that nothing mounted
// in it shows in any other: also in a chroot whose "/" is no mount point.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kestrune::testing {

// Call in a process that has just made a mount namespace of its own
// (unshare(CLONE_NEWNS)). Returns why its mounts could not be made private,
// or "".
//
// They are made private from the namespace's root down. In a chroot this
// process's "/" is not that root, and when it is a plain folder, no mount
// point, its propagation cannot be changed at all (EINVAL); the mount that
// holds it, shared with the namespace it was copied from, is not even in
// reach. So the process enters its namespace once more, which puts it at
// the namespace's root, makes everything private from there, and goes back
// to its own root and working folder, opened before.
inline std::string makeMountsPrivate()
{
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return ""; // "/" is a mount point: all this process sees is below it
    if (errno != EINVAL)
        return std::string("private \"/\": ") + std::strerror(errno);
    const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int self = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    std::string why;
    if (root < 0 || here < 0 || self < 0 || ::setns(self, CLONE_NEWNS) != 0)
        why = std::string("\"/\" is no mount point, and its namespace cannot be entered: ") + std::strerror(errno);
    else {
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            why = std::string("the namespace's root cannot be made private: ") + std::strerror(errno);
        // Back where it was, whether or not: nothing of it runs at that root.
        if (::fchdir(root) != 0 || ::chroot(".") != 0 || ::fchdir(here) != 0) {
            std::fprintf(stderr, "cannot go back to its root: %s\n", std::strerror(errno));
            ::_exit(1);
        }
    }
    for (const int fd : {root, here, self})
        if (fd >= 0)
            ::close(fd);
    return why;
}

} // namespace kestrune::testing
