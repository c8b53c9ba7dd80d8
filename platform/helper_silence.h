#pragma once
// How long a helper process, or the game's child before its exec, may say
// nothing before whoever waits on it gives it up: the one limit of every
// wait on what may be held by a file system that does not answer.

#include <chrono>

namespace kestrune::platform {

// The silence by default: a folder read or a file read, one place of the
// first start's search beyond its own time bound, the game's folder entered.
inline constexpr std::chrono::milliseconds kHelperSilence {5000};

// The silence this process gives its helpers: kHelperSilence, unless the
// environment's KESTRUNE_HELPER_SILENCE_MS holds another number of
// milliseconds (from 1 on), read at the first call. The tests of a mount that
// never answers shorten it so as not to wait out the whole silence each time.
std::chrono::milliseconds helperSilence();

} // namespace kestrune::platform
