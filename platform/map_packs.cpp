/*
 * Collects the maps that a port takes from sub-folders and packs, and carries the search to a
 * helper process and back. packedMapsApart sends the folder and port as a job; in the helper
 * mapPacksJob unpacks them, runs packedMapsIn and writes the result as a flat list, which
 * packedMapsApart reads in the same order. One Budget of time, folders and maps covers the whole
 * search, so what the sub-folders use up is gone for the packs. Files and folders that cannot be
 * read add nothing, and the search goes on with the next.
 */
#include "platform/map_packs.h"

#include "core/ascii.h"
#include "core/game_data.h"
#include "core/grp_identity.h"
#include "core/ports.h"
#include "core/utf8.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>

#if KESTRUNE_WITH_LIBZIP
#include <dlfcn.h>
#include <zip.h>
#endif

namespace fs = std::filesystem;

namespace kestrune::platform {

namespace {

// The name must be longer than the tail, so a file called just ".map" does not count, while
// "a.map" (5 characters against 4) does.
bool endsWithIgnoringCase(std::string_view name, std::string_view tail)
{
    return name.size() > tail.size() && equalsIgnoringCase(name.substr(name.size() - tail.size()), tail);
}

bool isMap(std::string_view name) { return endsWithIgnoringCase(name, ".map"); }

// Folds only A to Z and compares the other bytes as unsigned values, so UTF-8 names sort after
// ASCII ones whatever the locale.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

using Clock = std::chrono::steady_clock;

// What the search may still take.
struct Budget {
    // The time runs from the Budget's construction, so make it just before the search starts.
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(kMapSearchMs);
    std::size_t folders = 0;
    std::size_t maps = 0;
    // Asked between folders and between packs, not inside one: a folder or pack once begun is read
    // to its end, even past the time.
    bool over() const { return folders >= kMostMapFolders || maps >= kMostPackedMaps || Clock::now() >= end; }
};

// The maps below folder, breadth first, each level's names in order.
void subfolderMaps(const fs::path& folder, const JobNote& note, Budget& budget, std::vector<PackedMap>& found)
{
    struct Level {
        fs::path path;
        std::string shown; // below the game folder, ending in '/'; empty for the game folder
        int depth;
    };
    std::vector<Level> queue {{folder, {}, 0}};
    // The queue grows inside the loop, hence the index and the size read anew each time.
    for (std::size_t at = 0; at < queue.size() && !budget.over(); ++at) {
        // A copy, not a reference: the push_back below may move the queue's elements.
        const Level level = queue[at];
        note(pathToUtf8(level.path));
        ++budget.folders;
        std::vector<std::string> maps;
        std::vector<std::string> folders;
        std::error_code ec;
        // An error while opening or stepping ends this folder only; the names read until then are
        // kept.
        for (fs::directory_iterator it(level.path, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = pathToUtf8(it->path().filename());
            if (name.empty() || name.front() == '.')
                continue;
            std::error_code kind;
            // This follows symbolic links, so a link back to a parent is entered too; the depth
            // limit is what ends such a loop.
            if (it->is_directory(kind)) {
                // The game folder is depth 0, so with a limit of 3 "a/b/c/x.map" is found, but
                // "a/b/c/d" is never queued.
                if (level.depth < kMapFolderDepth)
                    folders.push_back(name);
            } else if (level.depth > 0 && isMap(name) && it->is_regular_file(kind)) {
                maps.push_back(name); // the game folder's own are listed as they always were
            }
        }
        std::sort(maps.begin(), maps.end(), lessIgnoringCase);
        std::sort(folders.begin(), folders.end(), lessIgnoringCase);
        for (const std::string& map : maps) {
            if (budget.maps >= kMostPackedMaps)
                break;
            found.push_back({{}, level.shown + map});
            ++budget.maps;
        }
        for (const std::string& sub : folders)
            queue.push_back({level.path / pathFromUtf8(sub), level.shown + sub + '/', level.depth + 1});
    }
    // The walk finds "b/x.map" before "a/c/y.map"; this puts them in path order. Sorting only now
    // means that the cap on maps favours the shallow ones.
    std::stable_sort(found.begin(), found.end(),
                     [](const PackedMap& a, const PackedMap& b) { return lessIgnoringCase(a.name, b.name); });
}

// The maps a GRP holds; none for the game's data or an add-on's file.
std::vector<std::string> grpMaps(const fs::path& file)
{
    const GrpIdentity identity = identifyGrp(file);
    if (identity.known)
        return {};
    GrpLumps lumps = readGrpLumps(file);
    if (lumps.edition != GrpEdition::Unknown)
        return {}; // the game's own data, of a version Kestrune does not know
    std::vector<std::string> maps;
    for (std::string& name : lumps.names)
        if (isMap(name))
            maps.push_back(std::move(name));
    return maps;
}

#if KESTRUNE_WITH_LIBZIP
// libzip, opened where a zip is read (in the helper): linked into the
// program, it and what it links (libcrypto, three compression libraries)
// would be loaded at every start of Kestrune.
struct LibZip {
    // decltype takes only the function's type from zip.h and does not use the symbol, so nothing
    // here has to be linked.
    decltype(&zip_open) open = nullptr;
    decltype(&zip_get_num_entries) entries = nullptr;
    decltype(&zip_get_name) name = nullptr;
    decltype(&zip_discard) discard = nullptr;
    bool ok() const { return open && entries && name && discard; }
};

const LibZip& libzip()
{
    // Runs once per process, and a failure is remembered as well. The library is never closed, so
    // the pointers stay valid.
    static const LibZip lib = [] {
        LibZip found;
        // RTLD_NOW makes unresolved symbols fail here, where it means no zips, instead of at a
        // later call.
        void* library = ::dlopen(KESTRUNE_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return found;
        found.open = reinterpret_cast<decltype(&zip_open)>(::dlsym(library, "zip_open"));
        found.entries = reinterpret_cast<decltype(&zip_get_num_entries)>(::dlsym(library, "zip_get_num_entries"));
        found.name = reinterpret_cast<decltype(&zip_get_name)>(::dlsym(library, "zip_get_name"));
        found.discard = reinterpret_cast<decltype(&zip_discard)>(::dlsym(library, "zip_discard"));
        return found;
    }();
    return lib;
}
#endif

// The maps a zip holds, from its central directory.
std::vector<std::string> zipMaps([[maybe_unused]] const fs::path& file)
{
    std::vector<std::string> maps;
#if KESTRUNE_WITH_LIBZIP
    const LibZip& zip = libzip();
    if (!zip.ok())
        return maps;
    int error = 0;
    zip_t* archive = zip.open(file.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return maps;
    const zip_int64_t entries = zip.entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        // The raw flag gives the name's bytes unconverted. The text belongs to the archive, so it
        // is copied before the discard below.
        const char* name = zip.name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name && isMap(name))
            maps.emplace_back(name);
    }
    zip.discard(archive);
#endif
    return maps;
}

} // namespace

// The first call loads libzip into the calling process.
bool readsZips()
{
#if KESTRUNE_WITH_LIBZIP
    return libzip().ok();
#else
    return false;
#endif
}

std::vector<PackedMap> packedMapsIn(const fs::path& folder, Port port, const JobNote& given)
{
    // Calling an empty std::function throws, so a missing note becomes one that does nothing.
    const JobNote note = given ? given : [](const std::string&) {};
    const PortRow& row = portRow(port);
    std::vector<PackedMap> found;
    Budget budget;
    if (row.subfolderMaps)
        subfolderMaps(folder, note, budget, found);
    if (row.pack == PackWay::None)
        return found;

    // Told again because the sub-folder walk may have left another place as the last one named.
    note(pathToUtf8(folder));
    std::vector<std::string> packs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = pathToUtf8(it->path().filename());
        std::error_code kind;
        if ((endsWithIgnoringCase(name, ".grp") || (readsZips() && endsWithIgnoringCase(name, ".zip")))
            && it->is_regular_file(kind))
            packs.push_back(name);
    }
    std::sort(packs.begin(), packs.end(), lessIgnoringCase);
    for (const std::string& pack : packs) {
        if (budget.over())
            break;
        const fs::path file = folder / pathFromUtf8(pack);
        note(pathToUtf8(file));
        std::vector<std::string> maps = endsWithIgnoringCase(pack, ".zip") ? zipMaps(file) : grpMaps(file);
        std::sort(maps.begin(), maps.end(), lessIgnoringCase);
        for (std::string& map : maps) {
            // Packs are taken in name order and each one's maps sorted first, so the cap cuts off
            // the end of the list.
            if (budget.maps >= kMostPackedMaps)
                break;
            found.push_back({pack, std::move(map)});
            ++budget.maps;
        }
    }
    return found;
}

JobFields mapPacksJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const fs::path folder = pathFromUtf8(in.text());
    const std::int64_t port = in.number();
    // Checked before the cast, so that a number outside the enum never reaches the port table.
    if (port < static_cast<int>(Port::None) || port > static_cast<int>(Port::Raze))
        throw std::out_of_range("no such port");
    const std::vector<PackedMap> found = packedMapsIn(folder, static_cast<Port>(port), note);
    JobWriter out;
    // The count goes first, then pack and name for each map; packedMapsApart must read them in
    // just this order.
    out.number(static_cast<std::int64_t>(found.size()));
    for (const PackedMap& map : found)
        out.text(map.pack).text(map.name);
    return out.take();
}

PackedMapSearch packedMapsApart(const fs::path& folder, Port port)
{
    PackedMapSearch search;
    const PortRow& row = portRow(port);
    // The same two conditions under which packedMapsIn finds nothing, tested here to spare
    // starting a helper.
    if (!row.subfolderMaps && row.pack == PackWay::None)
        return search;
    const JobAnswer answer
        = runJobApart("map-packs", JobWriter().text(pathToUtf8(folder)).number(static_cast<int>(port)).take());
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            for (std::int64_t i = 0, count = in.number(); i < count; ++i) {
                PackedMap map;
                map.pack = in.text();
                map.name = in.text();
                search.maps.push_back(std::move(map));
            }
        } catch (const std::exception&) {
            // A result that breaks off midway is dropped whole, so a search with a problem carries
            // no maps.
            search.maps.clear();
            search.problem = jobFailure(answer, true, "maps", folder);
        }
        return search;
    }
    search.problem = jobFailure(answer, false, "maps", folder);
    return search;
}

} // namespace kestrune::platform
