#include "core/grp_identity.h"

#include "core/ports.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

// clang-format off
constexpr KnownGrp kKnown[] = {
    {"the full game 1.2",                  47'536'148, 0x7545319F, GrpKind::FullGame},
    {"the full game for Europe",           47'536'148, 0xD4A1E153, GrpKind::FullGame},
    {"the full game for the UK",           47'536'148, 0x3EE68767, GrpKind::FullGame},
    {"the full game, censored",            47'537'951, 0x1A8776D2, GrpKind::FullGame},
    {"the full game for the Mac",          47'536'148, 0xD54A99C9, GrpKind::FullGame},
    {"shareware 1.0",                      25'702'245, 0xDAA6BECE, GrpKind::Shareware},
    {"shareware 1.1",                      25'833'456, 0xF21A6B35, GrpKind::Shareware},
    {"shareware 1.2",                      26'056'769, 0x08A7FA1F, GrpKind::Shareware},
    {"shareware for the Mac",              26'056'769, 0x4227F535, GrpKind::Shareware},
    {"Wanton Destruction",                 48'698'128, 0xA9AAA7B7, GrpKind::WantonDestruction},
    {"Wanton Destruction (another build)", 48'698'128, 0x8B6E8011, GrpKind::WantonDestruction},
    {"Wanton Destruction (another build)",  9'562'689, 0x39893EF4, GrpKind::WantonDestruction},
    {"Twin Dragon 1.2",                    12'499'012, 0xA1A65BE8, GrpKind::TwinDragon},
    {"Twin Dragon (older version)",         6'235'578, 0xACC8DCDE, GrpKind::TwinDragon},
    {"Twin Dragon (repack)",                6'236'287, 0xB5B71277, GrpKind::TwinDragon},
};
// clang-format on

// Slicing by 16: t[0] is the usual byte-at-a-time table, t[k] gives what a
// byte does to the register when k bytes of zeros follow it; sixteen bytes
// then take sixteen look-ups and no loop. Plain arrays: without optimisation
// std::array's operator[] is a call for each look-up.
struct CrcTables {
    std::uint32_t t[16][256];
};

constexpr CrcTables makeCrcTables()
{
    CrcTables tables {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
        tables.t[0][i] = crc;
    }
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            tables.t[k][i] = (tables.t[k - 1][i] >> 8) ^ tables.t[0][tables.t[k - 1][i] & 0xff];
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

std::string reasonOf(int error) { return std::error_code(error, std::generic_category()).message(); }

// The CRC32 of each file read so far, by its absolute path; kept with the
// size and the time it had when it was read, and good only while it has them.
struct ReadCrc {
    std::uint64_t size = 0;
    fs::file_time_type modified;
    std::uint32_t crc32 = 0;
};

struct ReadCrcs {
    std::mutex lock;
    std::map<fs::path, ReadCrc> byPath;
};

ReadCrcs& readCrcs()
{
    static ReadCrcs crcs;
    return crcs;
}

struct CrcRead {
    std::uint32_t crc32 = 0;
    std::string error;
};

CrcRead readCrc(const fs::path& file, std::uint64_t size)
{
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {0, errno ? reasonOf(errno) : "it could not be opened"};
    constexpr std::size_t kChunk = std::size_t {1} << 20;
    std::vector<char> chunk(kChunk);
    std::uint32_t crc = 0;
    std::uint64_t total = 0;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        crc = crc32(chunk.data(), got, crc);
        total += got;
    }
    if (in.bad())
        return {0, errno ? reasonOf(errno) : "reading failed"};
    if (total != size)
        return {0, "it changed while it was read"};
    return {crc, {}};
}

} // namespace

std::span<const KnownGrp> knownGrps() { return kKnown; }

