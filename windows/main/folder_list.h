#pragma once
// The folder list: the way from the root down to the current folder, each
// ancestor as an open folder, then the current folder's sub-folders. A
// double-click or Enter opens the folder.

#include "windows/main/folder_listing.h"

#include <QListWidget>
#include <QStringList>

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    // The current folder: a full path without trailing separator, except at a root.
    QString path() const { return path_; }
    // Opens folder; returns false (and shows nothing) when it cannot be read.
    bool setPath(const QString& folder, QString* error = nullptr);

    // What a row stands for: its folder's full path, its depth from the root,
    // and whether it lies on the way down to path() (path() included).
    QString pathAt(int row) const;
    int levelAt(int row) const;
    bool isOnTheWay(int row) const;

    // With a pattern set, each folder opened is read once for both: its
    // sub-folders for this list and its files that match pattern for files().
    void setFilePattern(const QString& pattern) { filePattern_ = pattern; }
    // The same with the files that filter(folder, name) takes; the folder is
    // the one being read (UTF-8), name as the folder holds it.
    using FolderFileFilter = std::function<bool(std::string_view folder, std::string_view name)>;
    void setFileFilter(FolderFileFilter filter) { fileFilter_ = std::move(filter); }
    QStringList files() const { return files_; }

signals:
    void pathChanged(const QString& path);

private:
    QString path_;
    QStringList ancestry_; // the rows above the sub-folders: root first, path_ last
    QString filePattern_;
    FolderFileFilter fileFilter_;
    QStringList files_; // of path_, matching filePattern_
};
