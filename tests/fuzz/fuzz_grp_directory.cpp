// The GRP directory reader must take any bytes. Its answer is checked against
// the directory read again here, byte by byte: an error exactly when the
// bytes do not start with KenSilverman and a count whose entries the file
// holds (at most 262,144 of them), else the edition the names tell, each name
// its 12 bytes up to the first NUL, any case. The lumps' sizes and the bytes
// after the directory count for nothing. The same bytes in a real file give
// the same answer, and no error names the file.
#include "core/game_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrune::GrpEdition;
using kestrune::GrpRead;

// The file each input is written to, one for each process, removed at its
// end.
struct InputFile {
    fs::path path = fs::temp_directory_path() / ("kestrune-fuzz-grp-" + std::to_string(::getpid()) + ".grp");
    ~InputFile()
    {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

GrpRead expected(std::string_view bytes)
{
    const GrpRead none {GrpEdition::Unknown, "an error"};
    if (bytes.size() < 16 || bytes.substr(0, 12) != "KenSilverman")
        return none;
    std::uint64_t lumps = 0;
    for (int i = 0; i < 4; ++i)
        lumps |= std::uint64_t {static_cast<unsigned char>(bytes[12 + i])} << (8 * i);
    if (lumps > 262'144 || 16 + 16 * lumps > bytes.size())
        return none;
    bool shareware = false;
    bool full = false;
    for (std::uint64_t i = 0; i < lumps; ++i) {
        std::string name(bytes.substr(16 + 16 * i, 12));
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        full = full || upper(name) == "SWREG.BIN";
        shareware = shareware || upper(name) == "SHADSW.BIN";
    }
    return {full ? GrpEdition::Full : shareware ? GrpEdition::Shareware : GrpEdition::Unknown, {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const GrpRead want = expected(bytes);
    const GrpRead got = kestrune::grpEditionOf(bytes);
    if (got.edition != want.edition || got.error.empty() != want.error.empty())
        std::abort();

    {
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            std::abort();
    }
    const GrpRead read = kestrune::readGrpEdition(file.path);
    if (read.edition != got.edition || read.error != got.error)
        std::abort();
    if (read.error.find(file.path.filename().string()) != std::string::npos)
        std::abort();
    return 0;
}
