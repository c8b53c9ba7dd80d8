#pragma once
// The folder list: the way from the root down to the current folder, each
// ancestor as an open folder, then the current folder's sub-folders. A
// double-click or Enter opens the folder. Folders are read on a worker thread;
// until a folder has been read the list shows the one before.

#include "platform/folder_names.h"

#include <QListView>

namespace kestrune::windows {

class FolderReader;
class NameListModel;

class FolderList : public QListView {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    // The current folder as shown: a full path without trailing separator,
    // except at a root.
    QString path() const;
    // The same in the file system's bytes, as it was opened.
    QByteArray nativePath() const { return path_; }

    // Starts reading folder; once read it is shown and pathChanged (when it is
    // another folder) and opened follow; a folder that cannot be read leaves the
    // list as it was and gives failed. A newer call cancels an older one.
    void setPath(const QString& folder);
    void setNativePath(const QByteArray& folder);
    bool isReading() const;

    // What a row stands for: its folder's full path, its depth from the root,
    // and whether it lies on the way down to path() (path() included).
    QByteArray nativePathAt(int row) const;
    QString pathAt(int row) const;
    int levelAt(int row) const;
    bool isOnTheWay(int row) const;
    int count() const;
    QString textAt(int row) const;

    // Each folder opened is read once for its sub-folders and for the files
    // each filter takes: files(i) are those of filter i in the current folder.
    // A filter is asked filter(folder, name): the folder being read (UTF-8),
    // the name as the folder holds it; it is asked on the worker thread.
    using FolderFileFilter = std::function<bool(std::string_view folder, std::string_view name)>;
    void setFileFilters(std::vector<FolderFileFilter> filters) { filters_ = std::move(filters); }
    kestrune::platform::Names files(std::size_t filter) const;

signals:
    void pathChanged(const QString& path);
    void opened(const QString& path); // every time a folder has been read and is shown
    void failed(const QString& error);

private:
    void showFolder(const QByteArray& folder, const kestrune::platform::FolderNames& names);

    NameListModel* model_;
    FolderReader* reader_;
    QByteArray path_;
    std::vector<QByteArray> ancestry_; // the rows above the sub-folders: root first, path_ last
    std::vector<FolderFileFilter> filters_;
    std::vector<kestrune::platform::Names> files_;
};

// How a path is shown, from the file system's bytes.
QString shownPath(const QByteArray& native);

} // namespace kestrune::windows
