/*
 * Finds the known add-on files a port can play, with the file access done by a job. addonsInApart
 * packs folder, port and names into a request, runs the "addons" job and unpacks the answer;
 * addonsJob is the other end, reading the same fields in the same order and searching with
 * addonsIn. The answer is a count, then for each add-on its file name and its index in
 * knownGrps(), because a pointer means nothing in another process. Both ends must therefore change
 * together and share the same table.
 */
#include "platform/addon_search.h"

#include "core/game_finder.h"
#include "core/ports.h"
#include "core/utf8.h"
#include "platform/folder_names.h"
#include "platform/helper_job.h"
#include "platform/launcher_jobs.h"

#include <algorithm>
#include <exception>
#include <span>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::platform {

namespace {

// Each path goes to note before it is touched, so the last one noted is the place where a search
// got stuck.
std::vector<FoundAddon> addonsIn(const fs::path& folder, const std::vector<std::string>& names, Port port,
                                 const JobNote& note)
{
    std::vector<FoundAddon> found;
    auto take = [&](const fs::path& file, const std::string& name) {
        const NativePath named(name);
        note(pathToUtf8(file));
        const GrpIdentity identity = identifyGrp(file);
        // Only accepted files claim a name: an unrecognised file in an earlier folder does not
        // hide an add-on of the same name in a later one.
        if (identity.known && isAddon(*identity.known)
            && std::none_of(found.begin(), found.end(), [&](const FoundAddon& a) { return a.file == named; }))
            found.push_back({named, identity.known});
    };
    if (portRow(port).addon != AddonWay::Switch) {
        for (const std::string& name : names)
            take(folder / pathFromUtf8(name), name);
        return found;
    }
    // VoidSW plays add-ons only from the addons folders of the copies it
    // finds itself (Steam's, GOG's), never from beside the game folder.
    const Environment env = processEnvironment();
    PortSetup setup;
    setup.gameFolder = folder;
    setup.home = homeFolder(env);
    setup.env = env;
    setup.gogInstalls = gogInstalls(setup.home);
    for (const DataPlace& place : dataPlaces(port, setup)) {
        if (!place.addons)
            continue;
        const fs::path addons = place.addonFolder();
        std::error_code ec;
        std::vector<std::string> inAddons;
        note(pathToUtf8(addons));
        // A folder that cannot be opened sets ec and is passed over. increment() sets ec afresh,
        // so a failed is_regular_file skips just that entry.
        for (fs::directory_iterator it(addons, ec), end; !ec && it != end; it.increment(ec))
            if (const std::string name = pathToUtf8(it->path().filename());
                isGrpName(name) && it->is_regular_file(ec))
                inAddons.push_back(name);
        // Directory order is arbitrary; sorting keeps the result the same from run to run.
        std::sort(inAddons.begin(), inAddons.end());
        for (const std::string& name : inAddons)
            take(addons / pathFromUtf8(name), name);
    }
    return found;
}

} // namespace

JobFields addonsJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const fs::path folder = pathFromUtf8(in.text());
    const std::int64_t port = in.number();
    // Checked before the cast, so that no number outside the enumeration reaches the port tables.
    if (port < static_cast<int>(Port::None) || port > static_cast<int>(Port::Raze))
        throw std::out_of_range("no such port");
    const std::vector<std::string> names = in.texts();
    const std::span<const KnownGrp> grps = knownGrps();
    JobWriter out;
    const std::vector<FoundAddon> found = addonsIn(folder, names, static_cast<Port>(port), note);
    out.number(static_cast<std::int64_t>(found.size()));
    // The index is a pointer difference, which holds only because known points into the
    // knownGrps() table: its third entry is sent as 2.
    for (const FoundAddon& addon : found)
        out.text(addon.file.bytes()).number(addon.known - grps.data());
    return out.take();
}

AddonSearch addonsInApart(const fs::path& folder, const std::vector<std::string>& names, Port port)
{
    const JobAnswer answer = runJobApart(
        "addons", JobWriter().text(pathToUtf8(folder)).number(static_cast<int>(port)).texts(names).take());
    AddonSearch search;
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            const std::span<const KnownGrp> grps = knownGrps();
            for (std::int64_t i = 0, count = in.number(); i < count; ++i) {
                NativePath file(in.text());
                const std::int64_t at = in.number();
                // The index is checked before it is used to form a pointer into the table.
                if (at < 0 || at >= static_cast<std::int64_t>(grps.size()))
                    throw std::out_of_range("no such data file");
                search.addons.push_back({std::move(file), &grps[static_cast<std::size_t>(at)]});
            }
            return search;
        } catch (const std::exception&) {
            // Entries read before the bad field are dropped, so a caller never gets a partial list
            // together with a problem.
            search.addons.clear();
            search.problem = jobFailure(answer, true, "add-ons", folder);
            return search;
        }
    }
    search.problem = jobFailure(answer, false, "add-ons", folder);
    return search;
}

} // namespace kestrune::platform
