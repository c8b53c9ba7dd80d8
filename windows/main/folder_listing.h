#pragma once
// Names in one folder, as the map, file and folder lists show them.

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

struct FolderListing {
    enum Kind { Files, Folders };
    QStringList names; // sorted without regard to case
    QString error;     // why the folder could not be read; empty when it could
};

// Files: those whose names match pattern (a wildcard such as "*.map" or a
// plain name such as "sw.exe"), without regard to case. Folders: every
// sub-folder, hidden ones included (a Wine drive_c lies under ~/.wine).
FolderListing listFolder(const QString& folder, FolderListing::Kind kind, const QString& pattern = {});

// What the folder list and the file list beside it show, read in one pass: the
// sub-folders as listFolder(Folders) gives them, and the files that match
// filePattern as listFolder(Files, filePattern) does.
struct FolderContents {
    QStringList folders;
    QStringList files;
    QString error; // why the folder could not be read; empty when it could
};
FolderContents readFolder(const QString& folder, const QString& filePattern);

// The same with the files for which keep(name) holds; name is the entry's name
// as the directory gives it (UTF-8 on this system), and keep is asked only for
// entries that are not folders.
using FileFilter = std::function<bool(std::string_view name)>;
FolderContents readFolder(const QString& folder, const FileFilter& keep);
