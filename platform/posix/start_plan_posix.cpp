// How a launch command starts on POSIX systems: a program of this system
// directly; a Windows program through Wine; a DOS program through DOSBox, with
// the game's folder as drive C and DOSBox ending when the game ends.

#include "platform/start_plan.h"

#include "core/command_text.h"
#include "core/utf8.h"
#include "platform/posix/program_kind.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrune::platform {
namespace {

// The first of names found as an executable file in an absolute folder on
// PATH; empty when there is none.
std::string findOnPath(std::initializer_list<const char*> names)
{
    const char* variable = std::getenv("PATH");
    const std::string folders = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    for (const char* name : names) {
        for (std::size_t start = 0; start <= folders.size();) {
            std::size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            start = end + 1;
            if (folder.empty() || folder.front() != '/')
                continue; // a relative entry would depend on where Kestrune was started
            const std::string candidate = folder + '/' + name;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A name DOS can open as it stands: up to eight characters, optionally a dot
// and up to three more, of the characters DOS allows, and not a device name.
// DOS also allows &, which the command line below cannot carry.
bool isDosName(std::string_view name)
{
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3
        || (dot != std::string_view::npos && extension.empty()))
        return false;
    auto allowed = [](char c) { return isAsciiAlnum(c) || (c != '\0' && std::strchr("!#$%'()-@^_`{}~", c)); };
    for (std::string_view part : {base, extension})
        for (char c : part)
            if (!allowed(c))
                return false;
    std::string device;
    for (char c : base)
        device += asciiUpper(c);
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
                                 "LPT1", "LPT2", "LPT3"})
        if (device == reserved)
            return false;
    return true;
}

// A DOS name made from name, to suggest in a message.
std::string dosNameLike(std::string_view name, std::string_view fallback)
{
    const std::size_t dot = name.rfind('.');
    auto keep = [](std::string_view part, std::size_t most) {
        std::string kept;
        for (char c : part)
            if ((isAsciiAlnum(c) || c == '_' || c == '-') && kept.size() < most)
                kept += asciiUpper(c);
        return kept;
    };
    std::string base = keep(name.substr(0, dot), 8);
    if (base.empty())
        base = fallback;
    const std::string extension = dot == std::string_view::npos ? std::string() : keep(name.substr(dot + 1), 3);
    std::string suggestion = extension.empty() ? base : base + '.' + extension;
    if (!isDosName(suggestion)) { // a device name such as NUL
        base.resize(std::min<std::size_t>(base.size(), 7));
        suggestion = base + '1' + (extension.empty() ? "" : '.' + extension);
    }
    return suggestion;
}

// Why option cannot reach a DOS program as one item of its command line;
// empty when it can. DOS hands a program one line that the program splits at
// blanks, and DOSBox's shell reads redirections and pipes in it.
std::string dosOptionProblem(const std::string& option)
{
    if (option.empty())
        return "DOS cannot pass an empty option";
    for (unsigned char c : option) {
        if (c == ' ' || c == '\t')
            return "DOS would split it at the blank into separate options";
        if (c < 0x20 || c >= 0x7F)
            return "a DOS command line carries only plain ASCII letters, digits and signs";
        if (std::strchr("<>|&\"", c))
            return std::string("the sign ") + char(c) + " has a meaning of its own on a DOS command line";
    }
    return {};
}

// Lines given to DOSBox with -c run as lines of its AUTOEXEC.BAT, where % starts
// a variable; %% stands for the sign itself.
std::string batchLine(std::string_view text)
{
    std::string line;
    for (char c : text) {
        line += c;
        if (c == '%')
            line += '%';
    }
    return line;
}

constexpr std::size_t kDosTailMost = 126; // the command tail in the PSP, its CR not counted

StartPlan direct(const LaunchCommand& command)
{
    return {command.program, command.arguments, command.workingFolder, command.text, {}};
}

StartPlan throughWine(const LaunchCommand& command, const fs::path& program)
{
    StartPlan plan;
    const std::string wine = findOnPath({"wine"});
    plan.program = wine.empty() ? "wine" : wine;
    plan.arguments.push_back(pathToUtf8(program));
    plan.arguments.insert(plan.arguments.end(), command.arguments.begin(), command.arguments.end());
    plan.workingFolder = command.workingFolder;
    plan.text = commandText(plan.program, plan.arguments);
    if (wine.empty())
        plan.error = pathToUtf8(program.filename()) + " is a Windows program; install Wine (package wine) to start it.";
    return plan;
}

std::string dosProblem(const LaunchCommand& command, const std::string& name, const std::string& folder)
{
    if (!isDosName(name))
        return name + " cannot be started in DOSBox: its name is not a DOS file name (at most 8 "
                      "letters or digits, a dot and at most 3 more). Rename it to "
            + dosNameLike(name, "SW") + ".";
    for (unsigned char c : folder)
        if (c == '"' || c < 0x20 || c == 0x7F)
            return "The game folder " + folder + " cannot be given to DOSBox as drive C: its path holds "
                + (c == '"' ? "a double quote" : "a control character") + ". Move the game to another folder.";

    const auto& arguments = command.arguments;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-map" && !isDosName(arguments[i + 1]))
            return "The map " + arguments[i + 1] + " cannot be given to the DOS program " + name
                + ": its name is not a DOS file name (at most 8 letters or digits, a dot and at most 3 "
                  "more, no blanks). Copy or rename the map to a name such as "
                + dosNameLike(arguments[i + 1], "MYMAP") + " and choose it again.";
    std::size_t tail = 0;
    for (const std::string& argument : arguments) {
        const std::string problem = dosOptionProblem(argument);
        if (!problem.empty())
            return "The option \"" + argument + "\" cannot be given to the DOS program " + name + ": "
                + problem + ". Change the start level or skill level text.";
        tail += 1 + argument.size();
    }
    if (tail > kDosTailMost)
        return "The command line for the DOS program " + name + " would be " + std::to_string(tail)
            + " characters long, and DOS takes at most " + std::to_string(kDosTailMost)
            + ". Shorten the start level or skill level text.";
    return {};
}

StartPlan throughDosBox(const LaunchCommand& command, const fs::path& program)
{
    const std::string name = pathToUtf8(program.filename());
    const std::string folder = pathToUtf8(program.parent_path());

    std::string line = name;
    for (const std::string& argument : command.arguments)
        line += ' ' + argument;

    StartPlan plan;
    const std::string dosbox = findOnPath({"dosbox", "dosbox-x", "dosbox-staging"});
    plan.program = dosbox.empty() ? "dosbox" : dosbox;
    // -noautoexec: the [autoexec] section of the user's dosbox.conf would run
    // before the game and could mount other drives or start other programs; the
    // rest of that file (display, sound, speed) is the user's and stays.
    plan.arguments = {"-noautoexec",
                      "-c", "mount c \"" + batchLine(folder) + '"',
                      "-c", "c:",
                      "-c", batchLine(line),
                      "-c", "exit"};
    plan.workingFolder = command.workingFolder;
    plan.text = commandText(plan.program, plan.arguments);

    if (dosbox.empty())
        plan.error = name + " is a DOS program; install DOSBox (package dosbox) to start it.";
    else
        plan.error = dosProblem(command, name, folder);
    return plan;
}

} // namespace

StartPlan planStart(const LaunchCommand& command)
{
    const ProgramKind kind = programKind(command.program);
    if (kind != ProgramKind::Windows && kind != ProgramKind::Dos) {
        StartPlan plan = direct(command);
        plan.error = directStartProblem(command.program, command.workingFolder);
        return plan;
    }

    // Both runners take the program by a path of their own; an absolute one
    // stays right whatever folder they start in.
    std::error_code ec;
    fs::path program = pathFromUtf8(command.program);
    if (program.is_relative())
        program = fs::absolute(program, ec);
    return kind == ProgramKind::Windows ? throughWine(command, program) : throughDosBox(command, program);
}

} // namespace kestrune::platform
