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

namespace {

bool pressesOk(int key) { return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

void SecondaryWindow::keyPressEvent(QKeyEvent* event)
{
    // A key held down repeats to whichever window has the focus: an Escape
    // held, or one whose release the X server never got (pressed through
    // XTest while this window had the focus, released as a synthetic event
    // once it had gone, as xdotool's --window does), goes on repeating and
    // would press "Ok" on every window shown after this one the moment it
    // takes the focus; Return on a button likewise. Only a fresh press counts.
    // The X server sends each repeat as a release and a press of the same
    // time; Qt tells it a repeat when both have come in together, and the
    // time tells it when the press came in after the release had been handled.
    const bool repeated = event->isAutoRepeat()
        || (event->key() == releasedKey_ && event->timestamp() == releasedAt_ && releasedAt_ != 0);
    if (pressesOk(event->key()) && repeated) {
        event->accept();
        return;
    }
    FramedWindow::keyPressEvent(event);
}

void SecondaryWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (pressesOk(event->key()) && !event->isAutoRepeat()) {
        releasedKey_ = event->key();
        releasedAt_ = event->timestamp();
    }
    FramedWindow::keyReleaseEvent(event);
}

void SecondaryWindow::closeEvent(QCloseEvent* event)
{
    // Ignored in every case: a close request can hide the window but not close it.
    event->ignore();
    if (closeCountsAsOk())
        okClick();
}

} // namespace kestrune::windows
