/*
 * Writes one text to standard output, then another to standard error.
 */
#include "platform/console.h"

#include <cstdio>

namespace kestrune::platform {

void printToConsole(std::string_view out, std::string_view err)
{
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Flushed first, so on a shared terminal out precedes err.
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stderr);
}

} // namespace kestrune::platform
