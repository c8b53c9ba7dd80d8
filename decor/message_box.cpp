#include "decor/message_box.h"

#include <QEvent>
#include <QMessageBox>
#include <QTimer>

namespace kestrune::decor {

namespace {

void present(QMessageBox* box)
{
    box->open();
    box->raise();
    box->activateWindow();
}

// Keeps a message in front of the window it belongs to: held back until that
// window is shown (then opened once the window's own showing, and its raising
// by whoever showed it, is done), and brought back to the front with the
// focus whenever the window is activated, by a click on it for example; a
// window manager may give the focus to the window the message blocks.
class KeepInFront : public QObject {
public:
    KeepInFront(QWidget* window, QMessageBox* box) : QObject(box), box_(box) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !box_->isVisible())
            QTimer::singleShot(0, box_, [box = box_] { present(box); });
        else if (event->type() == QEvent::WindowActivate && box_->isVisible())
            QTimer::singleShot(0, box_, [box = box_] {
                box->raise();
                box->activateWindow();
            });
        return false;
    }

private:
    QMessageBox* box_;
};

} // namespace

void showProblem(QWidget* parent, const QString& text)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("problem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (window)
        new KeepInFront(window, box);
    if (!window || window->isVisible())
        present(box);
}

void askYesNo(QWidget* parent, const QString& text, std::function<void(bool yes)> answered)
{
    QWidget* window = parent ? parent->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kestrune"), text,
                                QMessageBox::Yes | QMessageBox::No, window);
    box->setObjectName(QStringLiteral("question"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)] {
        answered(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    if (window)
        new KeepInFront(window, box);
    if (!window || window->isVisible())
        present(box);
}

} // namespace kestrune::decor
