// The viewer's read of the game's settings file, here and now: run in the
// helper process on POSIX systems, on the calling thread on Windows.

#include "core/config_text.h"
#include "core/game_programs.h"
#include "platform/helper_process.h"
#include "platform/installed_ports.h"

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <QFile>
#include <QFileInfo>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrune::platform {

namespace {

constexpr std::size_t kPiece = 1 << 20;

bool exists(const std::string& path)
{
#ifdef _WIN32
    return QFileInfo::exists(QString::fromStdString(path));
#else
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
#endif
}

// One open file, read in pieces from its start, as often as asked.
class ConfigFile {
public:
    // Opens path; false with why (or notRegular) when it cannot be read.
    bool open(const std::string& path, std::string& why, bool& notRegular, std::uint64_t& size)
    {
#ifdef _WIN32
        const QFileInfo info(QString::fromStdString(path));
        if (info.exists() && !info.isFile()) {
            notRegular = true;
            return false;
        }
        file_.setFileName(info.filePath());
        if (!file_.open(QIODevice::ReadOnly)) {
            why = file_.errorString().toStdString();
            return false;
        }
        size = static_cast<std::uint64_t>(file_.size());
#else
        // Opened without waiting (a FIFO in its place would wait for a
        // writer), and read only when it is a regular file.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            why = std::strerror(errno);
            return false;
        }
        struct stat info { };
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            notRegular = true;
            return false;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        size = static_cast<std::uint64_t>(info.st_size);
#endif
        return true;
    }

    bool rewind()
    {
#ifdef _WIN32
        return file_.seek(0);
#else
        return ::lseek(fd_, 0, SEEK_SET) == 0;
#endif
    }

    // Bytes read into buffer, 0 at the end, -1 on an error (why set).
    long long read(char* buffer, std::size_t most, std::string& why)
    {
#ifdef _WIN32
        const qint64 n = file_.read(buffer, static_cast<qint64>(most));
        if (n < 0)
            why = file_.errorString().toStdString();
        return n;
#else
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, most);
            if (n >= 0)
                return n;
            if (errno != EINTR) {
                why = std::strerror(errno);
                return -1;
            }
        }
#endif
    }

#ifndef _WIN32
    ~ConfigFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    int fd_ = -1;
#else
private:
    QFile file_;
#endif
};

} // namespace

GameConfigRead readGameConfigHere(const std::string& folder, const std::string& program, const std::string& shown,
                                  std::uint64_t mostBytes, const GameConfigPieces& pieces)
{
    GameConfigRead read;
    // Finding a name whatever its case lists the folder, which may hold a
    // million maps.
    const std::vector<std::string> files =
        gameConfigFiles(folder, storedName(findProgram(folder, program, installedPorts())));
    read.file = files.front();
    if (files.size() > 1)
        read.other = files.back();
    for (const std::string& candidate : files)
        if (exists(candidate)) {
            read.file = candidate;
            read.other.clear();
            break;
        }
    if (pieces.chosen)
        pieces.chosen(read.file);
    if (read.file == shown) {
        read.outcome = GameConfigRead::Unchanged;
        return read;
    }

    ConfigFile file;
    bool notRegular = false;
    if (!file.open(read.file, read.why, notRegular, read.size)) {
        read.outcome = notRegular ? GameConfigRead::NotRegular : GameConfigRead::CannotOpen;
        return read;
    }
    if (read.size > mostBytes) {
        read.outcome = GameConfigRead::TooLarge;
        return read;
    }
    // Two passes of pieces: the line breaks are counted first, then the bytes
    // go out piece by piece. So the whole file is never held at once.
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    LineBreakCounter counter;
    long long n = 0;
    while ((n = file.read(buffer.get(), kPiece, read.why)) > 0)
        counter.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    if (n < 0 || !file.rewind()) {
        if (read.why.empty())
            read.why = std::strerror(errno);
        read.outcome = GameConfigRead::CannotRead;
        return read;
    }
    pieces.begin(counter.count());
    for (std::uint64_t done = 0;;) {
        n = file.read(buffer.get(), kPiece, read.why);
        if (n < 0) {
            read.outcome = GameConfigRead::CannotRead;
            return read;
        }
        done += static_cast<std::uint64_t>(n);
        const bool last = n == 0 || done >= read.size;
        pieces.piece(std::string_view(buffer.get(), static_cast<std::size_t>(n)), last);
        if (last)
            break;
    }
    return read;
}

} // namespace kestrune::platform
