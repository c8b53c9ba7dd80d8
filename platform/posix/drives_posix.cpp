#include "platform/drives.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mntent.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/statfs.h>
#include <thread>

namespace kestrune::platform {

namespace {

bool isPseudoFileSystem(const std::string& root, const std::string& type)
{
    static const std::set<std::string, std::less<>> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "autofs", "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "squashfs",
    };
    for (std::string_view hidden : {"/proc", "/sys", "/dev", "/run", "/snap"})
        if (root == hidden || (root.size() > hidden.size() && root.compare(0, hidden.size(), hidden) == 0
                               && root[hidden.size()] == '/'))
            return true;
    return pseudo.count(type) != 0;
}

// What the probes found; shared with the probe threads, which may outlive the
// call when a mount never answers.
struct Answers {
    std::mutex lock;
    std::condition_variable arrived;
    std::size_t pending = 0;
    std::vector<std::string> roots;
};

} // namespace

std::vector<std::string> answeringDrives(std::chrono::milliseconds limit)
{
    // The mount table itself comes from the kernel without asking any file system.
    std::vector<std::string> candidates;
    if (FILE* table = ::setmntent("/proc/self/mounts", "r")) {
        while (const mntent* m = ::getmntent(table)) {
            const std::string root = m->mnt_dir;
            if (root != "/" && !isPseudoFileSystem(root, m->mnt_type)
                && std::find(candidates.begin(), candidates.end(), root) == candidates.end())
                candidates.push_back(root);
        }
        ::endmntent(table);
    }

    auto answers = std::make_shared<Answers>();
    answers->pending = candidates.size();
    for (const std::string& root : candidates) {
        try {
            std::thread([answers, root] {
                struct statfs fs {};
                const bool holdsFiles = ::statfs(root.c_str(), &fs) == 0 && fs.f_blocks > 0;
                std::lock_guard<std::mutex> hold(answers->lock);
                if (holdsFiles)
                    answers->roots.push_back(root);
                --answers->pending;
                answers->arrived.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> hold(answers->lock);
            --answers->pending; // no thread to ask it on: left out
        }
    }

    std::unique_lock<std::mutex> hold(answers->lock);
    answers->arrived.wait_for(hold, limit, [&] { return answers->pending == 0; });
    std::vector<std::string> roots = answers->roots;
    hold.unlock();
    std::sort(roots.begin(), roots.end());
    roots.insert(roots.begin(), "/");
    return roots;
}

} // namespace kestrune::platform
