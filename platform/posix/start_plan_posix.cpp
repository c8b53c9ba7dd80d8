// How a launch command starts on POSIX systems: a program of this system
// directly; a Windows program through Wine; a DOS program through DOSBox, with
// the game's folder as drive C and DOSBox ending when the game ends.

#include "platform/start_plan.h"

#include "core/command_text.h"
#include "core/dos_rules.h"
#include "core/game_programs.h"
#include "core/utf8.h"
#include "platform/posix/program_kind.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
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
    const std::string folders = pathVariable();
    for (const char* name : names)
        if (const fs::path found = kestrune::findOnPath(name, folders); !found.empty())
            return pathToUtf8(found);
    return {};
}

StartPlan throughWine(const LaunchCommand& command, const fs::path& program, const std::string& wine)
{
    StartPlan plan;
    plan.program = wine.empty() ? "wine" : wine;
    plan.arguments.push_back(pathToUtf8(program));
    plan.arguments.insert(plan.arguments.end(), command.arguments.begin(), command.arguments.end());
    plan.workingFolder = command.workingFolder;
    plan.environment = command.environment;
    plan.text = commandText(plan.program, plan.arguments);
    for (auto it = plan.environment.rbegin(); it != plan.environment.rend(); ++it)
        plan.text = environmentText(*it) + " " + plan.text;
    if (wine.empty())
        plan.error = pathToUtf8(program.filename()) + " is a Windows program; install Wine (package wine) to start it.";
    return plan;
}

StartPlan throughDosBox(const LaunchCommand& command, const fs::path& program, const std::string& dosbox)
{
    const std::string name = pathToUtf8(program.filename());
    const std::string folder = pathToUtf8(program.parent_path());

    std::string line = name;
    for (const std::string& argument : command.arguments)
        line += ' ' + argument;

    StartPlan plan;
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
        plan.error = dosCommandProblem(command, name, folder);
    return plan;
}

} // namespace

ProgramLook lookAtProgram(const std::string& program, const std::string& workingFolder)
{
    ProgramLook look {program, workingFolder, static_cast<int>(programKind(program)), {}, {}};
    if (look.kind == static_cast<int>(ProgramKind::Windows))
        look.runner = findOnPath({"wine"});
    else if (look.kind == static_cast<int>(ProgramKind::Dos))
        look.runner = findOnPath({"dosbox", "dosbox-x", "dosbox-staging"});
    else
        look.problem = directStartProblem(program, workingFolder);
    return look;
}

StartPlan planStart(const LaunchCommand& command, const ProgramLook& look)
{
    const auto kind = static_cast<ProgramKind>(look.kind);
    if (kind != ProgramKind::Windows && kind != ProgramKind::Dos)
        return {command, look.problem};

    // Both runners take the program by a path of their own; an absolute one
    // stays right whatever folder they start in.
    std::error_code ec;
    fs::path program = pathFromUtf8(command.program);
    if (program.is_relative())
        program = fs::absolute(program, ec);
    return kind == ProgramKind::Windows ? throughWine(command, program, look.runner)
                                        : throughDosBox(command, program, look.runner);
}

} // namespace kestrune::platform
