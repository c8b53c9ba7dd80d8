/*
 * Checks the start options and turns them into a program with its arguments, environment and
 * working folder, or into a message for the user. Both public builders go through build, which
 * makes its checks before it fills in the command. For Raze that call serves only as a check;
 * buildRaze then puts together the real command. A failed result may still carry a command, so
 * callers must look at ok() first.
 */
#include "core/launch_command.h"

#include "core/ascii.h"
#include "core/command_text.h"
#include "core/grp_identity.h"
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
    // Errors end the loop instead of throwing, and the best match so far is used. When several
    // names differ from wanted only in case, the first one listed counts, and the listing has no
    // guaranteed order.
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
    // At most four digits are converted, so value cannot overflow. Leading zeros pass: "0028" is
    // 28. Once digits is false it stays false, and the text is refused whatever value holds.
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

// The game folder's own name, as Raze's -gamegrp wants it in front of the data's.
std::string folderName(const NativePath& gamePath)
{
    std::error_code ec;
    fs::path folder = gamePath.empty() ? fs::current_path(ec) : gamePath.path();
    // A path that ends in a separator has an empty file name; its parent is the same folder
    // without the separator, so "/games/sw/" gives "sw".
    if (!folder.has_filename())
        folder = folder.parent_path();
    return pathToUtf8(folder.filename());
}

// The folder Raze's Flatpak is let into: the game folder without its trailing separator.
std::string sandboxFolder(const NativePath& gamePath)
{
    std::error_code ec;
    fs::path folder = gamePath.empty() ? fs::current_path(ec) : gamePath.path();
    // A bare root has no relative part and is kept as it is.
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    return pathToUtf8(folder);
}

// 12499012 as "12,499,012".
std::string grouped(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so earlier commas do not shift the later positions: 12499012 gets one
    // at 5, then one at 2. With three digits or fewer the loop does not run.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

// The add-on chosen, when the program plays it.
const KnownGrp* addonOf(Port port, const LaunchOptions& options)
{
    // The add-on counts only while "Use map" is on, so one left over from an earlier choice has no
    // effect once it is unticked.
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
    // The message lists the files of the same add-on that this port does take: for the older Twin
    // Dragon file with VoidSW, "Twin Dragon 1.2 (12,499,012 bytes)".
    if (!takes(*addon, port)) {
        std::string known;
        for (const KnownGrp& other : knownGrps())
            if (other.kind == addon->kind && takes(other, port))
                known += (known.empty() ? "" : " or ") + std::string(other.title) + " (" + grouped(other.size)
                    + " bytes)";
        return std::string(portName(port)) + " (" + shown + ") does not play " + file + " as " + name + ": it is "
            + std::string(addon->title) + ", and " + portName(port) + " plays " + known + " only. Put that file "
            + "in the game folder, or choose another program on the Setup page.";
    }
    // std::stoi throws on text that is no number, so levelProblem must have passed the level
    // before this runs; both callers see to that. Level 14 passes there but is refused here for
    // Wanton Destruction.
    if (!options.level.empty() && !isAddonLevel(addon->kind, std::stoi(options.level)))
        return name + " (" + file + ") cannot start on level " + options.level + ": " + name + " has "
            + std::string(addonLevels(addon->kind)) + ". Type one of them as the start level on the Options page, "
            + "or leave it empty; levels 1\u2013" "4 are the base game's.";
    return {};
}

LaunchBuild buildRaze(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options)
{
    LaunchBuild result;
    const std::string shown = showableUtf8(shownProgram(program));
    if (program.data.empty()) {
        result.error = "Raze (" + shown + ") plays the game's data in the game folder, and there is no SW.GRP in "
            + gamePath.shown() + ". Put the game's data there, or choose the folder that holds it on the Setup page.";
        return result;
    }
    LaunchCommand& command = result.command;
    command.program = program.path;
    command.workingFolder = gamePath.bytes();
    auto& args = command.arguments;
    // These must come first: what follows the application's name in flatpak run is handed to the
    // application itself.
    if (!program.flatpak.empty())
        args = {"run", "--filesystem=" + sandboxFolder(gamePath) + ":ro", program.flatpak};
    const KnownGrp* addon = addonOf(Port::Raze, options);
    args.emplace_back("-nosetup");
    args.emplace_back("-gamegrp");
    // An add-on's file takes the place of the game's data here, which is why -map is left out for
    // it below.
    args.push_back(folderName(gamePath) + "/" + (addon ? options.map : program.data));
    if (!options.level.empty())
        args.push_back("+wait 10;levelstart " + options.level);
    // The command and its level form one argument, spaces and semicolon included; split up, they
    // would reach the program as separate words.
    if (options.useMap && !addon) {
        args.emplace_back("-map");
        args.push_back(options.map);
    }
    command.text = commandText(command.program, args);
    return result;
}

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

    // Must follow the level check, because addonProblem converts the level to a number.
    if (std::string problem = addonProblem(showableUtf8(program), port, options); !problem.empty()) {
        result.error = std::move(problem);
        return result;
    }
    // The limit is in bytes, not characters, and leaves room for the terminating zero: 79 bytes
    // fit, 80 do not. An add-on is exempt because its name goes into SWGRP instead of -map.
    if (port == Port::Jfsw && options.useMap && !addonOf(port, options) && options.map.size() >= kJfswMapNameBuffer) {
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
    const KnownGrp* addon = addonOf(port, options);
    // Joined to its switch without a space; an empty level leaves a bare "-level".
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
    // The add-on branches come before the map branch because useMap is true for an add-on too;
    // otherwise its file would be passed as a map.
    if (addon && port == Port::VoidSW) {
        args.emplace_back(addon->kind == GrpKind::WantonDestruction ? "-addon1" : "-addon2");
    } else if (addon && port == Port::Jfsw) {
        command.environment.push_back("SWGRP=" + options.map);
    } else if (options.useMap) {
        args.emplace_back("-map");
        args.push_back(options.map);
    }

    command.text = commandText(command.program, args);
    // Each entry is put in front of the text, so going backwards shows them in their stored order.
    for (auto it = command.environment.rbegin(); it != command.environment.rend(); ++it)
        command.text = environmentText(*it) + " " + command.text;
    return result;
}

} // namespace

