#pragma once
// Children nobody waits for any more: the helper processes once their
// callers are done with them (heard out, given up, killed), a `flatpak info`
// that took too long. Each is reaped as soon as it has ended, so none stays
// a zombie beside the program, and nothing waits for one that never ends (a
// helper held in the kernel by a file system that does not answer): a
// reaper thread of their own polls their pidfds, asking no file system, and
// reaps each through its pidfd (its pid where the system has no pidfds) with
// WNOHANG. Children of anyone else in the program (the game, which its Child
// reaps) are never waited for here.

#include <cstddef>

#include <sys/types.h>

namespace kestrune::platform {

// Keeps child pid, just started, until letGoOfChild: until then it is never
// reaped here, so its pid stays its own for whoever may still signal it.
void keepChild(pid_t pid);

// Lets go of child pid, kept or not: reaped now when it has ended, else by
// the reaper as soon as it does. Never blocks.
void letGoOfChild(pid_t pid);

// Reaps the children let go that have ended, without blocking; returns how
// many children kept or let go are not reaped yet.
std::size_t reapChildren();

} // namespace kestrune::platform
