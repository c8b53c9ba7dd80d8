/* kestrune-starter: the game's start made ready before the click.
 *
 * Kestrune starts it ahead with the game's log as its standard output and
 * error, a socket as descriptor 3 and the write end of a close-on-exec pipe
 * as descriptor 4, in a session of its own. It waits on descriptor 3; one
 * byte 'g' there, and it gives the log made ahead its own name, enters the
 * game folder and becomes the game (execve). Anything else (the socket
 * closed: Kestrune let go of it or ended) and it ends without a game. What
 * failed goes to descriptor 4 (start_report.h).
 *
 * Its arguments: the game's program, the game folder (empty: stay), the log
 * made ahead and the log's own name (both empty: no log), the count of the
 * game's arguments, those (its own name first), then the game's
 * environment. A small program of its own, so that becoming the game costs
 * the tear-down of nothing large. */
#define _GNU_SOURCE
#include "start_report.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kGoFd = 3, kReportFd = 4 };

static void report(int step, int error)
{
    const struct StartReport failure = {step, error};
    if (write(kReportFd, &failure, sizeof failure) < 0)
        _exit(127);
}

int main(int argc, char** argv)
{
    /* Nothing of Kestrune's but these reaches the game: a descriptor another
     * thread of Kestrune opened without close-on-exec would otherwise stay
     * open for as long as the game runs. */
    if (close_range(kReportFd + 1, ~0U, 0) != 0)
        for (int fd = kReportFd + 1; fd < 4096; ++fd)
            close(fd);
    fcntl(kGoFd, F_SETFD, FD_CLOEXEC);
    fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    if (argc < 6)
        return 2;
    const char* program = argv[1];
    const char* folder = argv[2];
    const char* readyLog = argv[3];
    const char* log = argv[4];
    char* end = NULL;
    const unsigned long count = strtoul(argv[5], &end, 10);
    if (*end || count == 0 || count > (unsigned long)(argc - 6))
        return 2;
    char** gameArgv = calloc(count + 1, sizeof *gameArgv);
    char** gameEnv = calloc((size_t)argc - 6 - count + 1, sizeof *gameEnv);
    if (!gameArgv || !gameEnv)
        return 2;
    for (unsigned long i = 0; i < count; ++i)
        gameArgv[i] = argv[6 + i];
    for (int i = 6 + (int)count, at = 0; i < argc; ++i, ++at)
        gameEnv[at] = argv[i];

    char told = 0;
    ssize_t n;
    do
        n = read(kGoFd, &told, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1 || told != 'g')
        return 0; /* let go of: no game */
    close(kGoFd);
    if (*readyLog && *log)
        rename(readyLog, log);
    if (*folder && chdir(folder) != 0) {
        report(kStartFolderFailed, errno);
        return 127;
    }
    execve(program, gameArgv, gameEnv);
    const int error = errno;
    struct stat info;
    if (error == EACCES && stat(program, &info) == 0 && S_ISDIR(info.st_mode))
        report(kStartProgramIsFolder, error);
    else
        report(kStartExecFailed, error);
    return 127;
}
