#pragma once
// A command text read back by a real shell: the words it makes of it, byte
// for byte, as printf writes each of them back ended by a NUL.

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrune::testing {

// shell: the shell's full path ("/bin/bash"). Empty when it could not be
// started or did not end well.
inline std::vector<std::string> wordsAsShellReads(const std::string& shell, const std::string& text)
{
    // Close-on-exec: a program another thread starts meanwhile must not keep
    // its write end open, or the read below would never end.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = "printf '%s\\0' " + text;
    std::vector<char*> argv {const_cast<char*>(shell.c_str()), const_cast<char*>("-c"),
                             const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (started != 0)
        return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::string> words;
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(bytes.substr(start, end - start));
    return words;
}

} // namespace kestrune::testing
