#include "windows/main/setup_page.h"

#include "core/game_folder_store.h"
#include "core/game_programs.h"
#include "core/utf8.h"
#include "decor/decor.h"
#include "windows/main/folder_list.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {


bool isPseudoFileSystem(const QStorageInfo& volume)
{
    static const QSet<QByteArray> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "autofs", "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "squashfs",
    };
    const QString root = volume.rootPath();
    for (const char* hidden : {"/proc", "/sys", "/dev", "/run", "/snap"})
        if (root == QLatin1String(hidden) || root.startsWith(QLatin1String(hidden) + QLatin1Char('/')))
            return true;
    return pseudo.contains(volume.fileSystemType());
}

QString withSeparator(const QString& path)
{
    return path.endsWith(QDir::separator()) ? path : path + QDir::separator();
}

} // namespace

SetupPage::SetupPage(QWidget* parent)
    : QWidget(parent)
    , label6_(Decor::named(new QLabel(QStringLiteral("Were is Sw.exe?"), this), "Label6"))
    , drive1_(Decor::named(new QComboBox(this), "Drive1"))
    , command5_(Decor::named(new QPushButton(QStringLiteral("Save changes"), this), "Command5"))
    , command8_(Decor::named(new QPushButton(QStringLiteral("Make changes"), this), "Command8"))
    , dir1_(Decor::named(new FolderList(this), "Dir1"))
    , file1_(Decor::named(new QListWidget(this), "File1"))
    , label5_(Decor::named(new QLabel(QStringLiteral("Current path is:"), this), "Label5"))
    , testPath_(Decor::named(new QLabel(this), "TestPath"))
{
    Decor::placeAt(label6_, 120, 750);
    label6_->adjustSize();
    Decor::place(drive1_, 120, 1110, 1335, 315);
    Decor::place(command5_, 120, 1830, 1335, 375);
    Decor::place(command8_, 120, 2190, 1335, 375);
    Decor::place(dir1_, 1560, 630, 2295, 1380);
    Decor::place(file1_, 3960, 630, 1815, 1425);
    Decor::placeAt(label5_, 1560, 2070);
    label5_->adjustSize();
    Decor::placeAt(testPath_, 2640, 2070);

    drive1_->addItems(drives());
    drive1_->hide();
    dir1_->hide();
    file1_->hide();
    command5_->setEnabled(false);
    file1_->setUniformItemSizes(true);
    // File1 shows the game programs of the folder Dir1 opens, read in the same pass.
    dir1_->setFileFilter(&kestrune::isGameProgramFile);

    connect(command8_, &QPushButton::clicked, this, &SetupPage::makeChanges);
    connect(drive1_, &QComboBox::currentIndexChanged, this, &SetupPage::driveChosen);
    connect(dir1_, &FolderList::pathChanged, this, &SetupPage::folderChanged);
    connect(file1_, &QListWidget::itemActivated, this, &SetupPage::programChosen);
    connect(file1_, &QListWidget::itemDoubleClicked, this, &SetupPage::programChosen);
    connect(command5_, &QPushButton::clicked, this, &SetupPage::saveChanges);

    setTabOrder(command8_, drive1_);
    setTabOrder(drive1_, file1_);
    setTabOrder(file1_, dir1_);
    setTabOrder(dir1_, command5_);
}

QWidget* SetupPage::firstInFocusOrder() const { return command8_; }
QWidget* SetupPage::lastInFocusOrder() const { return command5_; }

QStringList SetupPage::drives()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !isPseudoFileSystem(volume))
            roots << QDir::toNativeSeparators(volume.rootPath());
    const QString first = QDir::toNativeSeparators(QDir::rootPath());
    roots.removeAll(first);
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    roots.prepend(first);
    return roots;
}

void SetupPage::initialise(const QString& gamePath)
{
    drive1_->setCurrentIndex(0);
    drive1_->setEnabled(false);
    QString error;
    if (!dir1_->setPath(drive1_->currentText(), &error))
        Decor::showProblem(window(), error);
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
}

void SetupPage::driveChosen(int index)
{
    if (index < 0)
        return;
    QString error;
    if (!dir1_->setPath(drive1_->itemText(index), &error)) {
        Decor::showProblem(window(), error);
        return;
    }
    // Exactly one trailing separator, as after choosing a folder.
    setTestPath(withSeparator(dir1_->path()));
}

void SetupPage::folderChanged(const QString& path)
{
    file1_->clear();
    file1_->addItems(dir1_->files());
    setTestPath(withSeparator(path));
}

void SetupPage::programChosen(QListWidgetItem* item)
{
    if (!item)
        return;
    chosen_ = item->text();
    command5_->setEnabled(true);
}

void SetupPage::saveChanges()
{
    storeFolder(testPath_->text());
}

bool SetupPage::storeFolder(const QString& folder)
{
    const std::string program = kestrune::programToStore(folder.toStdString(), chosen_.toStdString());
    const std::string problem = kestrune::storeGameFolder(kestrune::kConfigFileName, folder.toStdString(), program);
    if (!problem.empty()) {
        // Nothing changes: the user can try again or choose another folder.
        Decor::showProblem(window(), QString::fromStdString(problem));
        return false;
    }
    setTestPath(folder);
    command5_->setEnabled(false);
    drive1_->hide();
    dir1_->hide();
    file1_->hide();
    command8_->setEnabled(true);
    emit folderStored();
    return true;
}

void SetupPage::setTestPath(const QString& text)
{
    testPath_->setText(text);
    testPath_->adjustSize();
}
