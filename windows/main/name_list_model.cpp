#include "windows/main/name_list_model.h"

#include "platform/toolkit.h"

#include <QtConcurrent/QtConcurrentRun>

using kestrune::platform::FolderNames;
using kestrune::platform::NameFilter;
using kestrune::platform::Names;
using kestrune::platform::readFolderNames;

void NameListModel::setRows(QStringList leading, Names names)
{
    beginResetModel();
    leading_ = std::move(leading);
    names_ = std::move(names);
    endResetModel();
}

void NameListModel::setTrailing(QStringList trailing)
{
    beginResetModel();
    trailing_ = std::move(trailing);
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(leading_.size() + nameCount() + trailing_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const qsizetype row = index.row();
    if (row < leading_.size())
        return leading_.at(row);
    if (const qsizetype at = row - leading_.size(); at < nameCount())
        return names_->nameAt(at);
    const qsizetype after = row - leading_.size() - nameCount();
    return after < trailing_.size() ? QVariant(trailing_.at(after)) : QVariant();
}

FolderReader::FolderReader(QObject* parent) : QObject(parent)
{
    connect(&watcher_, &QFutureWatcherBase::finished, this, [this] {
        const QFuture<FolderNames> future = watcher_.future();
        if (future.isCanceled() || future.resultCount() == 0)
            return;
        reading_ = false;
        const FolderNames names = future.result();
        if (!names.cancelled)
            emit done(folder_, names);
    });
}

FolderReader::~FolderReader()
{
    // Not waited for: a read in a folder whose file system never answers would
    // hold the window's end. What it finds goes nowhere.
    cancel();
}

void FolderReader::read(const QByteArray& folder, bool wantFolders, std::vector<NameFilter> filters)
{
    cancel();
    folder_ = folder;
    reading_ = true;
    watcher_.setFuture(QtConcurrent::run(kestrune::platform::fileSystemPool(), [folder, wantFolders, filters = std::move(filters)](QPromise<FolderNames>& promise) {
        FolderNames names = readFolderNames(folder, wantFolders, filters, [&promise] { return promise.isCanceled(); });
        if (!names.cancelled)
            promise.addResult(std::move(names));
    }));
}

void FolderReader::cancel()
{
    reading_ = false;
    watcher_.cancel();
}

void layOutInBatches(QListView* list)
{
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(20000); // about a millisecond each
}

NameListView::NameListView(QWidget* parent) : QListView(parent), model_(new NameListModel(this))
{
    setModel(model_);
    layOutInBatches(this);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
}

void NameListView::setNames(Names names) { model_->setRows({}, std::move(names)); }

QString NameListView::textAt(int row) const { return model_->data(model_->index(row)).toString(); }
