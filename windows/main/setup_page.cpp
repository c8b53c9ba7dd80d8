#include "windows/main/setup_page.h"

#include "core/game_folder_store.h"
#include "core/game_programs.h"
#include "core/utf8.h"
#include "decor/geometry.h"
#include "decor/message_box.h"
#include "platform/drives.h"
#include "platform/installed_ports.h"
#include "platform/off_thread.h"
#include "platform/toolkit.h"
#include "windows/main/folder_label.h"
#include "windows/main/folder_list.h"
#include "windows/main/name_list_model.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrune::windows {

using kestrune::platform::Names;
using kestrune::platform::isMapName;

namespace {

// The file list's filter, and the maps the folder list reads with it so that
// storing a folder need not read it again.
enum Filter : std::size_t { Programs = 0, Maps = 1, Grps = 2 };

// Where the folder shown ends, in twips: inside the page's frame (the tab
// control's width, 6015, less its two pixels), a pixel clear of it.
constexpr int kTestPathRight = 6015 - 45;

QByteArray withSeparator(const QByteArray& path)
{
    const char separator = QDir::separator().toLatin1();
    return path.endsWith(separator) ? path : path + separator;
}

} // namespace

SetupPage::SetupPage(QWidget* parent)
    : QWidget(parent)
    , label6_(decor::named(new QLabel(QStringLiteral("Were is Sw.exe?"), this), "Label6"))
    , drive1_(decor::named(new QComboBox(this), "Drive1"))
    , command5_(decor::named(new QPushButton(QStringLiteral("Save changes"), this), "Command5"))
    , command8_(decor::named(new QPushButton(QStringLiteral("Make changes"), this), "Command8"))
    , dir1_(decor::named(new FolderList(this), "Dir1"))
    , file1_(decor::named(new NameListView(this), "File1"))
    , label5_(decor::named(new QLabel(QStringLiteral("Current path is:"), this), "Label5"))
    , testPath_(decor::named(new FolderLabel(this), "TestPath"))
{
    decor::placeAt(label6_, 120, 750);
    label6_->adjustSize();
    decor::place(drive1_, 120, 1110, 1335, 315);
    decor::place(command5_, 120, 1830, 1335, 375);
    decor::place(command8_, 120, 2190, 1335, 375);
    decor::place(dir1_, 1560, 630, 2295, 1380);
    decor::place(file1_, 3960, 630, 1815, 1425);
    decor::placeAt(label5_, 1560, 2070);
    label5_->adjustSize();
    // The folder shown keeps its place on the page: a long one is shortened.
    decor::place(testPath_, 2640, 2070, kTestPathRight - 2640, 195);

    // The drives come from the mount table, which asks no file system: a
    // stuck mount is offered too, and only the folder list's read of it,
    // apart from the program, ever waits for it.
    drive1_->addItem(QDir::toNativeSeparators(QDir::rootPath()));
    for (const std::string& root : kestrune::platform::mountedDrives()) {
        const QString shown = QDir::toNativeSeparators(QString::fromStdString(root));
        if (drive1_->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            drive1_->addItem(shown);
    }
    drive1_->setAccessibleName(QStringLiteral("Drive"));
    // On Linux a drop-down list is named by its value, the drive, and labelled
    // by its label: one that is never shown.
    auto* driveLabel = new QLabel(QStringLiteral("Drive"), this);
    driveLabel->setObjectName(QStringLiteral("Drive1Label"));
    driveLabel->setBuddy(drive1_);
    driveLabel->hide();
    dir1_->setAccessibleName(QStringLiteral("Folders"));
    file1_->setAccessibleName(QStringLiteral("Files"));
    drive1_->hide();
    dir1_->hide();
    file1_->hide();
    command5_->setEnabled(false);
    // File1 shows the game programs of the folder Dir1 opens, read in the same
    // pass as its maps (for "Save changes") and its sub-folders.
    dir1_->setFileFilters({&kestrune::isGameProgramFile,
                           [](std::string_view, std::string_view name) { return isMapName(name); },
                           [](std::string_view, std::string_view name) { return kestrune::platform::isGrpName(name); }});

    connect(&portSearch_, &QFutureWatcherBase::finished, this, &SetupPage::portsAnswered);
    lookUpPorts();

    connect(command8_, &QPushButton::clicked, this, &SetupPage::makeChanges);
    connect(drive1_, &QComboBox::currentIndexChanged, this, &SetupPage::driveChosen);
    connect(dir1_, &FolderList::opened, this, &SetupPage::folderOpened);
    connect(dir1_, &FolderList::failed, this, [this](const QString& error) { decor::showProblem(window(), error); });
    connect(file1_, &QListView::activated, this, &SetupPage::programChosen);
    connect(file1_, &QListView::doubleClicked, this, &SetupPage::programChosen);
    connect(command5_, &QPushButton::clicked, this, &SetupPage::saveChanges);

    setTabOrder(command8_, drive1_);
    setTabOrder(drive1_, file1_);
    setTabOrder(file1_, dir1_);
    setTabOrder(dir1_, command5_);
}

QWidget* SetupPage::firstInFocusOrder() const { return command8_; }
QWidget* SetupPage::lastInFocusOrder() const { return command5_; }

void SetupPage::lookUpPorts()
{
    if (portsPending_)
        return;
    portsPending_ = true;
    portSearch_.setFuture(QtConcurrent::run(kestrune::platform::fileSystemPool(),
                                            [] { return kestrune::platform::installedPortsApart(); }));
}

void SetupPage::portsAnswered()
{
    portsPending_ = false;
    ports_ = portSearch_.result();
    QStringList shown;
    for (const kestrune::FoundProgram& port : ports_)
        shown << QDir::toNativeSeparators(QString::fromStdString(kestrune::showableUtf8(kestrune::shownProgram(port))));
    file1_->setTrailing(shown);
}

void SetupPage::initialise(const kestrune::NativePath& gamePath)
{
    drive1_->setCurrentIndex(0);
    drive1_->setEnabled(false);
    dir1_->setPath(drive1_->currentText());
    dir1_->setEnabled(false);
    setTestPath(gamePath);
}

void SetupPage::makeChanges()
{
    drive1_->setEnabled(true);
    drive1_->show();
    dir1_->setEnabled(true);
    dir1_->show();
    file1_->show();
    command8_->setEnabled(false);
    lookUpPorts(); // a port installed since is listed too
}

void SetupPage::driveChosen(int index)
{
    if (index >= 0)
        dir1_->setPath(drive1_->itemText(index));
}

void SetupPage::folderOpened(const QString& path)
{
    Q_UNUSED(path);
    file1_->setNames(dir1_->files(Programs));
    // While the page only shows the stored folder, TestPath keeps showing it.
    if (!command8_->isEnabled()) {
        // Exactly one trailing separator, whether a folder or a drive was chosen.
        const QByteArray native = withSeparator(dir1_->nativePath());
        setTestPath(kestrune::NativePath(native.toStdString()));
    }
}

void SetupPage::programChosen(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const qsizetype port = index.row() - file1_->nameCount();
    if (port >= 0 && static_cast<std::size_t>(port) < ports_.size())
        chosen_ = kestrune::storedName(ports_[static_cast<std::size_t>(port)]);
    else if (const kestrune::platform::Names& names = file1_->names(); names && index.row() < names->size())
        chosen_ = std::string(names->bytesAt(index.row()));
    else
        return;
    command5_->setEnabled(true);
}

void SetupPage::saveChanges() { storeFolder(testPathNative_); }

void SetupPage::storeFolder(const kestrune::NativePath& folder, std::optional<std::string> program)
{
    if (saving_)
        return;
    // Written and flushed to disk in a helper: the page shows it is busy meanwhile.
    saving_ = true;
    command5_->setEnabled(false);
    setCursor(Qt::BusyCursor);
    const std::string chosen = chosen_;
    kestrune::platform::whenReady(this, kestrune::platform::offThread<kestrune::platform::FolderStored>([folder, program, chosen] {
                  return kestrune::platform::storeGameFolderApart(kestrune::kConfigFileName, folder, program, chosen);
              }),
              [this, folder](const kestrune::platform::FolderStored& stored) { saved(folder, stored); });
}

void SetupPage::saved(const kestrune::NativePath& folder, const kestrune::platform::FolderStored& stored)
{
    saving_ = false;
    unsetCursor();
    if (!stored.problem.empty()) {
        // Nothing changes: the user can try again or choose another folder.
        command5_->setEnabled(true);
        decor::showProblem(window(), QString::fromStdString(stored.problem));
        emit saveFinished(false);
        return;
    }
    setTestPath(folder);
    command5_->setEnabled(false);
    drive1_->hide();
    dir1_->hide();
    file1_->hide();
    command8_->setEnabled(true);
    // The folder list read the stored folder's maps with it, unless the folder
    // stored is not the one the list stands on.
    const bool read = folder.bytes() == withSeparator(dir1_->nativePath()).toStdString();
    emit folderStored(folder, kestrune::NativePath(stored.program), read ? dir1_->files(Maps) : Names(),
                      read ? dir1_->files(Grps) : Names());
    emit saveFinished(true);
}

void SetupPage::setTestPath(const kestrune::NativePath& folder)
{
    testPath_->setFolder(QString::fromStdString(folder.shown()));
    testPath_->resize(testPath_->width(), testPath_->sizeHint().height());
    testPathNative_ = folder;
}

} // namespace kestrune::windows
