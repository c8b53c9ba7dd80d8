/* What a process that was to become the game tells through its report pipe
 * when it could not: two ints, the step that failed and the system's errno.
 * Shared by the start at the click (C++) and the starter (C). */
#ifndef KESTRUNE_START_REPORT_H
#define KESTRUNE_START_REPORT_H

enum {
    kStartFolderFailed = 2,    /* the game folder could not be entered */
    kStartProgramIsFolder = 3, /* the program is a folder */
    kStartExecFailed = 4,      /* execve failed */
};

struct StartReport {
    int step;
    int error;
};

#endif
