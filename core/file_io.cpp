#include "core/file_io.h"

#include "core/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <windows.h>
#else
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kestrune {
namespace {

constexpr int kMostLinks = 40; // as many as the system follows in one path
constexpr int kMostNameTries = 100; // temporary names taken by others before giving up

std::string reason(int err) { return std::generic_category().message(err); }

// Where file leads when it is a link (or a chain of them); file itself
// otherwise, also when nothing is there yet.
fs::path followLinks(const fs::path& file, std::string& error)
{
    fs::path at = file;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
            return at;
        if (hops == kMostLinks) {
            error = reason(ELOOP);
            return {};
        }
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) {
            error = ec.message();
            return {};
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
}

} // namespace

fs::path temporaryFileFor(const fs::path& file, std::uint32_t n)
{
    char number[9];
    std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(n));
    fs::path name = file.parent_path();
    name /= pathFromUtf8("." + pathToUtf8(file.filename()) + "." + number);
    return name;
}

std::string replaceFileContent(const fs::path& file, std::string_view bytes)
{
    std::random_device random;
    return replaceFileContent(file, bytes, static_cast<std::uint32_t>(random()));
}

#ifndef _WIN32

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) { }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }
    // Closes now; returns the error of close, 0 when there was none.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string kindProblem(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (!S_ISREG(mode))
        return "it is not a regular file";
    return {};
}

} // namespace

FileHead readFileHead(const fs::path& file, std::size_t most)
{
    FileHead head;
    // Looked at before opening: opening a device can do things of its own, and
    // opening a pipe for reading waits for a writer.
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT)
            head.missing = true;
        else
            head.error = reason(errno);
        return head;
    }
    if (head.error = kindProblem(info.st_mode); !head.error.empty())
        return head;

    // Something else may have been put there in between: O_NONBLOCK keeps a
    // pipe from stopping the open, and the check is made again on what opened.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        head.error = reason(errno);
        return head;
    }
    if (::fstat(fd.get(), &info) != 0) {
        head.error = reason(errno);
        return head;
    }
    if (head.error = kindProblem(info.st_mode); !head.error.empty())
        return head;
    // Read up to most, or to the end: the size may change meanwhile, and some
    // file systems give 0 for files that have content.
    head.bytes.resize(most);
    std::size_t got = 0;
    while (got < most) {
        const ssize_t n = ::read(fd.get(), head.bytes.data() + got, most - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            head.error = reason(errno);
            head.bytes.clear();
            return head;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.bytes.resize(got);
    head.bytes.shrink_to_fit();
    head.size = std::max<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size), got);
    return head;
}

std::string replaceFileContent(const fs::path& file, std::string_view bytes, std::uint32_t firstName)
{
    std::string error;
    const fs::path target = followLinks(file, error);
    if (!error.empty())
        return error;

    // Everything happens inside the one folder, held open, so that the new
    // file lands beside the old one even if the folder is moved meanwhile.
    const fs::path parent = target.parent_path();
    const std::string name = target.filename().string();
    Descriptor folder(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return reason(errno);

    struct stat old { };
    const bool replacing = ::fstatat(folder.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replacing && errno != ENOENT)
        return reason(errno);
    // A link put there since it was followed is replaced like a file.
    if (replacing && !S_ISLNK(old.st_mode))
        if (error = kindProblem(old.st_mode); !error.empty())
            return error;

    // Exclusively created, never through a link: whatever already lies under
    // a name (a link, a pipe, a folder, another save's file) is left alone and
    // the next name is tried.
    std::string temporary;
    Descriptor out;
    for (int tries = 0; out.get() < 0; ++tries) {
        if (tries == kMostNameTries)
            return reason(EEXIST);
        temporary = temporaryFileFor(name, firstName + static_cast<std::uint32_t>(tries)).string();
        out.reset(::openat(folder.get(), temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (out.get() < 0 && errno != EEXIST)
            return reason(errno);
    }
    const auto fail = [&](int err) {
        out.close();
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return reason(err);
    };

    if (replacing && S_ISREG(old.st_mode)) {
        // The owner first: changing it may clear set-id bits that the mode
        // then puts back. Only a privileged user may give a file away.
        if (::fchown(out.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM)
            return fail(errno);
        if (::fchmod(out.get(), old.st_mode & 07777) != 0)
            return fail(errno);
    }
    if (const int err = writeAll(out.get(), bytes))
        return fail(err);
    // A file system that cannot flush at all says EINVAL or ENOSYS; there the
    // rename is as good as it gets.
    if (::fsync(out.get()) != 0 && errno != EINVAL && errno != ENOSYS)
        return fail(errno);
    if (const int err = out.close()) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return reason(err);
    }
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        return fail(errno);
    // The rename itself reaches the disk with the folder. The file holds the
    // new content from here on whatever this says; file systems that cannot
    // flush a folder report EINVAL.
    ::fsync(folder.get());
    return {};
}

std::size_t longestSystemPath() { return PATH_MAX - 1; }

std::size_t systemPathLength(std::string_view utf8) { return utf8.size(); }

#else // _WIN32

namespace {

std::string windowsReason(DWORD err)
{
    wchar_t* text = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length && text ? std::wstring(text, length) : L"error " + std::to_wstring(err);
    if (text)
        LocalFree(text);
    while (!wide.empty()
           && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    return pathToUtf8(fs::path(wide));
}

} // namespace

FileHead readFileHead(const fs::path& file, std::size_t most)
{
    FileHead head;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        head.missing = true;
        return head;
    }
    if (ec) {
        head.error = ec.message();
        return head;
    }
    if (fs::is_directory(status)) {
        head.error = "it is a folder, not a file";
        return head;
    }
    if (!fs::is_regular_file(status)) {
        head.error = "it is not a regular file";
        return head;
    }
    // The C library's word for it, as the other messages give: a file that
    // another program holds for itself alone is "Permission denied".
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        head.error = errno ? reason(errno) : windowsReason(GetLastError());
        return head;
    }
    head.size = fs::file_size(file, ec);
    head.bytes.resize(std::min<std::uintmax_t>(most, head.size));
    in.read(head.bytes.data(), static_cast<std::streamsize>(head.bytes.size()));
    head.bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        head.error = "reading failed";
        head.bytes.clear();
    }
    return head;
}

std::string replaceFileContent(const fs::path& file, std::string_view bytes, std::uint32_t firstName)
{
    std::string error;
    const fs::path target = followLinks(file, error);
    if (!error.empty())
        return error;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "it is a folder, not a file";

    fs::path temporary;
    HANDLE out = INVALID_HANDLE_VALUE;
    for (int tries = 0; out == INVALID_HANDLE_VALUE; ++tries) {
        if (tries == kMostNameTries)
            return windowsReason(ERROR_FILE_EXISTS);
        temporary = temporaryFileFor(target, firstName + static_cast<std::uint32_t>(tries));
        out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS
            && GetLastError() != ERROR_ALREADY_EXISTS)
            return windowsReason(GetLastError());
    }
    const auto fail = [&](DWORD err) {
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        DeleteFileW(temporary.c_str());
        return windowsReason(err);
    };
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(out, bytes.data(), chunk, &written, nullptr))
            return fail(GetLastError());
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(out))
        return fail(GetLastError());
    CloseHandle(out);
    out = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return {};
}

std::size_t longestSystemPath() { return 32767 - 1; }

std::size_t systemPathLength(std::string_view utf8)
{
    std::size_t units = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1; // four-byte characters take a surrogate pair
    return units;
}

#endif

} // namespace kestrune
