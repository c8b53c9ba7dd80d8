#include "windows/main/folder_listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

FolderListing listFolder(const QString& folder, FolderListing::Kind kind, const QString& pattern)
{
    FolderListing result;
    const QFileInfo info(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString shown = QDir::toNativeSeparators(folder.isEmpty() ? QDir::currentPath() : folder);
    if (!info.exists()) {
        result.error = QStringLiteral("Could not read the folder %1: it does not exist.").arg(shown);
        return result;
    }
    if (!info.isDir()) {
        result.error = QStringLiteral("Could not read the folder %1: it is not a folder.").arg(shown);
        return result;
    }
    if (!info.isReadable() || !info.isExecutable()) {
        result.error = QStringLiteral("Could not read the folder %1: permission denied.").arg(shown);
        return result;
    }

    const QDir::Filters filters = kind == FolderListing::Files
        ? QDir::Files | QDir::Hidden | QDir::System
        : QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;
    const QStringList nameFilters = pattern.isEmpty() ? QStringList() : QStringList{pattern};
    QDirIterator it(info.filePath(), nameFilters, filters);
    while (it.hasNext()) {
        it.next();
        result.names << it.fileName();
    }
    std::sort(result.names.begin(), result.names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return result;
}
