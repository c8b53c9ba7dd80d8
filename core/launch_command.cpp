/*
 * Turns a game folder, a program and the start options into a command that can be run, or into a
 * message saying why it cannot. Both buildLaunchCommand overloads end in build, which makes its
 * checks in order (map chosen, level, add-on, length of the map's name) and returns at the first
 * that fails, with the command still blank. After them the port's row decides which switches are
 * added, and the text for the user is made last, from the finished arguments and environment.
 * optionsNotTaken reads the same row, so its sentence must stay in step with what build leaves
 * out.
 */
#include "core/launch_command.h"

#include "core/ascii.h"
#include "core/command_text.h"
#include "core/grp_identity.h"
#include "core/ports.h"
#include "core/start_planner.h"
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
    // Where case matters, a file that exists under the wanted name is the exact match already, so
    // the folder need not be listed.
    if (fs::exists(dir / pathFromUtf8(wanted), ec))
        return std::string(wanted);
#endif
    std::string match;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        if (name == wanted)
            return name;
        // Only the first match that differs in case is kept, and the search goes on, since the
        // exact name may still come later: a folder is listed in no fixed order. A folder that
        // cannot be read ends the loop through ec, and wanted is returned.
        if (match.empty() && equalsIgnoringCase(name, wanted))
            match = name;
    }
    return match.empty() ? std::string(wanted) : match;
}

