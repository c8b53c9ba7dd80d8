#include "core/file_io.h"

#include "core/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <fstream>
#include <vector>

#ifdef _WIN32
#include <aclapi.h>
#include <memory>
#include <windows.h>
#else
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kestrune {
namespace {

constexpr int kMostLinks = 40; // as many as the system follows in one path
constexpr int kMostNameTries = 100; // temporary names taken by others before giving up
// A temporary file left this long since it was last written belongs to a save
// that was killed before its rename: a save writes, flushes and renames at once.
constexpr int kStaleSeconds = 60;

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

bool isTemporaryNameOf(std::string_view candidate, std::string_view fileName)
{
    // "." name "." and eight lower-case hexadecimal digits, as temporaryFileFor writes them.
    if (candidate.size() != fileName.size() + 10 || candidate.front() != '.'
        || candidate.substr(1, fileName.size()) != fileName || candidate[fileName.size() + 1] != '.')
        return false;
    return std::all_of(candidate.end() - 8, candidate.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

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

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes from folder the temporary files of earlier saves of name that were
// killed before their rename. Only what is plainly such a file goes: under
// the name a save gives it, a regular file (a link is never followed), with no
// other name, this user's, not written for kStaleSeconds, and not locked by a
// save still at work. Whatever cannot be told for sure stays.
void removeStaleTemporaries(int folder, const std::string& name)
{
    std::vector<std::string> candidates;
    if (const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); listing >= 0) {
        DIR* entries = ::fdopendir(listing);
        if (!entries) {
            ::close(listing);
            return;
        }
        while (const dirent* entry = ::readdir(entries))
            if (isTemporaryNameOf(entry->d_name, name))
                candidates.emplace_back(entry->d_name);
        ::closedir(entries);
    }
    const uid_t me = ::geteuid();
    const std::time_t now = std::time(nullptr);
    for (const std::string& candidate : candidates) {
        struct stat seen { };
        if (::fstatat(folder, candidate.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)
            || seen.st_nlink != 1 || seen.st_uid != me || seen.st_mtime > now - kStaleSeconds)
            continue;
        // A save at work holds a lock on its file from its creation on. A file
        // that may not be opened (its mode allows no reading) goes by its age.
        Descriptor file(::openat(folder, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0 && errno != EACCES)
            continue;
        if (file.get() >= 0) {
            struct stat opened { };
            if (::fstat(file.get(), &opened) != 0 || !sameFile(opened, seen))
                continue;
            if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                continue;
        }
        struct stat still { };
        if (::fstatat(folder, candidate.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(still, seen))
            ::unlinkat(folder, candidate.c_str(), 0);
    }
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

    // What killed saves left behind goes first; a full disk may need the room.
    removeStaleTemporaries(folder.get(), name);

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
    // Held until the file is renamed or closed, so that no other save takes
    // it for a stale one. A file system without locks has only the age to go by.
    ::flock(out.get(), LOCK_EX | LOCK_NB);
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

// The token information of kind for this process: its user, or the owner
// its new files get. Empty when it cannot be had.
std::unique_ptr<std::byte[]> processToken(TOKEN_INFORMATION_CLASS kind)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    auto buffer = size ? std::make_unique<std::byte[]>(size) : nullptr;
    if (buffer && !GetTokenInformation(token, kind, buffer.get(), size, &size))
        buffer.reset();
    CloseHandle(token);
    return buffer;
}

// Removes the temporary files of earlier saves of target that were killed
// before their rename, as the POSIX side does: a plain file (no folder, no
// link or other reparse point) with no other name, owned by this user, not
// written for kStaleSeconds, and that nobody holds open: a save at work keeps
// its file open for itself alone until it renames it, moments after writing.
// The file is opened without sharing and removed through that handle, so what
// was checked is what goes.
void removeStaleTemporaries(const fs::path& target)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(L".") : target.parent_path();
    const std::string name = pathToUtf8(target.filename());
    std::vector<fs::path> candidates;
    WIN32_FIND_DATAW found;
    const fs::path pattern = folder / (L"." + target.filename().wstring() + L".*");
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            && isTemporaryNameOf(pathToUtf8(fs::path(found.cFileName)), name))
            candidates.push_back(folder / found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (candidates.empty())
        return;

    const auto user = processToken(TokenUser);
    const auto owner = processToken(TokenOwner);
    if (!user || !owner)
        return;
    const PSID userSid = reinterpret_cast<const TOKEN_USER*>(user.get())->User.Sid;
    const PSID ownerSid = reinterpret_cast<const TOKEN_OWNER*>(owner.get())->Owner;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const ULONGLONG staleBefore = ticks(nowTime) - ULONGLONG(kStaleSeconds) * 10'000'000;

    for (const fs::path& candidate : candidates) {
        const HANDLE file = CreateFileW(candidate.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION info;
        bool stale = GetFileInformationByHandle(file, &info)
            && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            && info.nNumberOfLinks == 1 && ticks(info.ftLastWriteTime) < staleBefore;
        PSID fileOwner = nullptr;
        PSECURITY_DESCRIPTOR security = nullptr;
        if (stale
            && GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &fileOwner, nullptr, nullptr, nullptr,
                               &security)
                == ERROR_SUCCESS) {
            stale = fileOwner && (EqualSid(fileOwner, userSid) || EqualSid(fileOwner, ownerSid));
            LocalFree(security);
        } else {
            stale = false;
        }
        if (stale) {
            FILE_DISPOSITION_INFO remove {TRUE};
            SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
        }
        CloseHandle(file);
    }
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

    // What killed saves left behind goes first; a full disk may need the room.
    removeStaleTemporaries(target);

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

void readInChunks(const fs::path& file, std::size_t overlap, std::uintmax_t most,
                  const std::function<bool(std::string_view window)>& look)
{
    constexpr std::size_t kChunk = 1 << 20;
    std::ifstream in(file, std::ios::binary);
    std::string buffer;
    for (std::uintmax_t read = 0; in && read < most;) {
        const std::size_t kept = std::min(buffer.size(), overlap);
        buffer.erase(0, buffer.size() - kept);
        buffer.resize(kept + kChunk);
        in.read(buffer.data() + kept, static_cast<std::streamsize>(kChunk));
        const auto got = static_cast<std::size_t>(in.gcount());
        buffer.resize(kept + got);
        read += got;
        if (got == 0 || !look(buffer))
            break;
    }
}

} // namespace kestrune