bool isKnownGrpSize(std::uint64_t size)
{
    for (const KnownGrp& grp : kKnown)
        if (grp.size == size)
            return true;
    return false;
}

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc)
{
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    // Written out, without calls, so that builds without optimisation (the
    // sanitized tests read a gigabyte) are not many times slower still.
    const auto& t = kCrcTables.t;
    for (; size >= 16; size -= 16, p += 16) {
        crc = t[15][p[0] ^ (crc & 0xff)] ^ t[14][p[1] ^ ((crc >> 8) & 0xff)] //
            ^ t[13][p[2] ^ ((crc >> 16) & 0xff)] ^ t[12][p[3] ^ (crc >> 24)] //
            ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] //
            ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] //
            ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
    }
    for (; size > 0; --size, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xff];
    return ~crc;
}

GrpIdentity identifyGrp(const fs::path& file)
{
    GrpIdentity identity;
    // Its kind first: a folder or a device of a known size is no GRP, and
    // opening a pipe for reading waits for a writer.
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        identity.error = "there is no such file";
        return identity;
    }
    if (ec) {
        identity.error = ec.message();
        return identity;
    }
    if (fs::is_directory(status)) {
        identity.error = "it is a folder, not a file";
        return identity;
    }
    if (!fs::is_regular_file(status)) {
        identity.error = "it is not a regular file";
        return identity;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    const fs::file_time_type modified = ec ? fs::file_time_type {} : fs::last_write_time(file, ec);
    if (ec) {
        identity.error = ec.message();
        return identity;
    }
    identity.size = size;
    if (!isKnownGrpSize(identity.size))
        return identity;

    fs::path key = fs::absolute(file, ec);
    if (ec)
        key = file;
    key = key.lexically_normal();
    {
        ReadCrcs& kept = readCrcs();
        const std::lock_guard lock(kept.lock);
        const auto it = kept.byPath.find(key);
        if (it != kept.byPath.end() && it->second.size == identity.size && it->second.modified == modified)
            identity.crc32 = it->second.crc32;
    }
    if (!identity.crc32) {
        // Read without the lock: other threads may identify other files
        // meanwhile (or this one: they read it too, and get the same).
        const CrcRead read = readCrc(file, identity.size);
        if (!read.error.empty()) {
            identity.error = read.error;
            return identity;
        }
        identity.crc32 = read.crc32;
        // Kept only when the file still has the size and time it had before
        // the read: one written meanwhile is read again next time.
        std::error_code after;
        const fs::file_time_type modifiedAfter = fs::last_write_time(file, after);
        const std::uintmax_t sizeAfter = after ? 0 : fs::file_size(file, after);
        if (!after && modifiedAfter == modified && sizeAfter == size) {
            ReadCrcs& kept = readCrcs();
            const std::lock_guard lock(kept.lock);
            kept.byPath[key] = {identity.size, modified, read.crc32};
        }
    }
    for (const KnownGrp& grp : kKnown)
        if (grp.size == identity.size && grp.crc32 == identity.crc32) {
            identity.known = &grp;
            break;
        }
    return identity;
}

const KnownGrp& fullGameForAddons() { return knownGrps().front(); }

bool isAddon(const KnownGrp& grp) { return grp.kind == GrpKind::WantonDestruction || grp.kind == GrpKind::TwinDragon; }

bool playsAddons(Port port) { return portRow(port).addon != AddonWay::None; }

std::string_view addonName(GrpKind kind)
{
    return kind == GrpKind::WantonDestruction ? "Wanton Destruction" : kind == GrpKind::TwinDragon ? "Twin Dragon" : "";
}

bool isAddonLevel(GrpKind kind, int level)
{
    if (kind == GrpKind::WantonDestruction)
        return (level >= 5 && level <= 13) || (level >= 20 && level <= 25) || level == 27;
    if (kind == GrpKind::TwinDragon)
        return (level >= 5 && level <= 15) || level == 20 || level == 21 || (level >= 23 && level <= 25);
    return false;
}

std::string_view addonLevels(GrpKind kind)
{
    if (kind == GrpKind::WantonDestruction)
        return "levels 5\u2013" "13 and 20\u2013" "22; 23\u2013" "25 and 27 for multiplayer";
    if (kind == GrpKind::TwinDragon)
        return "levels 5\u2013" "15, 20 and 21; 23\u2013" "25 for multiplayer";
    return "";
}

} // namespace kestrune
