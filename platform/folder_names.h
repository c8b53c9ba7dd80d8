#pragma once
// Names in one folder, as the map, file and folder lists show them: read in
// one pass, sorted without regard to case, and kept compactly.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// The memory of a list's large arrays. Past a few pages a buffer has pages
// of its own from the system (on Linux), grown in place and given back whole
// the moment the buffer goes. Through the allocator, a list of a million
// names left the blocks it grew through in the allocator's free lists, where
// they stayed with the process: each folder opened again took more.
class ListStorage {
public:
    ListStorage() = default;
    ListStorage(ListStorage&& other) noexcept;
    ListStorage& operator=(ListStorage&& other) noexcept;
    ListStorage(const ListStorage&) = delete;
    ListStorage& operator=(const ListStorage&) = delete;
    ~ListStorage();

    const char* data() const { return data_; }
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Adds count bytes at the end (std::bad_alloc when there is no memory).
    void append(const void* bytes, std::size_t count);
    // Room for bytes in all without moving again.
    void reserve(std::size_t bytes);
    // Gives back what lies past size().
    void shrinkToFit();
    // Empty, and everything given back.
    void release();

    template <typename T> const T* as() const { return reinterpret_cast<const T*>(data_); }
    template <typename T> T* as() { return reinterpret_cast<T*>(data_); }

private:
    void resizeTo(std::size_t capacity);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false; // pages of its own, else from malloc
};

// A sorted list of names: their bytes back to back, each ended by a NUL, and
// where each one starts, in sorted order. A name keeps the bytes the folder
// gave it, so a name that is not UTF-8 can still be opened; it is shown with
// replacement marks.
class NameList {
public:
    qsizetype size() const { return static_cast<qsizetype>(starts_.size() / sizeof(std::uint32_t)); }
    bool isEmpty() const { return starts_.size() == 0; }
    std::string_view bytesAt(qsizetype i) const;
    QString nameAt(qsizetype i) const; // as shown
    QStringList names() const;         // every name as shown
    // The bytes the names are kept in; for the memory they take.
    qsizetype heldBytes() const;

private:
    friend class NameCollector;
    ListStorage bytes_;
    ListStorage starts_; // a std::uint32_t each
};
using Names = std::shared_ptr<const NameList>;

// Which file names a list takes: one call per name, on its bytes.
using NameFilter = std::function<bool(std::string_view name)>;
// A wildcard of * and ? (or a plain name), without regard to ASCII case.
NameFilter wildcard(const QString& pattern);
// The names the map list shows. (The game programs' names are core's:
// core/game_programs.h.)
bool isMapName(std::string_view name);
// The names an add-on's file may have (*.grp); which add-on a file is, its
// size and CRC32 tell (core/grp_identity.h).
bool isGrpName(std::string_view name);

// What one pass over a folder gives: its sub-folders (hidden ones included: a
// Wine drive_c lies under ~/.wine) when asked for, and for each filter the
// other entries whose names it takes. Links count as what they lead to.
struct FolderNames {
    Names folders;
    std::vector<Names> files; // one per filter, in their order
    QString error;            // why the folder could not be read; empty when it could
    bool cancelled = false;
};

// folder is in the bytes of the file system (QFile::encodeName of a path, or
// a path built from the bytes of listed names). stop is asked now and then;
// once it says yes the reading ends with cancelled set. Reads here, on the
// calling thread; the lists read in a helper process (readFolderNamesApart in
// platform/helper_process.h).
FolderNames readFolderNames(const QByteArray& folder, bool wantFolders, const std::vector<NameFilter>& filters,
                            const std::function<bool()>& stop = {});

// The two halves of readFolderNames, for a read whose entries come from
// elsewhere. folderEntries tells each entry of folder but . and .. (whether
// it is a folder, a link counting as what it leads to) until each returns
// false, and returns why the folder could not be read ("it does not exist"),
// or "" when it could.
QString folderEntries(const QByteArray& folder, const std::function<bool(std::string_view name, bool isFolder)>& each);
// Gathers the entries into the lists a FolderNames holds.
class NameCollector;
class FolderNamesBuilder {
public:
    FolderNamesBuilder(bool wantFolders, std::vector<NameFilter> filters);
    ~FolderNamesBuilder();
    void take(std::string_view name, bool isFolder);
    // The lists, or the error for why (the reason folderEntries gave).
    FolderNames finish(const QByteArray& folder, const QString& why);

private:
    bool wantFolders_;
    std::vector<NameFilter> filters_;
    std::unique_ptr<NameCollector> folders_;
    std::vector<NameCollector> files_;
    bool full_ = false;
};

// The same for a path given as text, with the names as text: for the tests
// and the benchmarks.
struct FolderListing {
    enum Kind { Files, Folders };
    QStringList names; // sorted without regard to case
    QString error;
};
FolderListing listFolder(const QString& folder, FolderListing::Kind kind, const QString& pattern = {});

} // namespace kestrune::platform
