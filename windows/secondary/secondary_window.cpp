#include "windows/secondary/secondary_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace kestrune::windows {

SecondaryWindow::SecondaryWindow(const Style& style) : FramedWindow(style) { }

void SecondaryWindow::setOkButton(QPushButton* button)
{
    setEscapeButton(button); // Escape is "Ok"
    connect(button, &QPushButton::clicked, this, &SecondaryWindow::okClick);
}

void SecondaryWindow::okClick()
{
    hide();
    emit okClicked();
}

void SecondaryWindow::keyPressEvent(QKeyEvent* event)
{
    // A key held down repeats to whichever window has the focus: an Escape
    // held, or one whose release the X server never got (pressed through
    // XTest while this window had the focus, released as a synthetic event
    // once it had gone, as xdotool's --window does), goes on repeating and
    // would press "Ok" on every window shown after this one the moment it
    // takes the focus; Return on a button likewise. Only a fresh press counts.
    const bool pressesOk
        = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (pressesOk && event->isAutoRepeat()) {
        event->accept();
        return;
    }
    FramedWindow::keyPressEvent(event);
}

void SecondaryWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (closeCountsAsOk())
        okClick();
}

} // namespace kestrune::windows
