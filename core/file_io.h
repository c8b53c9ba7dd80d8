#pragma once
// Reading the start of a small file and replacing a file's content in one
// step, without being led astray by what may lie in the file's place: links,
// pipes, devices, folders, and other programs saving at the same moment.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kestrune {

struct FileHead {
    bool missing = false; // no such file (also a link that leads nowhere)
    std::string bytes; // at most the bytes asked for, from the start
    std::uintmax_t size = 0; // the whole file's size
    std::string error; // why it cannot be read, without its name; empty when it can
};

// Reads up to most bytes from the start of file. A link is followed; only a
// regular file is opened, and without waiting, so a pipe or a device in its
// place is an error ("it is not a regular file"), never a hang.
FileHead readFileHead(const std::filesystem::path& file, std::size_t most);

// Reads file through in chunks of 1 MiB, up to most bytes, and hands each to
// look together with the last overlap bytes before it (so that a string
// across two chunks is seen whole); look returns false to stop. A file that
// cannot be opened is no chunk at all.
void readInChunks(const std::filesystem::path& file, std::size_t overlap, std::uintmax_t most,
                  const std::function<bool(std::string_view window)>& look);

// Replaces the content of file with bytes, so that file holds either its old
// or its new content whatever happens, also while others replace it at the
// same moment: the bytes go into a new file, created exclusively under a
// unique name in the same folder, which is flushed to disk and then renamed
// over file. When file is a link, the file it leads to is replaced and the
// link stays; an existing file keeps its permission bits (and, where allowed,
// its owner). Returns an empty text, or the reason, without the file's name.
// Before it saves, it removes the temporary files that earlier saves of the
// same file left beside it when they were killed before their rename: this
// user's regular files under such a name that have not been written for a
// minute and that no save still holds; links, folders and the rest stay.
std::string replaceFileContent(const std::filesystem::path& file, std::string_view bytes);

// The same, trying the temporary names from number firstName on; the call
// above starts at a random one.
std::string replaceFileContent(const std::filesystem::path& file, std::string_view bytes, std::uint32_t firstName);

// The n-th name the temporary file for file is tried under: in the same
// folder, hidden, and telling whose it is.
std::filesystem::path temporaryFileFor(const std::filesystem::path& file, std::uint32_t n);

// Whether candidate is one of the names temporaryFileFor gives a file named
// fileName (both file names, without a folder).
bool isTemporaryNameOf(std::string_view candidate, std::string_view fileName);

// The longest path this system opens, and a path's length as the system
// counts it (bytes here, UTF-16 units on Windows).
std::size_t longestSystemPath();
std::size_t systemPathLength(std::string_view utf8);

} // namespace kestrune
