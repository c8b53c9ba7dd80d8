#include "platform/posix/program_kind.h"

#include "core/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::platform {

ProgramKind programKind(const std::string& path)
{
    // Only a regular file is read: a folder has nothing to read, and a pipe
    // would keep the reader waiting.
    std::error_code ec;
    const fs::path filePath = pathFromUtf8(path);
    if (!fs::is_regular_file(filePath, ec))
        return ProgramKind::Unknown;
    std::ifstream file(filePath, std::ios::binary);
    std::array<unsigned char, 64> head{};
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size()) && file.gcount() < 2)
        return ProgramKind::Unknown;
    const auto got = static_cast<std::size_t>(file.gcount());

    if (got >= 4 && std::memcmp(head.data(), "\x7f" "ELF", 4) == 0)
        return ProgramKind::Native;
    if (head[0] == '#' && head[1] == '!')
        return ProgramKind::Native;
    // DOS takes both spellings of the signature.
    if (!((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M')))
        return ProgramKind::Unknown;
    if (got < head.size())
        return ProgramKind::Dos; // too short to point at any newer header

    const std::uint32_t offset = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16
        | static_cast<std::uint32_t>(head[0x3F]) << 24;
    char signature[4] = {};
    file.clear();
    if (file.seekg(offset) && file.read(signature, 4)
        && std::memcmp(signature, "PE\0\0", 4) == 0)
        return ProgramKind::Windows;
    return ProgramKind::Dos;
}

} // namespace kestrune::platform
