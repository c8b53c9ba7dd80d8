#pragma once
// The ports installed on this system: those on the PATH (findPortsOnPath),
// then Raze's Flatpak when flatpak says it is installed. Off the window's
// thread: it looks at the PATH's folders and may run flatpak.

#include "core/game_programs.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace kestrune::platform {

std::vector<FoundProgram> installedPorts();
// For a PATH text and a system root of your own (see findPortsOnPath); the
// flatpak program is looked for in that PATH alone.
std::vector<FoundProgram> installedPorts(std::string_view pathVariable, const std::filesystem::path& systemRoot);

// How long "flatpak info" may take before it is given up (and killed).
inline constexpr int kFlatpakAnswerMs = 5000;

// installedPorts(), looked for in a helper process (helper_job.h), so that a
// folder of the PATH that never answers holds the helper alone; none when
// the helper stops answering.
std::vector<FoundProgram> installedPortsApart();

} // namespace kestrune::platform
