// A program's kind and a script's interpreter, told from any first bytes of a
// real file: the answer must be the one its signatures give, and the
// interpreter a word of the "#!" line.
#include "platform/posix/program_kind.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kestrune::platform::ProgramKind;

namespace {

// The path handed to the functions under test; its file is rewritten through g_fd for each input.
std::string g_file;
int g_fd = -1;

// Runs at normal exit. A failed check ends in abort(), which skips atexit handlers, so the folder
// then stays.
void removeFolder()
{
    std::error_code ec;
    fs::remove_all(fs::path(g_file).parent_path(), ec);
}

ProgramKind expectedKind(std::string_view bytes)
{
    // The literal is split because E and F are hex digits and would join the \x7f escape.
    if (bytes.substr(0, 4)
            == std::string_view("\x7f"
                                "ELF",
                                4)
        || bytes.substr(0, 2) == "#!")
        return ProgramKind::Native;
    if (bytes.substr(0, 2) != "MZ" && bytes.substr(0, 2) != "ZM")
        return ProgramKind::Unknown;
    // The offset field fills bytes 60 to 63, so a shorter file has none to read.
    if (bytes.size() < 64)
        return ProgramKind::Dos;
    std::uint32_t offset = 0;
    // Little-endian, so read from the highest byte down: 40 00 00 00 gives 0x40.
    for (int i = 3; i >= 0; --i)
        offset = offset << 8 | static_cast<unsigned char>(bytes[0x3C + static_cast<std::size_t>(i)]);
    // substr throws past the end, so the range is tested first; an offset equal to the size gives
    // an empty view, hence Dos.
    if (offset <= bytes.size() && bytes.substr(offset, 4) == std::string_view("PE\0\0", 4))
        return ProgramKind::Windows;
    return ProgramKind::Dos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/kestrune-fuzz-kind-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    g_file = std::string(folder) + "/sw.exe";
    g_fd = ::open(g_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (g_fd < 0)
        std::abort();
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Truncating first keeps the tail of a longer earlier input out of this one.
    if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();

    if (kestrune::platform::programKind(g_file) != expectedKind(bytes))
        std::abort();

    const std::string interpreter = kestrune::platform::scriptInterpreter(g_file);
    if (bytes.substr(0, 2) != "#!") {
        if (!interpreter.empty())
            std::abort();
        return 0;
    }
    // The first word of the line's first 256 bytes, after the blanks.
    const std::string_view line = bytes.substr(0, 256);
    // With only blanks after "#!" the search gives npos, which min turns into the line's end.
    const std::size_t start = std::min(line.find_first_not_of(" \t", 2), line.size());
    if (line.substr(start, interpreter.size()) != interpreter)
        std::abort();
    if (interpreter.find_first_of(std::string_view(" \t\n\0", 4)) != std::string::npos)
        std::abort();
    const std::size_t end = start + interpreter.size();
    // The count of 4 takes in the literal's closing NUL, so a NUL ends a word too. For "#!/bin/sh
    // -e", start is 2 and end is 9, the blank.
    if (end < line.size() && !std::memchr(" \t\n", line[end], 4))
        std::abort(); // it stopped inside a word
    return 0;
}
