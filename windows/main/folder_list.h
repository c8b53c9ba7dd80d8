#pragma once
// The folder list: the way from the root down to the current folder, each
// ancestor as an open folder, then the current folder's sub-folders. A
// double-click or Enter opens the folder.

#include <QListWidget>

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    // The current folder: a full path without trailing separator, except at a root.
    QString path() const { return path_; }
    // Opens folder; returns false (and shows nothing) when it cannot be read.
    bool setPath(const QString& folder, QString* error = nullptr);

signals:
    void pathChanged(const QString& path);

private:
    QString path_;
};
