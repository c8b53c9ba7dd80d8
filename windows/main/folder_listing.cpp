#include "windows/main/folder_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#else
#include <QDirIterator>
#endif

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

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
            p = star + 1;
            n = resume = nextChar(resume);
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A name and the key it sorts by: its UTF-8 bytes with ASCII letters in lower
// case (other letters folded by Qt first), so that sorting compares bytes.
struct Named {
    std::string key;
    QString name;
};

Named named(QString name)
{
    std::string key = name.toCaseFolded().toStdString();
    return {std::move(key), std::move(name)};
}

// A name as the directory gives it, in the bytes Qt reads file names from.
Named named(std::string_view bytes)
{
    if (!isAscii(bytes))
        return named(QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
    std::string key(bytes);
    std::transform(key.begin(), key.end(), key.begin(), asciiLower);
    return {std::move(key), QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))};
}

// Without regard to case; names that differ only in case in their exact order.
// What is sorted are small records: the key's first eight bytes as one number,
// which settles nearly every comparison, and where the entry is.
QStringList sortedWithoutCase(std::vector<Named>& entries)
{
    struct Slot {
        std::uint64_t head;
        std::size_t at;
    };
    std::vector<Slot> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].key;
        std::uint64_t head = 0;
        for (std::size_t b = 0; b < 8; ++b)
            head = head << 8 | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
        order.push_back({head, i});
    }
    std::sort(order.begin(), order.end(), [&entries](const Slot& a, const Slot& b) {
        if (a.head != b.head)
            return a.head < b.head;
        const Named& x = entries[a.at];
        const Named& y = entries[b.at];
        const int c = x.key.compare(y.key);
        return c != 0 ? c < 0 : x.name < y.name;
    });
    QStringList sorted;
    sorted.reserve(static_cast<qsizetype>(entries.size()));
    for (const Slot& slot : order)
        sorted.append(std::move(entries[slot.at].name));
    return sorted;
}

// One pass over folder: into folders its sub-folders, into files its other
// entries that keep takes; either may be left out. Returns why the folder
// cannot be read, or nothing.
template <class Keep>
QString readInto(const QString& folder, std::vector<Named>* folders, std::vector<Named>* files, const Keep& keep)
{
    const QFileInfo info(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString shown = QDir::toNativeSeparators(folder.isEmpty() ? QDir::currentPath() : folder);
    if (!info.exists()) {
        // "file/" names nothing, yet the file is there.
        QString bare = folder;
        while (bare.size() > 1 && (bare.endsWith(QLatin1Char('/')) || bare.endsWith(QDir::separator())))
            bare.chop(1);
        if (bare != folder && QFileInfo::exists(bare))
            return QStringLiteral("Could not read the folder %1: it is not a folder.").arg(shown);
        return QStringLiteral("Could not read the folder %1: it does not exist.").arg(shown);
    }
    if (!info.isDir())
        return QStringLiteral("Could not read the folder %1: it is not a folder.").arg(shown);
    if (!info.isReadable() || !info.isExecutable())
        return QStringLiteral("Could not read the folder %1: permission denied.").arg(shown);

#ifdef Q_OS_UNIX
    // Names and kinds straight from the directory: an entry is looked at only
    // when the directory does not tell what it is (a symbolic link, or a file
    // system that does not say), and a name is converted only once it is
    // wanted. So a folder of 100,000 files costs one pass and no call per file.
    DIR* dir = ::opendir(QFile::encodeName(info.filePath()).constData());
    if (!dir)
        return QStringLiteral("Could not read the folder %1: %2.").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder ? folders != nullptr : files && keep(name))
            (isFolder ? folders : files)->push_back(named(name));
    }
    ::closedir(dir);
#else
    QDir::Filters filters = QDir::Hidden;
    if (folders)
        filters |= QDir::Dirs | QDir::NoDotAndDotDot;
    if (files)
        filters |= QDir::Files | QDir::System;
    QDirIterator it(info.filePath(), filters);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (it.fileInfo().isDir())
            folders->push_back(named(name));
        else if (const std::string utf8 = name.toStdString(); keep(std::string_view(utf8)))
            files->push_back(named(name));
    }
#endif
    return {};
}

// Names that match pattern; every name for an empty one.
auto matching(const std::string& pattern)
{
    return [&pattern](std::string_view name) { return pattern.empty() || matches(name, pattern); };
}

} // namespace

FolderListing listFolder(const QString& folder, FolderListing::Kind kind, const QString& pattern)
{
    std::vector<Named> names;
    const bool wantFolders = kind == FolderListing::Folders;
    FolderListing result;
    const std::string wanted = wantFolders ? std::string() : pattern.toStdString();
    result.error = readInto(folder, wantFolders ? &names : nullptr, wantFolders ? nullptr : &names, matching(wanted));
    result.names = sortedWithoutCase(names);
    return result;
}

FolderContents readFolder(const QString& folder, const QString& filePattern)
{
    std::vector<Named> folders;
    std::vector<Named> files;
    FolderContents result;
    const std::string pattern = filePattern.toStdString();
    result.error = readInto(folder, &folders, &files, matching(pattern));
    result.folders = sortedWithoutCase(folders);
    result.files = sortedWithoutCase(files);
    return result;
}

FolderContents readFolder(const QString& folder, const FileFilter& keep)
{
    std::vector<Named> folders;
    std::vector<Named> files;
    FolderContents result;
    result.error = readInto(folder, &folders, &files, keep);
    result.folders = sortedWithoutCase(folders);
    result.files = sortedWithoutCase(files);
    return result;
}
