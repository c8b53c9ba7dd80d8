/*
 * Tells from a file's leading bytes which kind of program it holds, and explains beforehand why a
 * direct start would fail. programKind goes by signatures and follows the header offset of an MZ
 * file to look for a PE header. directStartProblem checks the path first, then has
 * scriptInterpreter pick the name after "#!" and tests that file. No state is kept between calls.
 */
#include "platform/posix/program_kind.h"

#include "core/utf8.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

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
    // A file shorter than 64 bytes fails the read but still delivers its bytes, so gcount decides:
    // two are enough for "#!" or "MZ".
    if (!file.read(reinterpret_cast<char*>(head.data()), head.size()) && file.gcount() < 2)
        return ProgramKind::Unknown;
    const auto got = static_cast<std::size_t>(file.gcount());

    // The literal is split because E is a hex digit and would otherwise become part of the \x7f
    // escape.
    if (got >= 4 && std::memcmp(head.data(), "\x7f" "ELF", 4) == 0)
        return ProgramKind::Native;
    if (head[0] == '#' && head[1] == '!')
        return ProgramKind::Native;
    // DOS takes both spellings of the signature.
    if (!((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M')))
        return ProgramKind::Unknown;
    if (got < head.size())
        return ProgramKind::Dos; // too short to point at any newer header

    // The offset is little-endian: bytes 80 00 00 00 give 128. The top byte is widened to unsigned
    // first, since shifting a value of 0x80 or more by 24 would overflow int.
    const std::uint32_t offset = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16
        | static_cast<std::uint32_t>(head[0x3F]) << 24;
    char signature[4] = {};
    file.clear();
    // An offset past the end of the file makes the read fail, which leaves the file a DOS program.
    if (file.seekg(offset) && file.read(signature, 4)
        && std::memcmp(signature, "PE\0\0", 4) == 0)
        return ProgramKind::Windows;
    return ProgramKind::Dos;
}

std::string scriptInterpreter(const std::string& path)
{
    std::error_code ec;
    const fs::path filePath = pathFromUtf8(path);
    if (!fs::is_regular_file(filePath, ec))
        return {};
    // The system reads at most this much of the line.
    constexpr std::size_t kLineMost = 256;
    std::ifstream file(filePath, std::ios::binary);
    std::string line(kLineMost, '\0');
    file.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(file.gcount()));
    if (line.rfind("#!", 0) != 0)
        return {};
    // For "#! /bin/sh -e" start is 3 and end is 10, giving "/bin/sh". With nothing but a newline
    // after "#!", start and end coincide and the result is empty.
    const std::size_t start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos)
        return {};
    // The explicit length 4 keeps the NUL among the stop characters; without it the view would end
    // before it.
    const std::size_t end = line.find_first_of(std::string_view(" \t\n\0", 4), start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string directStartProblem(const std::string& path, const std::string& workingFolder)
{
    const fs::path program = pathFromUtf8(path);
    struct stat info { };
    // Given /games/a.zip/bin/run where a.zip is a file, stat on /games/a.zip/bin fails too and is
    // passed over; the next parent, a.zip itself, is the one named.
    if (::stat(program.c_str(), &info) != 0 && errno == ENOTDIR) {
        // Some folder on the way is a file; name the one that is.
        for (fs::path folder = program.parent_path(); !folder.empty() && folder != folder.root_path();
             folder = folder.parent_path())
            if (::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
                return "Could not start " + path + ": the game folder " + pathToUtf8(folder)
                    + " is a file, not a folder.";
        return {};
    }

    const std::string interpreter = scriptInterpreter(path);
    if (interpreter.empty())
        return {};
    // A relative interpreter is looked for where the program starts.
    fs::path where = pathFromUtf8(interpreter);
    if (where.is_relative() && !workingFolder.empty())
        where = pathFromUtf8(workingFolder) / where;
    const std::string named = "Could not start " + path + ": it is a script, and its interpreter " + interpreter
        + " (named on its first line, after #!) ";
    // stat follows links, so a link whose target is gone counts as missing.
    if (::stat(where.c_str(), &info) != 0)
        return named
            + (errno == ENOENT || errno == ENOTDIR ? std::string("is missing.")
                                                   : "cannot be read: " + std::generic_category().message(errno) + ".");
    if (S_ISDIR(info.st_mode))
        return named + "is a folder, not a program.";
    if (::access(where.c_str(), X_OK) != 0)
        return named + "may not be run: " + std::generic_category().message(errno) + ".";
    return {};
}

} // namespace kestrune::platform
