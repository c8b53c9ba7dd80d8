// A FUSE file system that never answers, as a daemon whose peer hangs: it
// mounts itself in a private mount namespace, answers the kernel's FUSE_INIT,
// and then reads every further request and never answers it. A process that
// asked is then in an uninterruptible wait (the request is in the daemon's
// hands, so not even SIGKILL ends it) until the daemon ends, which aborts the
// connection and releases everyone.
//
//   kestrune_stuck_fuse MOUNT_POINT
//
// MOUNT_POINT is an empty folder, or a file, which the mount then is.
//
// Standard output gets "ready" once the mount answers its INIT, then one line
// "held OPCODE" per request it keeps. Exits with 77, saying why on standard
// error, where no private mount namespace with FUSE can be had (not root, no
// /dev/fuse). Others join its namespace through /proc/PID/ns/mnt, and take
// /proc/PID/root as their root there (in a chroot it is not the namespace's).

#include "tests/support/private_mounts.h"

#include <linux/fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        ::_exit(3);
}

// A mount namespace of this process's own whose mounts are all private, so
// that nothing mounted here shows in any other. Returns why not, or "".
std::string privateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    return kestrune::testing::makeMountsPrivate();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrune_stuck_fuse MOUNT_POINT\n");
        return 2;
    }
    if (const std::string why = privateMountNamespace(); !why.empty()) {
        std::fprintf(stderr, "kestrune_stuck_fuse: no private mount namespace: %s\n", why.c_str());
        return 77;
    }
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        std::fprintf(stderr, "kestrune_stuck_fuse: /dev/fuse: %s\n", std::strerror(errno));
        return 77;
    }
    // A mount on a file is a file (its root's mode says which).
    struct stat point {};
    const bool onFile = ::stat(argv[1], &point) == 0 && S_ISREG(point.st_mode);
    const std::string options = "fd=" + std::to_string(fuse) + (onFile ? ",rootmode=100644" : ",rootmode=40755")
        + ",user_id=0,group_id=0,allow_other";
    if (::mount("kestrune-stuck", argv[1], "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        std::fprintf(stderr, "kestrune_stuck_fuse: mount %s: %s\n", argv[1], std::strerror(errno));
        return 77;
    }

    // The kernel wants room for a whole write in each read.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fuse, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == ENOENT)) // ENOENT: a request taken back
            continue;
        if (n < 0) {
            std::fprintf(stderr, "kestrune_stuck_fuse: read: %s\n", std::strerror(errno));
            return 1;
        }
        if (static_cast<std::size_t>(n) < sizeof(fuse_in_header))
            continue;
        fuse_in_header in {};
        std::memcpy(&in, buffer.data(), sizeof in);
        if (in.opcode != FUSE_INIT) {
            say("held " + std::to_string(in.opcode)); // and never answered
            continue;
        }
        fuse_init_in init {};
        std::memcpy(&init, buffer.data() + sizeof in, std::min(sizeof init, static_cast<std::size_t>(n) - sizeof in));
        struct {
            fuse_out_header head;
            fuse_init_out body;
        } reply {};
        reply.head.len = sizeof reply;
        reply.head.unique = in.unique;
        reply.body.major = FUSE_KERNEL_VERSION;
        reply.body.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        reply.body.max_readahead = init.max_readahead;
        reply.body.max_background = 16;
        reply.body.congestion_threshold = 12;
        reply.body.max_write = 4096;
        reply.body.time_gran = 1;
        if (init.major != FUSE_KERNEL_VERSION || ::write(fuse, &reply, sizeof reply) != sizeof reply) {
            std::fprintf(stderr, "kestrune_stuck_fuse: FUSE_INIT %u.%u not answered: %s\n", init.major, init.minor,
                         std::strerror(errno));
            return 1;
        }
        say("ready");
    }
}
