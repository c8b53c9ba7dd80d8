#include "windows/main/folder_list.h"

#include "decor/decor.h"
#include "windows/main/folder_listing.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndent = 8;

class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(index.data(kLevelRole).toInt() * kIndent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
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
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(13, 13));
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        QString error;
        if (!setPath(item->data(kPathRole).toString(), &error))
            Decor::showProblem(window(), error);
    });
}

bool FolderList::setPath(const QString& folder, QString* error)
{
    const QString clean = QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    const FolderListing listing = listFolder(clean, FolderListing::Folders);
    if (!listing.error.isEmpty()) {
        if (error)
            *error = listing.error;
        return false;
    }

    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    setUpdatesEnabled(false);
    clear();
    const QStringList chain = ancestry(clean);
    int level = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& p : chain) {
        auto* item = new QListWidgetItem(open, lastName(p), this);
        item->setData(kPathRole, p);
        item->setData(kLevelRole, level++);
        current = item;
    }
    const QString base = clean.endsWith(QDir::separator()) ? clean : clean + QDir::separator();
    for (const QString& name : listing.names) {
        auto* item = new QListWidgetItem(closed, name, this);
        item->setData(kPathRole, base + name);
        item->setData(kLevelRole, level);
    }
    setCurrentItem(current);
    setUpdatesEnabled(true);

    const bool changed = clean != path_;
    path_ = clean;
    if (changed)
        emit pathChanged(path_);
    return true;
}
