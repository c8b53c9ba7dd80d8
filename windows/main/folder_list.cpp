/*
 * Shows one folder at a time as a list: its ancestors down to itself, then its sub-folders. A
 * request, whether from setPath or from activating a row, is cleaned to an absolute native path
 * and handed to the reader with the file filters; showFolder runs when the reader reports done. It
 * replaces path_, ancestry_, files_ and the model's rows together, and the row methods rely on
 * these agreeing: rows below ancestry_.size() are ancestors, the rest index the model's names.
 * Paths stay bytes throughout and become QString only for display.
 */
#include "windows/main/folder_list.h"

#include "windows/main/name_list_model.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace kestrune::windows {

using kestrune::platform::FolderNames;
using kestrune::platform::NameFilter;
using kestrune::platform::NameList;
using kestrune::platform::Names;

namespace {

constexpr int kIndent = 8;

#ifdef Q_OS_WIN
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Indents each row by its depth and gives it its folder picture: open on the
// way down to the current folder, closed for the sub-folders. Both follow from
// the row, so the model holds nothing but the names.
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
        // For "/home/me" the rows "/", "home" and "me" shift by 0, 8 and 16 pixels, and every
        // sub-folder by 24.
        shifted.rect.adjust(list_->levelAt(index.row()) * kIndent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base class has filled the option from the model; without HasDecoration the
        // style would leave the icon out.
        option->icon = list_->isOnTheWay(index.row()) ? open_ : closed_;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = list_->iconSize();
    }

private:
    FolderList* list_;
    QIcon open_;
    QIcon closed_;
};

#ifdef Q_OS_WIN
QByteArray cleanNative(const QByteArray& folder)
{
    // QDir works with '/', so native separators are put back last: lastName and nativePathAt look
    // for kSeparator.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(QString::fromUtf8(folder)).absolutePath())).toUtf8();
}

// "C:\Games\SW" -> "C:\", "C:\Games", "C:\Games\SW".
std::vector<QByteArray> ancestry(const QByteArray& path)
{
    std::vector<QByteArray> chain;
    QDir dir(QString::fromUtf8(path));
    for (;;) {
        // The walk goes upwards, so each parent is put in front to end with the root first.
        chain.insert(chain.begin(), QDir::toNativeSeparators(dir.absolutePath()).toUtf8());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return chain;
}
#else
// An absolute path without ".", ".." and doubled or trailing separators, done
// on the bytes so that names that are not UTF-8 stay as they are.
QByteArray cleanNative(const QByteArray& folder)
{
    QByteArray absolute = folder;
    // A relative folder is taken from the current directory; an empty one becomes that directory
    // itself.
    if (!absolute.startsWith('/'))
        absolute = QFile::encodeName(QDir::currentPath()) + '/' + folder;
    QList<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Resolved on the text alone, without following symbolic links: "/a/link/../b" becomes
        // "/a/b". At the root ".." has no effect.
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

// "/home/me/sw" -> "/", "/home", "/home/me", "/home/me/sw".
std::vector<QByteArray> ancestry(const QByteArray& path)
{
    std::vector<QByteArray> chain{QByteArray("/")};
    // For "/home/me" the first separator found is at 5, giving "/home"; the next search gives -1,
    // so the whole path is added and the loop ends. "/" skips the loop, as the chain already holds
    // it.
    for (qsizetype at = path.indexOf('/', 1); path.size() > 1; at = path.indexOf('/', at + 1)) {
        chain.push_back(at < 0 ? path : path.left(at));
        if (at < 0)
            break;
    }
    return chain;
}
#endif

QString lastName(const QByteArray& path)
{
    const qsizetype cut = path.lastIndexOf(kSeparator);
    if (cut < 0 || cut == path.size() - 1)
        return shownPath(path); // a root
    return shownPath(path.mid(cut + 1));
}

} // namespace

// Bytes that are not valid UTF-8 turn into replacement characters, so the result is for display
// and cannot be relied on to open the folder.
QString shownPath(const QByteArray& native) { return QString::fromUtf8(native); }

FolderList::FolderList(QWidget* parent)
    : QListView(parent)
    , model_(new NameListModel(this))
    , reader_(new FolderReader(this))
{
    setModel(model_);
    layOutInBatches(this);
    setItemDelegate(new FolderDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(13, 13));
    setEditTriggers(NoEditTriggers);
    // Opens by the row's bytes rather than its text, so a name that is not UTF-8 still leads to
    // its folder.
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        setNativePath(nativePathAt(index.row()));
    });
    connect(reader_, &FolderReader::done, this, &FolderList::showFolder);
}

