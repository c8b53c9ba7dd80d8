#pragma once
// Checks of what a normal user may not do. Root reads and writes any file
// whatever its permissions say, so such a check runs in a child process that,
// when this one is root, first gives up root for the user "nobody". The files
// it uses must be reachable by that user (a folder others may enter).

#ifndef _WIN32

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::testing {

struct NormalUserRun {
    std::string result; // what the check returned
    std::string error; // "" when the check ran to its end
};

inline NormalUserRun runAsNormalUser(const std::function<std::string()>& check)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {{}, std::string("pipe failed: ") + std::strerror(errno)};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {{}, std::string("fork failed: ") + std::strerror(errno)};
    }
    if (pid == 0) {
        close(fds[0]);
        const auto say = [&](const std::string& text) {
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
        };
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0) {
                say(std::string("could not become the user nobody: ") + std::strerror(errno));
                _exit(2);
            }
        }
        say(check());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {out, {}};
    if (WIFEXITED(status))
        return {{}, out.empty() ? "the check ended with " + std::to_string(WEXITSTATUS(status)) : out};
    return {{}, "the check was ended by signal " + std::to_string(WTERMSIG(status))};
}

} // namespace kestrune::testing

#endif
