/*
 * Works out the helpers' silence limit once, from the environment or the default, and keeps it.
 */
#include "platform/helper_silence.h"

#include <cstdlib>

namespace kestrune::platform {

std::chrono::milliseconds helperSilence()
{
    static const std::chrono::milliseconds silence = [] {
        const char* value = std::getenv("KESTRUNE_HELPER_SILENCE_MS");
        char* end = nullptr;
        const long ms = value && *value ? std::strtol(value, &end, 10) : 0;
        // "250" gives 250 ms; "250ms" leaves end at the m and gives the default.
        return ms > 0 && *end == '\0' ? std::chrono::milliseconds(ms) : kHelperSilence;
    }();
    return silence;
}

} // namespace kestrune::platform
