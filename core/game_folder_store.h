#pragma once
// Kestrune.cfg: the game folder as one quoted field followed by CR LF, and,
// when the chosen game program is not sw.exe, its file name (or, for a port
// found on the PATH, its full path) as a second quoted line (readers that
// take only the first line still read the folder).
// The game path (gamePath) is that folder with its trailing separator, kept
// in the file as the file system names it (see native_path.h): a folder whose
// name is valid text is written as the classic program wrote it, and one whose
// name is not UTF-8 keeps its own bytes.

#include "core/native_path.h"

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
// comma or the end of the line. A UTF-8 byte-order mark is skipped; CR LF, LF
// and CR all end a line. The field's bytes are the folder's: on POSIX as they
// are; on Windows, where the folder is UTF-8, a file that is not UTF-8 (as the
// classic program wrote it, in the ANSI code page) is read as Latin-1.
NativePath parseGameFolder(std::string_view bytes);

struct GameSetting {
    NativePath folder;
    std::string program; // the second line's field when isStorableProgram takes it; else empty
};
// The folder as parseGameFolder reads it, and the field of the second line read
// the same way.
GameSetting parseGameSetting(std::string_view bytes);

struct FolderRead {
    NativePath gamePath; // empty when the file is missing or holds no field
    std::string error;    // empty unless the file exists but could not be read
    std::string program = {}; // the stored game program's file name; empty when none is stored
};

// A file that is not a regular one (a folder, a pipe, a device), a first line
// longer than kConfigReadLimit, or a folder that no path can be (NUL bytes,
// longer than the system allows) is an error, and gives no folder.
FolderRead readGameFolder(const std::filesystem::path& file);

// Replaces the file atomically with: quote, folder's bytes, quote, CR LF (no
// byte-order mark), and, when program is not empty, quote, program, quote, CR LF; through
// a link to the file it leads to (see replaceFileContent). Returns an empty
// text on success, otherwise a message naming the file and the reason; on
// failure the old file is left as it was. A folder whose name holds a quote or
// a line break is refused: it could not be read back.
std::string storeGameFolder(const std::filesystem::path& file, const NativePath& folder, std::string_view program = {});

// The bytes a file holds after storeGameFolder(folder, program).
std::string encodeGameFolder(const NativePath& folder, std::string_view program = {});

} // namespace kestrune
