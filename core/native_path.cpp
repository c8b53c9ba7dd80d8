#include "core/native_path.h"

#include "core/utf8.h"

namespace kestrune {

// On POSIX both conversions copy the bytes as they are; on Windows they turn
// UTF-8 into UTF-16 and back.
NativePath NativePath::of(const std::filesystem::path& path) { return NativePath(pathToUtf8(path)); }

std::filesystem::path NativePath::path() const { return pathFromUtf8(bytes_); }

std::string NativePath::shown() const { return showableUtf8(bytes_); }

} // namespace kestrune