std::optional<int> startLevel(std::string_view level)
{
    // Four digits at most keep the sum below at 9999 or less, so it cannot overflow. A sign, a
    // space or a point makes the text no number.
    if (level.empty() || level.size() > 4)
        return std::nullopt;
    int value = 0;
    for (char c : level) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "42" goes 0, 4, 42; leading zeros do no harm, "05" is 5.
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string levelProblem(std::string_view level)
{
    if (level.empty())
        return {};
    // startLevel accepts 0 and numbers above kLevels, so the range is checked here. A text that is
    // no number fails the same test and gets the same message.
    if (const std::optional<int> value = startLevel(level); value && *value >= 1 && *value <= kLevels)
        return {};
    return "The start level \"" + std::string(level) + "\" is not a level of the game: type a whole number from 1 to "
        + std::to_string(kLevels) + " (1-" + std::to_string(kSharewareLevels) + " shareware, 1-"
        + std::to_string(kLevels) + " full version) on the Options page, or leave it empty.";
}

namespace {

// The game folder's own name, as Raze's -gamegrp wants it in front of the data's.
std::string folderName(const NativePath& gamePath) { return pathToUtf8(gamePath.folder().filename()); }

// The folder Raze's Flatpak is let into: the game folder without its trailing separator.
std::string sandboxFolder(const NativePath& gamePath) { return pathToUtf8(gamePath.folder()); }

// The add-on chosen, when the program plays it.
const KnownGrp* addonOf(Port port, const LaunchOptions& options)
{
    // The one test of whether an add-on counts: without "Use map", or for a port that plays none,
    // a chosen add-on is treated as absent. Everything below asks here rather than reading
    // options.addon, so that checks, switches and optionsNotTaken agree.
    return options.useMap && options.addon && playsAddons(port) ? options.addon : nullptr;
}

// Why program cannot start the add-on of options; empty when it can.
std::string addonProblem(const std::string& shown, Port port, const LaunchOptions& options)
{
    const KnownGrp* addon = addonOf(port, options);
    if (!addon)
        return {};
    const std::string name(addonName(addon->kind));
    const std::string file = showableUtf8(options.map);
    if (!plays(port, *addon)) {
        std::string known;
        // Collects the builds of the same add-on that this port does play, joined by " or ", so
        // that the message can name a file that would work.
        for (const KnownGrp& other : knownGrps())
            if (other.kind == addon->kind && plays(port, other))
                known += (known.empty() ? "" : " or ") + std::string(other.title) + " (" + groupedDigits(other.size)
                    + " bytes)";
        return std::string(portName(port)) + " (" + shown + ") does not play " + file + " as " + name + ": it is "
            + std::string(addon->title) + ", and " + portName(port) + " plays " + known + " only. Put that file "
            + "in the game folder, or choose another program on the Setup page.";
    }
    // An empty level gives no number and passes: the add-on then starts without one. The general
    // range was checked by levelProblem before, so this only narrows it to the add-on's own
    // levels.
    if (const std::optional<int> level = startLevel(options.level); level && !isAddonLevel(addon->kind, *level))
        return name + " (" + file + ") cannot start on level " + options.level + ": " + name + " has "
            + std::string(addonLevels(addon->kind)) + ". Type one of them as the start level on the Options page, "
            + "or leave it empty; levels 1\u2013" "4 are the base game's.";
    return {};
}

LaunchBuild build(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options)
{
    LaunchBuild result;
    const Port port = program.port;
    const PortRow& row = portRow(port);
    const std::string shown = showableUtf8(shownProgram(program));
    if (options.useMap && options.map.empty()) {
        result.error = "No map chosen: double-click a map in the list beside \"Use map\" first, "
                       "or untick \"Use map\".";
        return result;
    }
    result.error = levelProblem(options.level);
    if (!result.ok())
        return result;
    if (std::string problem = addonProblem(shown, port, options); !problem.empty()) {
        result.error = std::move(problem);
        return result;
    }
    const KnownGrp* addon = addonOf(port, options);
    // An add-on is a data file and not a map, so a pack or a sub-folder is looked at only without
    // one.
    const bool packed = options.useMap && !addon && !options.mapPack.empty();
    const bool inSubfolder = options.useMap && !addon && options.map.find('/') != std::string::npos;
    const std::string from = packed ? showableUtf8(options.mapPack) + " in " + gamePath.shown() : gamePath.shown();
    // jfsw and VoidSW copy the map's name into a buffer of mapNameMost + 1
    // bytes without a check: a longer one overwrites their other settings.
    if (options.useMap && !addon && row.mapNameMost > 0 && options.map.size() > row.mapNameMost) {
        result.error = std::string(row.name) + " (" + shown + ") cannot load the map \"" + showableUtf8(options.map)
            + "\" from " + from + ": its name is " + std::to_string(options.map.size())
            + (inSubfolder ? " bytes long, its folder and \".map\" included, and "
                           : " bytes long, \".map\" included, and ")
            + std::string(row.name) + " takes map names of at most " + std::to_string(row.mapNameMost)
            + " bytes. Give the map file a shorter name, or untick \"Use map\".";
        return result;
    }

    LaunchCommand& command = result.command;
    command.program = program.path;
    command.workingFolder = gamePath.bytes();
    auto& args = command.arguments;
    // This assignment replaces the whole list, so it has to come before any switch is added. What
    // follows the application's name on flatpak run's command line goes to the game, not to
    // flatpak.
    if (!program.flatpak.empty())
        args = {"run", "--filesystem=" + sandboxFolder(gamePath) + ":ro", program.flatpak};
    if (row.noSetup)
        args.emplace_back("-nosetup");
    if (row.dataByName && (addon || !program.data.empty())) {
        // The one form Raze matches against the files it found: the last part
        // of its start folder's real path, then the file's name.
        args.emplace_back("-gamegrp");
        // With a game folder "/games/sw/" and the data "SW.GRP" this gives "sw/SW.GRP". A chosen
        // add-on takes the place of the data's name.
        args.push_back((program.folderName.empty() ? folderName(gamePath) : program.folderName) + "/"
                       + (addon ? options.map : program.data));
    }
    // Matters only to a port that takes its level by the console: there a user map drops the
    // level, while an add-on keeps it, being no map. A port with the switch gets its level in
    // either case.
    const bool level = row.levelWithMap || !options.useMap || addon;
    if (row.level == LevelWay::Switch)
        args.push_back("-level" + options.level); // an empty level is given as it is: the game ignores it
    else if (level && !options.level.empty())
        args.push_back("+wait 10;levelstart " + options.level);
    if (row.takesSwitches) {
        if (options.noPrediction)
            args.emplace_back("-nopredict");
        if (options.noMonsters)
            args.emplace_back("-monst");
        if (options.noDemos)
            args.emplace_back("-nodemo");
        if (options.noMeters)
            args.emplace_back("-nometers");
    }
    if (row.takesSkill && options.useSkill)
        args.push_back("-s" + options.skill);
    // An add-on given by -gamegrp matches neither of the first two branches, and the !addon of the
    // third keeps its file from being passed as a map as well.
    if (addon && row.addon == AddonWay::Switch) {
        args.emplace_back(addon->kind == GrpKind::WantonDestruction ? "-addon1" : "-addon2");
    } else if (addon && row.addon == AddonWay::GrpVariable) {
        command.environment.push_back("SWGRP=" + options.map);
    } else if (options.useMap && !addon) {
        // A program that takes no pack is refused it by the planner
        // (planGameStart); the options alone are checked as for the 1997 game.
        if (packed && row.pack == PackWay::AttachedG) {
            // Switch and pack are one argument here, while -file below takes its pack as an
            // argument of its own.
            args.push_back("-g" + options.mapPack);
        } else if (packed && row.pack == PackWay::RazeFile) {
            args.emplace_back("-file");
            args.push_back(options.mapPack);
        }
        args.emplace_back("-map");
        args.push_back(options.map);
    }

    command.text = commandText(command.program, args);
    // Each variable is put in front of the text, so going backwards leaves them in the order of
    // the list: A, B becomes "A B program".
    for (auto it = command.environment.rbegin(); it != command.environment.rend(); ++it)
        command.text = environmentText(*it) + " " + command.text;
    return result;
}

} // namespace

LaunchBuild buildLaunchCommand(const NativePath& gamePath, std::string_view programName, const LaunchOptions& options)
{
    FoundProgram program;
    // The two are joined without a separator, so a game folder that is not empty must end in its
    // own. The port stays at FoundProgram's default.
    program.path = gamePath.bytes() + std::string(programName);
    return build(gamePath, program, options);
}

LaunchBuild buildLaunchCommand(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options)
{
    return build(gamePath, program, options);
}

std::string optionsNotTaken(Port port, const LaunchOptions& options)
{
    const PortRow& row = portRow(port);
    std::vector<std::string> names;
    // The counterpart of the level test in build: a level is reported only where build drops it,
    // beside a user map that is no add-on.
    if (!row.levelWithMap && options.useMap && !addonOf(port, options) && !options.level.empty())
        names.emplace_back("a start level beside a user map");
    if (!row.takesSkill && options.useSkill)
        names.emplace_back("the skill level");
    if (!row.takesSwitches) {
        if (options.noMonsters)
            names.emplace_back("\"No Monsters\"");
        if (options.noDemos)
            names.emplace_back("\"No demos on game startup\"");
        if (options.noMeters)
            names.emplace_back("\"Don't show air or boss meter bars in game\"");
        if (options.noPrediction)
            names.emplace_back("\"Disable Net Prediction Method\"");
    }
    if (names.empty())
        return {};
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name is joined by " and ", those before it by commas: "a, b and c"; two names
        // give "a and b".
        if (i > 0)
            list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return std::string(row.name) + " cannot take " + list + " at its start: it starts without "
        + (names.size() == 1 ? "it." : "them.");
}

} // namespace kestrune