LaunchBuild buildLaunchCommand(const NativePath& gamePath, std::string_view programName, const LaunchOptions& options)
{
    // No separator is added between the two, so the folder's bytes must end in one unless they are
    // empty.
    return build(gamePath, gamePath.bytes() + std::string(programName), Port::None, options);
}

LaunchBuild buildLaunchCommand(const NativePath& gamePath, const FoundProgram& program, const LaunchOptions& options)
{
    if (program.port != Port::Raze)
        return build(gamePath, program.path, program.port, options);
    // With Port::None and no add-on, build checks just the map choice and the level. The add-on is
    // then judged against Raze itself, using the original options.
    LaunchOptions plain = options; // the map and the level as for any program
    plain.addon = nullptr;
    LaunchBuild checked = build(gamePath, program.path, Port::None, plain);
    if (checked.ok())
        checked.error = addonProblem(showableUtf8(shownProgram(program)), Port::Raze, options);
    return checked.ok() ? buildRaze(gamePath, program, options) : checked;
}

std::string optionsNotTaken(Port port, const LaunchOptions& options)
{
    // The map and the start level are not listed below, since buildRaze passes both on.
    if (port != Port::Raze)
        return {};
    std::vector<std::string> names;
    if (options.useSkill)
        names.emplace_back("the skill level");
    if (options.noMonsters)
        names.emplace_back("\"No Monsters\"");
    if (options.noDemos)
        names.emplace_back("\"No demos on game startup\"");
    if (options.noMeters)
        names.emplace_back("\"Don't show air or boss meter bars in game\"");
    if (options.noPrediction)
        names.emplace_back("\"Disable Net Prediction Method\"");
    if (names.empty())
        return {};
    std::string list;
    // Three names are joined as "a, b and c", two as "a and b".
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return "Raze cannot take " + list + " at its start: it starts without "
        + (names.size() == 1 ? "it." : "them.");
}

} // namespace kestrune
