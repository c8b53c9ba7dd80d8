#pragma once
// What the four secondary windows (splash, viewer, help, about) share: an "Ok"
// button that Escape presses too; "Ok" and a close request from the window
// manager hide the window and report it, so the program shows the main window.

#include "decor/framed_window.h"

class QPushButton;

namespace kestrune::windows {

class SecondaryWindow : public decor::FramedWindow {
    Q_OBJECT
public:
    explicit SecondaryWindow(const Style& style);

signals:
    void okClicked(); // after the window has hidden itself

protected:
    // Makes button the window's "Ok" (Escape presses it).
    void setOkButton(QPushButton* button);
    // Whether a close request counts as "Ok" now; always, unless a window says otherwise.
    virtual bool closeCountsAsOk() const { return true; }
    void closeEvent(QCloseEvent* event) override;
    // Escape and Return count when pressed, not when repeated.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void okClick();

    // The last release of Escape or Return that came here: the key and its time.
    int releasedKey_ = 0;
    quint64 releasedAt_ = 0;
};

} // namespace kestrune::windows
