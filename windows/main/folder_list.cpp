#include "windows/main/folder_list.h"

#include "decor/decor.h"
#include "windows/main/folder_listing.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int kIndent = 8;

// Indents each row by its depth and gives it its folder picture: open on the
// way down to the current folder, closed for the sub-folders. Both follow from
// the row, so filling the list sets nothing on its items but their names.
class FolderDelegate : public QStyledItemDelegate {
public:
    explicit FolderDelegate(FolderList* list)
        : QStyledItemDelegate(list)
        , list_(list)
        , open_(list->style()->standardIcon(QStyle::SP_DirOpenIcon))
        , closed_(list->style()->standardIcon(QStyle::SP_DirClosedIcon))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(list_->levelAt(index.row()) * kIndent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->icon = list_->isOnTheWay(index.row()) ? open_ : closed_;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = list_->iconSize();
    }

private:
    FolderList* list_;
    QIcon open_;
    QIcon closed_;
};

// "/home/me/sw" -> "/", "/home", "/home/me", "/home/me/sw".
QStringList ancestry(const QString& path)
{
    QStringList chain;
    QDir dir(path);
    for (;;) {
        chain.prepend(QDir::toNativeSeparators(dir.absolutePath()));
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return chain;
}

QString lastName(const QString& path)
{
    const QString name = QDir(path).dirName();
    return name.isEmpty() || QDir(path).isRoot() ? QDir::toNativeSeparators(path) : name;
}

} // namespace

FolderList::FolderList(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new FolderDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(13, 13));
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        QString error;
        if (!setPath(pathAt(row(item)), &error))
            Decor::showProblem(window(), error);
    });
}

bool FolderList::isOnTheWay(int row) const { return row >= 0 && row < ancestry_.size(); }

int FolderList::levelAt(int row) const
{
    return isOnTheWay(row) ? row : static_cast<int>(ancestry_.size());
}

QString FolderList::pathAt(int row) const
{
    if (isOnTheWay(row))
        return ancestry_.at(row);
    const QListWidgetItem* it = item(row);
    if (!it)
        return {};
    return (path_.endsWith(QDir::separator()) ? path_ : path_ + QDir::separator()) + it->text();
}

bool FolderList::setPath(const QString& folder, QString* error)
{
    const QString clean = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    FolderContents read;
    if (fileFilter_) {
        const std::string folderUtf8 = clean.toStdString();
        read = readFolder(clean, [&](std::string_view name) { return fileFilter_(folderUtf8, name); });
    } else if (filePattern_.isEmpty()) {
        FolderListing listing = listFolder(clean, FolderListing::Folders);
        read.folders = std::move(listing.names);
        read.error = std::move(listing.error);
    } else {
        read = readFolder(clean, filePattern_);
    }
    if (!read.error.isEmpty()) {
        if (error)
            *error = read.error;
        return false;
    }

    setUpdatesEnabled(false);
    clear();
    const bool changed = clean != path_;
    path_ = clean;
    ancestry_ = ancestry(clean);
    QStringList rows;
    rows.reserve(ancestry_.size() + read.folders.size());
    for (const QString& p : std::as_const(ancestry_))
        rows.append(lastName(p));
    rows.append(read.folders);
    files_ = std::move(read.files);
    addItems(rows);
    setCurrentRow(static_cast<int>(ancestry_.size()) - 1);
    setUpdatesEnabled(true);

    if (changed)
        emit pathChanged(path_);
    return true;
}
