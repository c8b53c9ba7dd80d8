// The jobs a helper process can run (helper_job.h), by name, and the fields
// they are written in.

#include "platform/helper_job.h"

#include "core/utf8.h"
#include "platform/folder_store.h"
#include "platform/installed_ports.h"
#include "platform/launcher_jobs.h"
#include "platform/map_packs.h"

#include <array>
#include <exception>
#include <utility>

namespace kestrune::platform {

namespace {

// The ports installed on this system (installedPorts). Request: nothing.
JobFields portsJob(const JobFields&, const JobNote& note)
{
    // Told before the look starts, so that a PATH folder that never answers is already named in
    // JobAnswer::where when the helper is killed.
    note("PATH");
    return JobWriter().programs(installedPorts()).take();
}

// A job is found by its exact name at run time, so a name changed here must change in its
// runJobApart call too. The array's size is written out: a tenth job needs 10, and a size larger
// than the list would leave entries with an empty name and a null job.
constexpr std::array<std::pair<std::string_view, HelperJob>, 9> kJobs {{
    {"ports", &portsJob},
    {"lookup", &lookUpJob},
    {"prepare", &prepareJob},
    {"jfsw-folder", &jfswFolderJob},
    {"own-log", &ownLogJob},
    {"own-log-watch", &ownLogWatchJob},
    {"addons", &addonsJob},
    {"store", &storeJob},
    {"map-packs", &mapPacksJob},
}};

} // namespace

std::vector<FoundProgram> installedPortsApart()
{
    // The job says nothing while flatpak info runs, so that time is added to the silence: 5000 +
    // 5000 = 10000 ms by default. With the plain silence a slow flatpak would cost the ports found
    // on the PATH as well.
    const JobAnswer answer
        = runJobApart("ports", {}, {}, helperSilence() + std::chrono::milliseconds(kFlatpakAnswerMs));
    if (!answer.done())
        return {};
    // JobReader throws on a list that is too short or a number that is none; such an answer counts
    // as no ports, like a silent helper.
    try {
        JobReader in(answer.result);
        return in.programs();
    } catch (const std::exception&) {
        return {};
    }
}

HelperJob helperJobNamed(std::string_view name)
{
    for (const auto& [jobName, job] : kJobs)
        if (jobName == name)
            return job;
    return nullptr;
}

std::string jobFailure(const JobAnswer& answer, bool answered, std::string_view what,
                       const std::filesystem::path& folder)
{
    // The helper did finish here, so answer.why has nothing to tell; the message speaks of the
    // answer instead.
    if (answered)
        return "Kestrune could not look for " + std::string(what) + " in " + showableUtf8(pathToUtf8(folder))
            + ": the helper process that looks at it answered in a way Kestrune does not understand.";
    // A job that stopped before its first note leaves where empty; the folder asked for is named
    // then.
    const std::string where = answer.where.empty() ? pathToUtf8(folder) : answer.where;
    return "Kestrune could not read " + showableUtf8(where) + ": " + answer.why + ".";
}

JobWriter& JobWriter::program(const FoundProgram& p)
{
    // JobReader::program reads these eight fields by position, with no names or marks between
    // them: a field added or moved here must be added or moved there too, or every later field
    // shifts.
    return text(p.path).text(p.name).number(static_cast<int>(p.port)).flag(p.native).flag(p.inGameFolder)
        .text(p.flatpak).text(p.data).text(p.folderName);
}

JobWriter& JobWriter::programs(const std::vector<FoundProgram>& programs)
{
    // The count goes first because a list has no end mark: two programs make "2" and then 2 x 8
    // fields, an empty list the single field "0".
    number(static_cast<std::int64_t>(programs.size()));
    for (const FoundProgram& p : programs)
        program(p);
    return *this;
}

JobWriter& JobWriter::texts(const std::vector<std::string>& values)
{
    number(static_cast<std::int64_t>(values.size()));
    for (const std::string& value : values)
        text(value);
    return *this;
}

JobWriter& JobWriter::plan(const StartPlan& p)
{
    return text(p.program).texts(p.arguments).texts(p.environment).text(p.workingFolder).text(p.text).text(p.error);
}

JobWriter& JobWriter::look(const ProgramLook& l)
{
    return text(l.program).text(l.workingFolder).number(l.kind).text(l.runner).text(l.problem);
}

StartPlan JobReader::plan()
{
    StartPlan p;
    // Each read moves at_ on by what it takes, so these statements must keep the order of
    // JobWriter::plan.
    p.program = text();
    p.arguments = texts();
    p.environment = texts();
    p.workingFolder = text();
    p.text = text();
    p.error = text();
    return p;
}

ProgramLook JobReader::look()
{
    ProgramLook l;
    l.program = text();
    l.workingFolder = text();
    l.kind = static_cast<int>(number());
    l.runner = text();
    l.problem = text();
    return l;
}

FoundProgram JobReader::program()
{
    FoundProgram p;
    p.path = text();
    p.name = text();
    const std::int64_t port = number();
    // Checked before the cast, so that no value outside Port's range gets into the program. Raze
    // is the upper bound: a port numbered after it is refused until this line is changed.
    if (port < static_cast<int>(Port::None) || port > static_cast<int>(Port::Raze))
        throw std::out_of_range("no such port");
    p.port = static_cast<Port>(port);
    p.native = flag();
    p.inGameFolder = flag();
    p.flatpak = text();
    p.data = text();
    p.folderName = text();
    return p;
}

std::vector<FoundProgram> JobReader::programs()
{
    const std::int64_t count = number();
    std::vector<FoundProgram> found;
    // A count larger than the fields left ends in at()'s out_of_range, not in a read past the end;
    // a negative one gives an empty list.
    for (std::int64_t i = 0; i < count; ++i)
        found.push_back(program());
    return found;
}

std::vector<std::string> JobReader::texts()
{
    const std::int64_t count = number();
    std::vector<std::string> values;
    for (std::int64_t i = 0; i < count; ++i)
        values.push_back(text());
    return values;
}

} // namespace kestrune::platform
