/*
 * Tells which edition a GRP file is from the lump names in its directory, and works out and sets
 * up what jfsw needs to use a game folder. The file readers go in two steps: the first 16 bytes
 * give the lump count, which is checked against the file's size, and only then is the directory
 * read and searched. Data in memory passes the same checks without the reads. The jfsw half first
 * reports a folder's state and changes nothing; a separate call writes the backup and the marker
 * file.
 */
#include "core/game_data.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/utf8.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

constexpr std::size_t kGrpEntry = 16;
// Bounds the second read: 262,144 entries of 16 bytes are 4 MiB, plus the header.
constexpr std::uint32_t kMostLumps = 1u << 18;

// Needs at least four bytes. It goes from the last byte down, so 02 01 00 00 gives 258; the cast
// keeps bytes above 127 from turning negative.
std::uint32_t littleEndian32(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Compares what the paths lead to, not their spelling, so a link to a folder matches it. A path
// that cannot be looked up counts as different.
bool sameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

fs::path realFolderOf(const fs::path& program)
{
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    return (ec ? program : real).parent_path();
}

// How many lumps a GRP's directory holds and where it ends, told by the
// file's first bytes (16 are enough) and the whole file's size.
struct GrpDirectory {
    std::uint32_t lumps = 0;
    std::uintmax_t end = 0; // the header's 16 bytes and an entry for each lump
    std::string error; // why these bytes start no GRP; empty when they start one
};

GrpDirectory grpDirectory(std::string_view start, std::uintmax_t fileSize)
{
    if (start.size() < kGrpSignature.size() + 4 || start.compare(0, kGrpSignature.size(), kGrpSignature) != 0)
        return {0, 0, "it is not a GRP file (it does not start with KenSilverman)"};
    const std::uint32_t lumps = littleEndian32(start.substr(kGrpSignature.size()));
    // Widened before multiplying, since 2^28 lumps times 16 would wrap to 0 in 32 bits. Three
    // lumps give 16 + 48 = 64.
    const std::uintmax_t end = kGrpEntry + std::uintmax_t {lumps} * kGrpEntry;
    if (lumps > kMostLumps || end > fileSize)
        return {lumps, end, "its directory names " + std::to_string(lumps) + " lumps, more than the file holds"};
    return {lumps, end, {}};
}

// The edition the lumps' names tell; bytes holds the header and the
// directory of that many lumps, at least.
GrpEdition editionOf(std::string_view bytes, std::uint32_t lumps)
{
    bool shareware = false;
    for (std::uint32_t i = 0; i < lumps; ++i) {
        // The header fills the space of one entry, so entry 0 starts at byte 16. A name of all 12
        // bytes has no NUL, and substr then keeps it whole.
        std::string_view name = bytes.substr(kGrpEntry * (i + 1), 12);
        name = name.substr(0, name.find('\0'));
        if (equalsIgnoringCase(name, kFullGameLump))
            return GrpEdition::Full;
        // Only remembered, because a later entry may still name the full game's lump, which
        // decides at once.
        shareware = shareware || equalsIgnoringCase(name, kSharewareLump);
    }
    return shareware ? GrpEdition::Shareware : GrpEdition::Unknown;
}

} // namespace

GrpRead readGrpEdition(const fs::path& file)
{
    const FileHead head = readFileHead(file, kGrpSignature.size() + 4);
    if (head.missing)
        return {GrpEdition::Unknown, "there is no such file"};
    if (!head.error.empty())
        return {GrpEdition::Unknown, head.error};
    const GrpDirectory directory = grpDirectory(head.bytes, head.size);
    if (!directory.error.empty())
        return {GrpEdition::Unknown, directory.error};

    // This opens the file anew, so it may have shrunk since the size was checked; the length test
    // below catches that before the entries are indexed.
    const FileHead read = readFileHead(file, static_cast<std::size_t>(directory.end));
    if (!read.error.empty() || read.bytes.size() < directory.end)
        return {GrpEdition::Unknown, read.error.empty() ? "it changed while it was read" : read.error};
    return {editionOf(read.bytes, directory.lumps), {}};
}

