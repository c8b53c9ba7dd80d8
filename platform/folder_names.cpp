/*
 * Reads a folder's entries and turns them into compact sorted name lists. folderEntries walks the
 * directory and hands each name to a callback; FolderNamesBuilder sorts the names into one
 * NameCollector for folders and one for each filter, and finish() turns these into shared,
 * read-only NameLists. The names lie end to end in a ListStorage, a growable byte buffer, and are
 * found by 32-bit offsets. Failures travel as a text that completes "Could not read the folder",
 * with an empty text meaning success. readFolderNames joins these steps and can be cancelled;
 * listFolder is the plain form for QString callers.
 */
#include "platform/folder_names.h"

#include "core/ascii.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#ifndef Q_OS_UNIX
#include <QDirIterator>
#endif

namespace kestrune::platform {

namespace {


bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A wildcard of * (any run) and ? (any one character), matched without regard
// to ASCII case against a UTF-8 name. The program's patterns are ASCII.
bool matches(std::string_view name, std::string_view pattern)
{
    auto nextChar = [&](std::size_t i) { // past one UTF-8 character
        ++i;
        while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
            ++i;
        return i;
    };
    // star is the place of the last * in the pattern, resume the place in the name where its run
    // currently ends. Only the last * is ever retried, which is enough because a later * can take
    // up whatever an earlier one would have.
    std::size_t n = 0, p = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n = nextChar(n);
            ++p;
        } else if (p < pattern.size() && asciiLower(pattern[p]) == asciiLower(name[n])) {
            ++n;
            ++p;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last * takes one more character and the rest of the pattern is
            // tried again. For "a.map.map" against "*.map" the first ".map" matches too early,
            // with name left over, so the run grows until the second one ends the name.
            p = star + 1;
            n = resume = nextChar(resume);
        } else {
            return false;
        }
    }
    // The name is used up; only stars, which match an empty run, may remain.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Bytes that are not valid UTF-8 become replacement characters, so the result is for display and
// may not lead back to the file.
QString shownName(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

#ifdef Q_OS_LINUX
namespace {

// Buffers from this size on have pages of their own.
constexpr std::size_t kOwnPagesFrom = 256 * 1024;

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Rounds up to whole pages: with pages of 4096 bytes, 300000 becomes 74 pages, 303104 bytes.
std::size_t wholePages(std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

} // namespace
#endif

// The source is left empty and unmapped, so its destructor has nothing to free.
ListStorage::ListStorage(ListStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , capacity_(std::exchange(other.capacity_, 0))
    , mapped_(std::exchange(other.mapped_, false))
{
}

ListStorage& ListStorage::operator=(ListStorage&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

ListStorage::~ListStorage() { release(); }

// The buffer must go back the way it came: munmap for mapped pages, free for the heap. Afterwards
// the storage is empty and can be used again.
void ListStorage::release()
{
#ifdef Q_OS_LINUX
    if (mapped_)
        ::munmap(data_, capacity_);
    else
#endif
        std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

void ListStorage::append(const void* bytes, std::size_t count)
{
    if (count > capacity_ - size_) {
        // Keeps size_ + count from wrapping round. Growth then at least doubles the capacity, so
        // many small appends cost few moves: 100 bytes into an empty buffer give 100, one more
        // byte gives 200.
        if (count > std::numeric_limits<std::size_t>::max() / 2 - size_)
            throw std::bad_alloc();
        resizeTo(std::max(size_ + count, std::max<std::size_t>(capacity_ * 2, 64)));
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

void ListStorage::reserve(std::size_t bytes)
{
    if (bytes > capacity_)
        resizeTo(bytes);
}

void ListStorage::shrinkToFit()
{
    // An empty buffer is released, not resized to 0: realloc may return null for size 0, which
    // resizeTo would take for a lack of memory.
    if (size_ == 0)
        release();
    else if (size_ < capacity_)
        resizeTo(size_);
}

// Moves the bytes into a buffer of the given capacity (at least size_).
void ListStorage::resizeTo(std::size_t capacity)
{
#ifdef Q_OS_LINUX
    if (capacity >= kOwnPagesFrom) {
        capacity = wholePages(capacity);
        // Shrinking within the last page changes nothing: 300000 bytes in a mapping of 303104
        // round up to the same size.
        if (capacity == capacity_)
            return;
        void* pages = MAP_FAILED;
        if (mapped_) {
            // The kernel moves the pages: nothing is copied.
            pages = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        } else {
            pages = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            // The old buffer is freed only once the new pages are there, so a failure throws with
            // the contents intact.
            if (pages != MAP_FAILED) {
                if (size_)
                    std::memcpy(pages, data_, size_);
                std::free(data_);
            }
        }
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(pages);
        capacity_ = capacity;
        mapped_ = true;
        return;
    }
    // A mapped buffer that shrinks below the limit moves back to the heap. It needs a copy, as
    // realloc cannot take mapped pages.
    if (mapped_) {
        char* small = static_cast<char*>(std::malloc(capacity));
        if (!small)
            throw std::bad_alloc();
        std::memcpy(small, data_, size_);
        ::munmap(data_, capacity_);
        data_ = small;
        capacity_ = capacity;
        mapped_ = false;
        return;
    }
#endif
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (!grown)
        throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
}

// The view ends at the name's NUL and points into the list's own bytes, so it must not outlive the
// list. The index is not checked.
std::string_view NameList::bytesAt(qsizetype i) const
{
    return std::string_view(bytes_.data() + starts_.as<std::uint32_t>()[i]);
}

QString NameList::nameAt(qsizetype i) const { return shownName(bytesAt(i)); }

QStringList NameList::names() const
{
    QStringList all;
    all.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        all.append(nameAt(i));
    return all;
}

// Counts capacity, not size: the memory really taken.
qsizetype NameList::heldBytes() const { return static_cast<qsizetype>(bytes_.capacity() + starts_.capacity()); }

// Gathers names into one NameList. Each name is kept once, with its sort key
// beside it only when the key is not the name itself in ASCII lower case
// (names with other letters, folded by Qt). Sorting moves small records: the
// key's first eight bytes as one number, which settles nearly every
// comparison, and where the name and its key are. The records, too, have
// storage of their own, given back once the list is sorted.
class NameCollector {
public:
    // Returns false, with nothing stored, when the offsets could no longer fit in 32 bits.
    bool add(std::string_view name)
    {
        ListStorage& bytes = list_.bytes_;
        // Room for the name and its NUL and, for a name with other letters, a folded key of up to
        // four times its length: 6 ASCII bytes need 7, 6 others 32. The key's true length is not
        // known yet.
        const std::size_t needed = name.size() + 1 + (isAscii(name) ? 0 : 4 * name.size() + 1);
        if (bytes.size() + needed > std::numeric_limits<std::uint32_t>::max())
            return false;
        Slot slot;
        slot.name = static_cast<std::uint32_t>(bytes.size());
        bytes.append(name.data(), name.size());
        bytes.append("", 1);
        slot.key = slot.name;
        std::string_view key = name;
        QByteArray folded; // the key of a name with other letters; key looks into it below
        if (!isAscii(name)) {
            folded = shownName(name).toCaseFolded().toUtf8();
            slot.key = static_cast<std::uint32_t>(bytes.size());
            bytes.append(folded.constData(), static_cast<std::size_t>(folded.size()));
            bytes.append("", 1);
            // Looks into folded, not into bytes, whose buffer may move with an append.
            key = std::string_view(folded.constData(), static_cast<std::size_t>(folded.size()));
        }
        // The first byte ends up highest and short keys are filled with zeros, so comparing the
        // numbers compares the text: "Ab" gives 0x6162000000000000.
        for (std::size_t b = 0; b < 8; ++b)
            slot.head = slot.head << 8 | (b < key.size() ? static_cast<unsigned char>(asciiLower(key[b])) : 0u);
        slots_.append(&slot, sizeof slot);
        return true;
    }

    Names finish()
    {
        const char* bytes = list_.bytes_.data();
        Slot* first = slots_.as<Slot>();
        const std::size_t count = slots_.size() / sizeof(Slot);
        // Order: head, then the whole key, then the name's own bytes. The last step gives names
        // that differ only in case, such as "A.map" and "a.map", a fixed order, which std::sort
        // alone would not.
        std::sort(first, first + count, [bytes](const Slot& a, const Slot& b) {
            if (a.head != b.head)
                return a.head < b.head;
            const char* x = bytes + a.key;
            const char* y = bytes + b.key;
            // Testing x for its end is enough: if y ends first, its NUL differs from x's letter
            // and stops the loop.
            while (*x && asciiLower(*x) == asciiLower(*y))
                ++x, ++y;
            // Compared as unsigned, as in head, so that bytes from 0x80 up come after ASCII in
            // both steps.
            if (*x != *y)
                return static_cast<unsigned char>(asciiLower(*x)) < static_cast<unsigned char>(asciiLower(*y));
            return std::strcmp(bytes + a.name, bytes + b.name) < 0;
        });
        list_.starts_.reserve(count * sizeof(std::uint32_t));
        for (std::size_t i = 0; i < count; ++i)
            list_.starts_.append(&first[i].name, sizeof(std::uint32_t));
        // first points into slots_, so this must wait until the offsets are copied. Releasing
        // before the shrink keeps the peak of memory lower. The collector is spent after this.
        slots_.release();
        list_.bytes_.shrinkToFit();
        return std::make_shared<const NameList>(std::move(list_));
    }

private:
    // key equals name when the name serves as its own key. Slots are stored as raw bytes, so the
    // type must stay trivially copyable.
    struct Slot {
        std::uint64_t head = 0;
        std::uint32_t name = 0;
        std::uint32_t key = 0;
    };
    NameList list_;
    ListStorage slots_; // a Slot each
};

// The filter owns a copy of the pattern, so it may outlive the caller's string. An empty pattern
// accepts every name.
NameFilter wildcard(const QString& pattern)
{
    return [p = pattern.toStdString()](std::string_view name) { return p.empty() || matches(name, p); };
}

bool isMapName(std::string_view name) { return matches(name, "*.map"); }
bool isGrpName(std::string_view name) { return matches(name, "*.grp"); }


namespace {

QString shownFolder(const QByteArray& folder)
{
    return QDir::toNativeSeparators(folder.isEmpty() ? QDir::currentPath() : shownName(folder.toStdString()));
}

} // namespace

// files_ is sized from the member filters_, as the parameter has been moved from by then; filters_
// must therefore stay declared before files_.
FolderNamesBuilder::FolderNamesBuilder(bool wantFolders, std::vector<NameFilter> filters)
    : wantFolders_(wantFolders)
    , filters_(std::move(filters))
    , folders_(std::make_unique<NameCollector>())
    , files_(filters_.size())
{
}

// Defined here, where NameCollector is a complete type, as destroying the collectors requires.
FolderNamesBuilder::~FolderNamesBuilder() = default;

// A file goes into the list of each filter that accepts it, so it can appear in several. Once a
// list has refused a name, full_ stays set and finish() reports an error.
void FolderNamesBuilder::take(std::string_view name, bool isFolder)
{
    if (isFolder) {
        if (wantFolders_)
            full_ |= !folders_->add(name);
        return;
    }
    for (std::size_t f = 0; f < filters_.size(); ++f)
        if (filters_[f](name))
            full_ |= !files_[f].add(name);
}

FolderNames FolderNamesBuilder::finish(const QByteArray& folder, const QString& why)
{
    FolderNames result;
    // A full list becomes an ordinary error: the second call has a reason and so goes no deeper. A
    // read error takes precedence over it.
    if (why.isEmpty() && full_)
        return finish(folder, QStringLiteral("it holds more names than the list can keep"));
    if (!why.isEmpty()) {
        result.error = QStringLiteral("Could not read the folder %1: %2.").arg(shownFolder(folder), why);
        return result;
    }
    if (wantFolders_)
        result.folders = folders_->finish();
    // One list for each filter, in the filters' order, even when it is empty.
    for (NameCollector& c : files_)
        result.files.push_back(c.finish());
    return result;
}

// Returns an empty text on success, and also when each ends the walk by returning false; otherwise
// the reason. An empty folder name means the current directory.
QString folderEntries(const QByteArray& folder, const std::function<bool(std::string_view name, bool isFolder)>& each)
{
#ifdef Q_OS_UNIX
    const QByteArray path = folder.isEmpty() ? QByteArray(".") : folder;
    struct stat self {};
    if (::stat(path.constData(), &self) != 0) {
        // Saved now, because the second stat below may overwrite errno.
        const int why = errno;
        // "file/" names nothing, yet the file is there.
        QByteArray bare = path;
        while (bare.size() > 1 && bare.endsWith('/'))
            bare.chop(1);
        struct stat named {};
        if (bare != path && ::stat(bare.constData(), &named) == 0)
            return QStringLiteral("it is not a folder");
        return why == ENOENT || why == ENOTDIR ? QStringLiteral("it does not exist")
                                                : QString::fromLocal8Bit(std::strerror(why));
    }
    if (!S_ISDIR(self.st_mode))
        return QStringLiteral("it is not a folder");
    // Reading lists the names; search permission is needed to reach the entries themselves.
    if (::access(path.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("permission denied");
    // Names and kinds straight from the directory: an entry is looked at only
    // when the directory does not tell what it is (a symbolic link, or a file
    // system that does not say), so a folder of 100,000 files costs one pass
    // and no call per file.
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return errno == EACCES ? QStringLiteral("permission denied") : QString::fromLocal8Bit(std::strerror(errno));
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            // Flag 0 follows links, so a link to a folder counts as a folder, and a broken link
            // counts as a file.
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (!each(name, isFolder))
            break;
    }
    ::closedir(dir);
#else
    const QFileInfo info(folder.isEmpty() ? QStringLiteral(".") : QString::fromUtf8(folder));
    if (!info.exists()) {
        QString bare = info.filePath();
        while (bare.size() > 1 && (bare.endsWith(QLatin1Char('/')) || bare.endsWith(QLatin1Char('\\'))))
            bare.chop(1);
        if (bare != info.filePath() && QFileInfo::exists(bare))
            return QStringLiteral("it is not a folder");
        return QStringLiteral("it does not exist");
    }
    if (!info.isDir())
        return QStringLiteral("it is not a folder");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    // Hidden and system entries are left out by default and have to be asked for.
    QDirIterator it(info.filePath(), QDir::Hidden | QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!each(it.fileName().toStdString(), it.fileInfo().isDir()))
            break;
    }
#endif
    return {};
}

FolderNames readFolderNames(const QByteArray& folder, bool wantFolders, const std::vector<NameFilter>& filters,
                            const std::function<bool()>& stop)
{
    FolderNamesBuilder builder(wantFolders, filters);
    std::size_t seen = 0;
    bool stopped = false;
    const QString why = folderEntries(folder, [&](std::string_view name, bool isFolder) {
        builder.take(name, isFolder);
        // stop is asked once in 4096 entries to keep its cost off the walk: a folder of 5000 asks
        // it once here and once more below.
        stopped = stop && ++seen % 4096 == 0 && stop();
        return !stopped;
    });
    // Cancelling wins over an error and over a finished read: the names gathered so far are
    // dropped unsorted.
    if (stop && (stopped || stop())) {
        FolderNames result;
        result.cancelled = true;
        return result;
    }
    return builder.finish(folder, why);
}

FolderListing listFolder(const QString& folder, FolderListing::Kind kind, const QString& pattern)
{
    const bool wantFolders = kind == FolderListing::Folders;
    std::vector<NameFilter> filters;
    if (!wantFolders)
        filters.push_back(wildcard(pattern));
    const FolderNames read = readFolderNames(QFile::encodeName(folder), wantFolders, filters);
    FolderListing listing;
    listing.error = read.error;
    // The error comes first because a failed read leaves folders null and files empty. With Files
    // wanted there is exactly one filter, hence front().
    if (read.error.isEmpty())
        listing.names = wantFolders ? read.folders->names() : read.files.front()->names();
    return listing;
}

} // namespace kestrune::platform
