#include "app/command_line.h"

#include <ostream>
#include <string_view>

namespace kestrune {

namespace {

constexpr std::string_view kUsage = "Usage: kestrune [--help | --version]\n";

constexpr std::string_view kHelp =
    "\n"
    "Kestrune starts the game Shadow Warrior. On its Setup page choose the folder\n"
    "that holds the game, on its Options page the start options, then click \"here\"\n"
    "on its Run page. The game folder is kept in Kestrune.cfg in the folder that\n"
    "Kestrune is started in.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "As any Qt program, it also takes -platform NAME (xcb, wayland, offscreen).\n";

} // namespace

int handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    const auto known = [](std::string_view a) { return a == "--help" || a == "-h" || a == "--version"; };
    std::string_view asked;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Qt's own choice of platform, as every Qt program takes it.
        if ((argument == "-platform" || argument == "--platform") && i + 1 < argc) {
            ++i;
            continue;
        }
        if (!known(argument)) {
            err << "kestrune: unknown argument \"" << argument << "\"\n" << kUsage;
            return 2;
        }
        if (asked.empty())
            asked = argument;
    }
    if (asked.empty())
        return -1;
    // Only known ones: the first says what to print.
    if (asked == "--version")
        out << "kestrune " KESTRUNE_VERSION "\n";
    else
        out << kUsage << kHelp;
    return 0;
}

} // namespace kestrune
