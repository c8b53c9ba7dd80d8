#pragma once
// The lists' models and how their folders are read: names kept compactly (a
// NameList) behind a QAbstractListModel, read in a helper process that a
// worker thread waits on.

#include "platform/folder_names.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QListView>

namespace kestrune::windows {

// Rows: a few leading texts (the folder list's open folders), then the names,
// then a few trailing texts (the Setup page's ports on the PATH).
class NameListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows the new rows at once, in place of the old ones; the trailing rows stay.
    void setRows(QStringList leading, kestrune::platform::Names names);
    void setTrailing(QStringList trailing);
    const kestrune::platform::Names& names() const { return names_; }
    qsizetype nameCount() const { return names_ ? names_->size() : 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList leading_;
    kestrune::platform::Names names_;
    QStringList trailing_;
};

// Reads folders on a worker thread, one at a time that counts: a newer read
// cancels the one before, whose result is never delivered. read() hands its
// result to done on the thread the reader lives in.
class FolderReader : public QObject {
    Q_OBJECT
public:
    explicit FolderReader(QObject* parent = nullptr);
    ~FolderReader() override;

    void read(const QByteArray& folder, bool wantFolders, std::vector<kestrune::platform::NameFilter> filters);
    void cancel();
    bool isReading() const { return reading_; }

signals:
    void done(const QByteArray& folder, const kestrune::platform::FolderNames& names);

private:
    QFutureWatcher<kestrune::platform::FolderNames> watcher_;
    QByteArray folder_;
    bool reading_ = false;
};

// A list of names (the map list, the Setup page's file list): one column,
// rows of one height, selection and activation as a list box has them.
// Lists lay their rows out in batches, each in a turn of the event loop of its
// own, so that a million rows do not hold the window up.
void layOutInBatches(QListView* list);
// A QListView keeps the two numbers a row its layout took (Qt 6 keeps a
// list's capacity when it is cleared), so a view that once showed a million
// rows held 8 MB until it went. After a list has lost many rows (rowsBefore
// against what it has now), this gives the view a new layout of its own and
// the old one's memory back.
void letGoOfLargeLayout(QListView* list, int rowsBefore);
class NameListView : public QListView {
    Q_OBJECT
public:
    explicit NameListView(QWidget* parent = nullptr);
    void setNames(kestrune::platform::Names names);
    // Rows after the names, kept when the names change.
    void setTrailing(QStringList trailing) { model_->setTrailing(std::move(trailing)); }
    const kestrune::platform::Names& names() const { return model_->names(); }
    qsizetype nameCount() const { return model_->nameCount(); }
    int count() const { return model_->rowCount(); }
    QString textAt(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    NameListModel* model_;
};

} // namespace kestrune::windows
