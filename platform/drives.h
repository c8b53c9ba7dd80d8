#pragma once
// The drives the Setup page offers: the roots of the mounted file systems that
// hold files. Telling them asks no file system anything: a mount that does not
// answer (a stuck network or FUSE mount) is offered like any other, and only a
// read of it the user asks for touches it (in a helper process, see
// platform/helper_process.h).

#include <string>
#include <vector>

namespace kestrune::platform {

// The roots, sorted, the system's root ("/", or the system drive) first. On
// POSIX systems from the kernel's mount table (/proc/self/mounts) alone, the
// kernel's own and the container's file systems left out; on Windows the
// drive letters in use.
std::vector<std::string> mountedDrives();

} // namespace kestrune::platform
