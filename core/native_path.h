#pragma once
// A file or folder as the file system names it: on POSIX its bytes, whatever
// they are (a name need not be UTF-8 there); on Windows UTF-8, which every
// call into the system turns into the UTF-16 it takes. The game folder has
// this one form from the Setup page to Kestrune.cfg and to the started game;
// shown() is made from it for the eye only and never goes back.

#include <filesystem>
#include <string>

namespace kestrune {

class NativePath {
public:
    NativePath() = default;
    explicit NativePath(std::string bytes) : bytes_(std::move(bytes)) { }
    // A path as the system or the standard library gave it.
    static NativePath of(const std::filesystem::path& path);

    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::filesystem::path path() const;
    // The folder this names, without its trailing separator (a root keeps
    // its own); the current directory for an empty one.
    std::filesystem::path folder() const;
    // For showing: UTF-8, each sequence that is not UTF-8 one replacement mark (U+FFFD).
    std::string shown() const;

    bool operator==(const NativePath&) const = default;

private:
    std::string bytes_;
};

} // namespace kestrune