GrpLumps readGrpLumps(const fs::path& file)
{
    GrpLumps lumps;
    const FileHead head = readFileHead(file, kGrpSignature.size() + 4);
    if (head.missing || !head.error.empty()) {
        lumps.error = head.missing ? "there is no such file" : head.error;
        return lumps;
    }
    const GrpDirectory directory = grpDirectory(head.bytes, head.size);
    if (!directory.error.empty()) {
        lumps.error = directory.error;
        return lumps;
    }
    const FileHead read = readFileHead(file, static_cast<std::size_t>(directory.end));
    if (!read.error.empty() || read.bytes.size() < directory.end) {
        lumps.error = read.error.empty() ? "it changed while it was read" : read.error;
        return lumps;
    }
    lumps.edition = editionOf(read.bytes, directory.lumps);
    lumps.names.reserve(directory.lumps);
    for (std::uint32_t i = 0; i < directory.lumps; ++i) {
        std::string_view name = std::string_view(read.bytes).substr(kGrpEntry * (i + 1), 12);
        // Copied into strings, as the views point into read.bytes, which ends with this function.
        lumps.names.emplace_back(name.substr(0, name.find('\0')));
    }
    return lumps;
}

GrpRead grpEditionOf(std::string_view bytes)
{
    const GrpDirectory directory = grpDirectory(bytes, bytes.size());
    if (!directory.error.empty())
        return {GrpEdition::Unknown, directory.error};
    return {editionOf(bytes, directory.lumps), {}};
}

JfswFolder jfswFolder(const fs::path& program, const fs::path& gameFolder, const fs::path& home,
                      const fs::path& builtData)
{
    static constexpr const char* kJfswShared[] = {"/usr/share/games/jfsw", "/usr/local/share/games/jfsw"};
    JfswFolder state;
    // An empty home is skipped, or ".jfsw" would be looked up in the current folder.
    state.own
        = sameFolder(gameFolder, realFolderOf(program)) || (!home.empty() && sameFolder(gameFolder, home / ".jfsw"));
    if (!builtData.empty())
        state.own = state.own || sameFolder(gameFolder, builtData);
    else
        for (const char* shared : kJfswShared)
            state.own = state.own || sameFolder(gameFolder, shared);
    std::error_code ec;
    state.allowed = fs::exists(gameFolder / kJfswOwnFolderFile, ec);
    state.hasConfig = fs::is_regular_file(gameFolder / "sw.cfg", ec);
    return state;
}

std::string letJfswUseFolder(const fs::path& gameFolder)
{
    std::error_code ec;
    const fs::path config = gameFolder / "sw.cfg";
    const fs::path backup = gameFolder / kJfswConfigBackup;
    if (fs::is_regular_file(config, ec) && !fs::exists(backup, ec)) {
        // Done before the marker is created, so a failed copy returns with jfsw not yet allowed
        // in. An existing backup is kept, since sw.cfg may by then be jfsw's rewritten one.
        fs::copy_file(config, backup, fs::copy_options::skip_existing, ec);
        if (ec)
            return "could not keep a copy of sw.cfg as " + std::string(kJfswConfigBackup) + ": " + ec.message();
    }
    const fs::path mark = gameFolder / kJfswOwnFolderFile;
    if (fs::exists(mark, ec))
        return {};
    // Cleared so that an older error is not reported, and saved right after the open, before
    // fs::exists can change it.
    errno = 0;
    std::ofstream created(mark, std::ios::binary | std::ios::app);
    const int why = errno;
    if (!created || !fs::exists(mark, ec))
        return "could not create the file " + std::string(kJfswOwnFolderFile) + ": "
            + (why ? std::generic_category().message(why) : std::string("the folder may not be written"));
    return {};
}

} // namespace kestrune
