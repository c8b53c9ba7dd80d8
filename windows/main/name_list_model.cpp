#include "windows/main/name_list_model.h"

#include "platform/helper_process.h"
#include "platform/toolkit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrune::windows {

using kestrune::platform::FolderNames;
using kestrune::platform::NameFilter;
using kestrune::platform::Names;
using kestrune::platform::readFolderNamesApart;

void NameListModel::setRows(QStringList leading, Names names)
{
    beginResetModel();
    leading_ = std::move(leading);
    Names old = std::exchange(names_, std::move(names));
    endResetModel();
    // A million names are 16 MB of pages to hand back, a millisecond or two:
    // done on a worker when this list held the last of them.
    constexpr qsizetype kLarge = 1 << 20;
    if (old && old.use_count() == 1 && old->heldBytes() >= kLarge)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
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
    // Rows are counted through the three parts in turn: with 2 leading texts, 5 names and 1
    // trailing text, row 6 is name 4 and row 7 is trailing text 0. A null names_ counts as 0
    // names, so this branch is not entered with it.
    if (const qsizetype at = row - leading_.size(); at < nameCount())
        return names_->nameAt(at);
    const qsizetype after = row - leading_.size() - nameCount();
    return after < trailing_.size() ? QVariant(trailing_.at(after)) : QVariant();
}

FolderReader::FolderReader(QObject* parent) : QObject(parent)
{
    connect(&watcher_, &QFutureWatcherBase::finished, this, [this] {
        const QFuture<FolderNames> future = watcher_.future();
        // A cancelled future finishes too, and one without a result must not be asked for it.
        if (future.isCanceled() || future.resultCount() == 0)
            return;
        // Cleared before done goes out, so that a receiver asking isReading() gets false.
        reading_ = false;
        const FolderNames names = future.result();
        if (!names.cancelled)
            emit done(folder_, names);
    });
}

FolderReader::~FolderReader()
{
    // Not waited for: the read stops within a few hundredths of a second,
    // killing its helper, and what it found goes nowhere.
    cancel();
}

void FolderReader::read(const QByteArray& folder, bool wantFolders, std::vector<NameFilter> filters)
{
    cancel();
    folder_ = folder;
    reading_ = true;
    watcher_.setFuture(QtConcurrent::run(kestrune::platform::fileSystemPool(), [folder, wantFolders, filters = std::move(filters)](QPromise<FolderNames>& promise) {
        // In a helper process: a folder whose file system never answers holds
        // the helper, never this thread.
        FolderNames names =
            readFolderNamesApart(folder, wantFolders, filters, [&promise] { return promise.isCanceled(); });
        if (!names.cancelled)
            promise.addResult(std::move(names));
    }));
}

void FolderReader::cancel()
{
    // Cleared here because the finished handler leaves early for a cancelled future.
    reading_ = false;
    watcher_.cancel();
}

void layOutInBatches(QListView* list)
{
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(20000); // about a millisecond each
}

void letGoOfLargeLayout(QListView* list, int rowsBefore)
{
    // 16 K rows: 128 kB of layout.
    constexpr int kLargeDrop = 16384;
    if (rowsBefore - list->model()->rowCount() < kLargeDrop)
        return;
    // The view's layout lives in an object of its view mode, made anew when
    // the mode changes; every other setting of the two lists is the list
    // mode's own and comes back with it.
    list->setViewMode(QListView::IconMode);
    list->setViewMode(QListView::ListMode);
#ifdef __GLIBC__
    // What the layout took lies free in the allocator now, which keeps it for
    // the process: glibc raises its bar for giving memory back to the size
    // of the largest block freed, and these are the largest. Given back on a
    // worker; the window goes on meanwhile.
    QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
#endif
}

NameListView::NameListView(QWidget* parent) : QListView(parent), model_(new NameListModel(this))
{
    setModel(model_);
    layOutInBatches(this);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
}

void NameListView::setNames(Names names)
{
    const int before = model_->rowCount();
    model_->setRows({}, std::move(names));
    letGoOfLargeLayout(this, before);
}

// A row outside the list gives an invalid index, hence an empty string.
QString NameListView::textAt(int row) const { return model_->data(model_->index(row)).toString(); }

void NameListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // With the focus and no current row (an empty list), the focus rectangle
    // goes round the whole list.
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter p(viewport());
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = viewport()->rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void NameListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The focus rectangle of an empty list runs along the edges of the whole viewport, so all of
    // it is repainted when the focus comes or goes.
    viewport()->update();
}

void NameListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

} // namespace kestrune::windows
