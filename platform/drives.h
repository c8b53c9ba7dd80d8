#pragma once
// The drives the Setup page offers: the roots of the mounted file systems that
// hold files. A mount whose file system does not answer (a stuck network or
// FUSE mount) must not hold the program up, so each is asked on a thread of
// its own and only those that answer within the time limit count.

#include <chrono>
#include <string>
#include <vector>

namespace kestrune::platform {

// The roots that answered within limit, sorted, the system's root ("/", or the
// system drive) first. Blocks for at most about limit; call it off the window's
// thread. A mount that never answers leaves a thread waiting on it behind.
std::vector<std::string> answeringDrives(std::chrono::milliseconds limit);

} // namespace kestrune::platform
