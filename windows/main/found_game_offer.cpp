#include "windows/main/found_game_offer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDialog* askAboutOne(QWidget* parent, const QString& folder, std::function<void(const QString&)> chosen)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kestrune"),
                                QStringLiteral("Shadow Warrior was found in %1. Use it?").arg(folder),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("foundGame"));
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, folder, chosen = std::move(chosen)] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            chosen(folder);
    });
    box->open();
    return box;
}

QDialog* askAboutSeveral(QWidget* parent, const QStringList& folders, std::function<void(const QString&)> chosen)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("foundGames"));
    dialog->setWindowTitle(QStringLiteral("Kestrune"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto* text = new QLabel(QStringLiteral("Shadow Warrior was found in these folders. Use the one selected?"), dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("foundGameList"));
    list->addItems(folders);
    list->setCurrentRow(0);
    text->setBuddy(list);
    list->setAccessibleName(text->text());
    // A short list: as many rows as there are folders, up to six, as wide as the longest.
    const int rows = std::min<int>(static_cast<int>(folders.size()), 6);
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
    list->setMinimumWidth(std::min(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24, 640));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
    buttons->button(QDialogButtonBox::Yes)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Return in the list reaches the default button; a double-click chooses too.
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::accepted, dialog, [list, chosen = std::move(chosen)] {
        if (const QListWidgetItem* item = list->currentItem())
            chosen(item->text());
    });

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog->open();
    list->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace

QDialog* offerFoundGames(QWidget* parent, const QStringList& folders, std::function<void(const QString&)> chosen)
{
    if (folders.isEmpty())
        return nullptr;
    if (folders.size() == 1)
        return askAboutOne(parent, folders.first(), std::move(chosen));
    return askAboutSeveral(parent, folders, std::move(chosen));
}
