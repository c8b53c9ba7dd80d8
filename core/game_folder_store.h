#pragma once
// Kestrune.cfg: the game folder as one quoted field followed by CR LF, and,
// when the chosen game program is not sw.exe, its file name as a second quoted
// line (readers that take only the first line still read the folder).
// The game path (gamePath) is that folder with its trailing separator.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr const char* kConfigFileName = "Kestrune.cfg";
// Only the start of the file is read: a folder's name fits many times over.
inline constexpr std::size_t kConfigReadLimit = 64 * 1024;

// Reads the first delimited field of the file's bytes: leading blanks are
// skipped; a quoted value runs to the next quote, an unquoted one to the first
// comma or the end of the line. A UTF-8 byte-order mark is skipped; bytes that
// are not UTF-8 are read as Latin-1. CR LF, LF and CR all end a line.
std::string parseGameFolder(std::string_view bytes);

struct GameSetting {
    std::string folder;
    std::string program; // the second line's field when it names a game program; else empty
};
// The folder as parseGameFolder reads it, and the field of the second line read
// the same way.
GameSetting parseGameSetting(std::string_view bytes);

struct FolderRead {
    std::string gamePath; // UTF-8; empty when the file is missing or holds no field
    std::string error;    // empty unless the file exists but could not be read
    std::string program = {}; // the stored game program's file name; empty when none is stored
};

// A file that is not a regular one (a folder, a pipe, a device), a first line
// longer than kConfigReadLimit, or a folder that no path can be (NUL bytes,
// longer than the system allows) is an error, and gives no folder.
FolderRead readGameFolder(const std::filesystem::path& file);

// Replaces the file atomically with: quote, folder, quote, CR LF (UTF-8, no
// mark), and, when program is not empty, quote, program, quote, CR LF; through
// a link to the file it leads to (see replaceFileContent). Returns an empty
// text on success, otherwise a message naming the file and the reason; on
// failure the old file is left as it was. A folder whose name holds a quote or
// a line break is refused: it could not be read back.
std::string storeGameFolder(const std::filesystem::path& file, std::string_view folder,
                            std::string_view program = {});

// The text a file holds after storeGameFolder(folder, program).
std::string encodeGameFolder(std::string_view folder, std::string_view program = {});

} // namespace kestrune
