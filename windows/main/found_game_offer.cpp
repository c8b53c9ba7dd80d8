/*
 * Asks which found game folder to use and passes the answer to a callback. The number of folders
 * decides the form: none asks nothing, one gives a yes/no box, more give a list dialog. Either is
 * opened without waiting, so the caller's vector may be gone by the time the user answers; the
 * handlers therefore hold copies. The dialogs delete themselves when closed.
 */
#include "windows/main/found_game_offer.h"

#include "core/utf8.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune::windows {

using kestrune::NativePath;

namespace {

using Chosen = std::function<void(const FoundGame&)>;

// The folder as the offer names it: with the port that will start it when
// it holds only the data.
QString shown(const FoundGame& game)
{
    const QString folder = QString::fromStdString(game.folder.shown());
    if (game.port.empty())
        return folder;
    // All three values go in one arg call, which substitutes in a single pass: a folder name that
    // happens to contain %2 stays as it is.
    return QStringLiteral("%1 (with %2, %3)")
        .arg(folder, QLatin1String(kestrune::portName(game.port.port)),
             QString::fromStdString(kestrune::showableUtf8(kestrune::shownProgram(game.port))));
}

QDialog* askAboutOne(QWidget* parent, const FoundGame& game, Chosen chosen)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kestrune"),
                                QStringLiteral("Shadow Warrior was found in %1. Use it?").arg(shown(game)),
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QStringLiteral("foundGame"));
    box->setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as No, so chosen does not run.
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, game, chosen = std::move(chosen)] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            chosen(game);
    });
    box->open();
    return box;
}

QDialog* askAboutSeveral(QWidget* parent, const std::vector<FoundGame>& found, Chosen chosen)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("foundGames"));
    dialog->setWindowTitle(QStringLiteral("Kestrune"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto* text = new QLabel(QStringLiteral("Shadow Warrior was found in these folders. Use the one selected?"), dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("foundGameList"));
    const std::vector<FoundGame> folders = found;
    // Rows are added in the order of folders and not sorted, so a row number is also the index of
    // its folder.
    for (const FoundGame& game : found)
        list->addItem(shown(game));
    list->setCurrentRow(0);
    text->setBuddy(list);
    list->setAccessibleName(text->text());
    // A short list: as many rows as there are folders, up to six, as wide as the longest.
    const int rows = std::min<int>(static_cast<int>(folders.size()), 6);
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
    // Capped at 640 pixels: with a frame of 1, a 700 pixel row asks for 700 + 2 + 24 = 726 and
    // gets 640.
    list->setMinimumWidth(std::min(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24, 640));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
    buttons->button(QDialogButtonBox::Yes)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Return in the list reaches the default button; a double-click chooses too.
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::accepted, dialog, [list, folders, chosen = std::move(chosen)] {
        const int row = list->currentRow();
        // currentRow is -1 when nothing is current; testing that before the cast keeps it from
        // turning into a huge index.
        if (row >= 0 && static_cast<std::size_t>(row) < folders.size())
            chosen(folders[static_cast<std::size_t>(row)]);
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

// The returned pointer is valid only until the dialog closes; null means there was nothing to ask.
QDialog* offerFoundGames(QWidget* parent, const std::vector<FoundGame>& found, Chosen chosen)
{
    if (found.empty())
        return nullptr;
    if (found.size() == 1)
        return askAboutOne(parent, found.front(), std::move(chosen));
    return askAboutSeveral(parent, found, std::move(chosen));
}

} // namespace kestrune::windows