QString FolderList::path() const { return shownPath(path_); }

bool FolderList::isReading() const { return reader_->isReading(); }

bool FolderList::isOnTheWay(int row) const { return row >= 0 && static_cast<std::size_t>(row) < ancestry_.size(); }

int FolderList::levelAt(int row) const { return isOnTheWay(row) ? row : static_cast<int>(ancestry_.size()); }

int FolderList::count() const { return model_->rowCount(); }

QString FolderList::textAt(int row) const { return model_->data(model_->index(row)).toString(); }

QByteArray FolderList::nativePathAt(int row) const
{
    if (isOnTheWay(row))
        return ancestry_[static_cast<std::size_t>(row)];
    const Names& names = model_->names();
    // With three ancestors, row 4 is name 1. A row outside the list gives an empty path.
    const qsizetype at = row - static_cast<qsizetype>(ancestry_.size());
    if (row < 0 || !names || at >= names->size())
        return {};
    const std::string_view name = names->bytesAt(at);
    // A root already ends with the separator; adding another would give "//home".
    return (path_.endsWith(kSeparator) ? path_ : path_ + kSeparator)
        + QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

QString FolderList::pathAt(int row) const { return shownPath(nativePathAt(row)); }

Names FolderList::files(std::size_t filter) const
{
    // An index past the end, as any is before the first folder has been shown, gives an empty list
    // instead of a null pointer.
    return filter < files_.size() ? files_[filter] : std::make_shared<const NameList>();
}

void FolderList::setPath(const QString& folder)
{
#ifdef Q_OS_WIN
    setNativePath(folder.toUtf8());
#else
    setNativePath(QFile::encodeName(folder));
#endif
}

void FolderList::setNativePath(const QByteArray& folder)
{
    const QByteArray clean = cleanNative(folder);
    std::vector<NameFilter> filters;
    // Each filter is copied along with the folder's bytes, so a later setFileFilters affects only
    // folders requested after it.
    for (const FolderFileFilter& filter : filters_)
        filters.push_back([filter, utf8 = clean.toStdString()](std::string_view name) { return filter(utf8, name); });
    reader_->read(clean, true, std::move(filters));
}

void FolderList::showFolder(const QByteArray& folder, const FolderNames& names)
{
    // Leaves before any member changes, so path, rows and files still describe the previous
    // folder.
    if (!names.error.isEmpty()) {
        emit failed(names.error);
        return;
    }
    // Compared before path_ is overwritten; reading the same folder again emits only opened.
    const bool changed = folder != path_;
    path_ = folder;
    ancestry_ = ancestry(folder);
    files_ = names.files;
    QStringList leading;
    leading.reserve(static_cast<qsizetype>(ancestry_.size()));
    for (const QByteArray& p : ancestry_)
        leading.append(lastName(p));
    // Taken now because setRows replaces the previous folder's rows.
    const int before = model_->rowCount();
    model_->setRows(std::move(leading), names.folders);
    letGoOfLargeLayout(this, before);
    // Selects the current folder itself, the last ancestor: row 2 for "/home/me". Both forms of
    // ancestry give at least one entry, so the row is not negative.
    setCurrentIndex(model_->index(static_cast<int>(ancestry_.size()) - 1));
    if (changed)
        emit pathChanged(path());
    emit opened(path());
}

} // namespace kestrune::windows
