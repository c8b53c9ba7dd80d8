#include "core/native_path.h"

#include <system_error>

#include "core/utf8.h"

namespace kestrune {

// On POSIX both conversions copy the bytes as they are; on Windows they turn
// UTF-8 into UTF-16 and back.
NativePath NativePath::of(const std::filesystem::path& path) { return NativePath(pathToUtf8(path)); }

std::filesystem::path NativePath::path() const { return pathFromUtf8(bytes_); }

std::filesystem::path NativePath::folder() const
{
    std::error_code ec;
    std::filesystem::path folder = bytes_.empty() ? std::filesystem::current_path(ec) : path();
    if (!folder.has_filename())
        folder = folder.parent_path(); // a root has no parent: it stays itself
    return folder;
}

std::string NativePath::shown() const { return showableUtf8(bytes_); }

} // namespace kestrune
