#pragma once
// Start options as the Options page gives them, with one thing changed.

#include "core/launch_command.h"

#include <string>

namespace kestrune::testing {

// "Use map" ticked, with map chosen.
inline LaunchOptions withMap(const std::string& map)
{
    LaunchOptions options;
    options.useMap = true;
    options.map = map;
    return options;
}

// "Use skill level" ticked, with skill typed. The skill text is given as
// typed (the level must be a level of the game, so odd texts go here).
inline LaunchOptions withSkill(const std::string& skill)
{
    LaunchOptions options;
    options.useSkill = true;
    options.skill = skill;
    return options;
}

} // namespace kestrune::testing
