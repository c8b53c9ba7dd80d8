#pragma once
// The test's environment changed while none of the program's file-system
// threads is at work: they read it (to start helpers and games), and the C
// library's environment is no thread's to read while another sets a variable
// (setenv may move its table; a reader on another thread then reads freed
// memory). No events are handled meanwhile, so what the program is doing
// (a look-up under way, say) is still under way for the window's thread: a
// worker's result waits in the queue.

#include "platform/toolkit.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>

namespace kestrune::testing {

inline void waitForQuietWorkers()
{
    // A worker held by a file system that does not answer is not waited for long.
    const QDeadlineTimer deadline(5000);
    while (kestrune::platform::fileSystemPool()->activeThreadCount() > 0 && !deadline.hasExpired())
        QThread::usleep(200);
}

inline void setEnvironment(const char* name, const char* value)
{
    waitForQuietWorkers();
    ::setenv(name, value, 1);
}

inline void unsetEnvironment(const char* name)
{
    waitForQuietWorkers();
    ::unsetenv(name);
}

} // namespace kestrune::testing
