#include "platform/drives.h"

#include <algorithm>
#include <cstdio>
#include <mntent.h>
#include <set>
#include <string_view>

namespace kestrune::platform {

namespace {

// File systems that hold no user's files: the kernel's views (proc, sysfs,
// cgroups, …), memory-backed ones, read-only images (snaps) and container
// layers, and autofs triggers (the file system mounted on one is listed
// itself once it is there).
bool isPseudoFileSystem(std::string_view type)
{
    // Never destroyed: a worker may still list the drives while the program ends.
    static const std::set<std::string_view>& pseudo = *new std::set<std::string_view> {
        "proc",       "sysfs",      "devtmpfs",      "devpts",      "tmpfs",           "ramfs",    "cgroup",
        "cgroup2",    "securityfs", "debugfs",       "tracefs",     "pstore",          "bpf",      "configfs",
        "fusectl",    "mqueue",     "hugetlbfs",     "autofs",      "binfmt_misc",     "efivarfs", "nsfs",
        "rpc_pipefs", "selinuxfs",  "squashfs",      "erofs",       "overlay",         "aufs",     "rootfs",
        "nfsd",       "fuse.lxcfs", "fuse.snapfuse", "fuse.portal", "fuse.gvfsd-fuse",
    };
    return pseudo.count(type) != 0;
}

// Mount points of the system's own: the kernel's folders, the run-time
// folders, the snaps, and a container's files bound in place (/etc/hosts).
bool isSystemFolder(std::string_view root)
{
    for (std::string_view hidden : {"/proc", "/sys", "/dev", "/run", "/snap", "/etc"})
        if (root == hidden
            || (root.size() > hidden.size() && root.substr(0, hidden.size()) == hidden && root[hidden.size()] == '/'))
            return true;
    return false;
}

} // namespace

std::vector<std::string> mountedDrives()
{
    // The table comes from the kernel without asking any file system.
    std::vector<std::string> roots;
    if (FILE* table = ::setmntent("/proc/self/mounts", "r")) {
        while (const mntent* m = ::getmntent(table)) {
            const std::string root = m->mnt_dir;
            if (root != "/" && !isSystemFolder(root) && !isPseudoFileSystem(m->mnt_type)
                && std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
        }
        ::endmntent(table);
    }
    std::sort(roots.begin(), roots.end());
    roots.insert(roots.begin(), "/");
    return roots;
}

} // namespace kestrune::platform
