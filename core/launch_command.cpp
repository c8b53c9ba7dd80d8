#include "core/launch_command.h"

#include "core/ascii.h"
#include "core/command_text.h"
#include "core/utf8.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {

std::string nameOnDisk(std::string_view folder, std::string_view wanted)
{
    const fs::path dir = folder.empty() ? fs::path(".") : pathFromUtf8(folder);
    std::error_code ec;
#ifndef _WIN32
    if (fs::exists(dir / pathFromUtf8(wanted), ec))
        return std::string(wanted);
#endif
    std::string match;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (name == wanted)
            return name;
        if (match.empty() && equalsIgnoringCase(name, wanted))
            match = name;
    }
    return match.empty() ? std::string(wanted) : match;
}

std::string levelProblem(std::string_view level)
{
    if (level.empty())
        return {};
    bool digits = level.size() <= 4;
    int value = 0;
    for (char c : level) {
        digits = digits && c >= '0' && c <= '9';
        if (digits)
            value = value * 10 + (c - '0');
    }
    if (digits && value >= 1 && value <= 28)
        return {};
    return "The start level \"" + std::string(level)
        + "\" is not a level of the game: type a whole number from 1 to 28 (1-4 shareware, "
          "1-28 full version) on the Options page, or leave it empty.";
}

namespace {

LaunchBuild build(const NativePath& gamePath, std::string program, Port port, const LaunchOptions& options)
{
    LaunchBuild result;
    if (options.useMap && options.map.empty()) {
        result.error = "No map chosen: double-click a map in the list beside \"Use map\" first, "
                       "or untick \"Use map\".";
        return result;
    }
    result.error = levelProblem(options.level);
    if (!result.ok())
        return result;

    if (port == Port::Jfsw && options.useMap && options.map.size() >= kJfswMapNameBuffer) {
        result.error = "jfsw (" + showableUtf8(program) + ") cannot load the map \"" + showableUtf8(options.map)
            + "\" from " + gamePath.shown() + ": its name is " + std::to_string(options.map.size())
            + " bytes long, and jfsw takes map names of at most " + std::to_string(kJfswMapNameBuffer - 1)
            + " bytes. Give the map file a shorter name, or untick \"Use map\".";
        return result;
    }

    LaunchCommand& command = result.command;
    command.program = std::move(program);
    command.workingFolder = gamePath.bytes();

    auto& args = command.arguments;
    if (port != Port::None)
        args.emplace_back("-nosetup");
    args.push_back("-level" + options.level);
    if (options.noPrediction)
        args.emplace_back("-nopredict");
    if (options.noMonsters)
        args.emplace_back("-monst");
    if (options.noDemos)
        args.emplace_back("-nodemo");
    if (options.noMeters)
        args.emplace_back("-nometers");
    if (options.useSkill)
        args.push_back("-s" + options.skill);
    if (options.useMap) {
        args.emplace_back("-map");
        args.push_back(options.map);
    }

    command.text = commandText(command.program, args);
    return result;
}

} // namespace

LaunchBuild buildLaunchCommand(const NativePath& gamePath, std::string_view programName, const LaunchOptions& options)
{
    return build(gamePath, gamePath.bytes() + std::string(programName), Port::None, options);
}

LaunchBuild buildLaunchCommand(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options)
{
    return build(gamePath, program.path, program.port, options);
}

} // namespace kestrune
