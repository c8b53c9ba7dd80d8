#pragma once
// The splash window: draws the program's name out of red line segments, one
// letter per tick, then the version and the tag line, then offers "Ok".

#include "windows/secondary/secondary_window.h"

#include <QList>
#include <QPushButton>

class QLineEdit;
class QTimer;

namespace kestrune::windows {

class FormLabel;

class Form5 : public SecondaryWindow {
    Q_OBJECT
public:
    // The size, frame and colours the window is made with.
    static Style frameStyle();

    Form5();

    // Timer1's tick: one step of the drawing, numbered by Text1's text.
    void timer1Tick();

    // Text1, the step counter, and Picture1, the tile holder, lie below the
    // visible area. Their text box and picture need the font database and the
    // picture reader, which would hold up the first paint; so they are made
    // right after that paint, or when first asked for, whichever comes first.
    // The client with the figures and controls (none of them shows before the
    // first tick) is shown then too, and the captions of "Ok" and the two
    // labels are given then: the first caption given or child shown wakes up
    // the accessibility bridge, which waits for a connection to the session bus.
    QLineEdit* text1();
    QWidget* picture1();
    QPushButton* command1();
    QTimer* timer1() const { return timer1_; }
    // The eight letters' figures, in reading order, and the version's.
    const QList<QWidget*>& letters() const { return letters_; }
    QWidget* version() const { return version_; }

protected:
    bool closeCountsAsOk() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadBelowTheVisibleArea();

    QWidget* picture1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QTimer* timer1_ = nullptr;
    FormLabel* label1_ = nullptr;
    FormLabel* label2_ = nullptr;
    QWidget* shape1_ = nullptr;
    QWidget* shape2_ = nullptr;
    QList<QWidget*> letters_;
    QWidget* version_ = nullptr;
};

} // namespace kestrune::windows
