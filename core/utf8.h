#pragma once
// Text in Kestrune is UTF-8 in std::string; these turn it into paths and back
// and make foreign bytes readable. On POSIX the path conversions copy the bytes
// as they are, so a name that is not UTF-8 survives them (see native_path.h).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

bool isValidUtf8(std::string_view bytes);
// How many bytes from at on form one UTF-8 character; 0 when they form none.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at);
std::string latin1ToUtf8(std::string_view bytes);
// Valid UTF-8 stays as it is; anything else is taken as Latin-1.
std::string decodeText(std::string_view bytes);
// Valid UTF-8 stays as it is; each part that is not UTF-8 becomes one
// replacement mark (U+FFFD), the longest start of a character counting as one.
std::string showableUtf8(std::string_view bytes);

// A log's last lines are read from its last kLogTail bytes at most.
inline constexpr std::size_t kLogTail = 16 * 1024;
// The last lines (up to count) of a log's tail: its last bytes, beginning at
// a whole line when cut is set (the tail was cut from a longer file), decoded
// as decodeText does; blanks at a line's end are left out, and blank lines.
std::vector<std::string> lastLines(std::string_view tail, bool cut, std::size_t count);

std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

} // namespace kestrune
