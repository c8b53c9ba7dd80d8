/*
 * Leads the "Ok" button, Escape and close requests to okClick, which hides the window before it
 * reports.
 */
#include "windows/secondary/secondary_window.h"

#include <QCloseEvent>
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

void SecondaryWindow::closeEvent(QCloseEvent* event)
{
    // Ignored in every case: a close request can hide the window but not close it.
    event->ignore();
    if (closeCountsAsOk())
        okClick();
}

} // namespace kestrune::windows
