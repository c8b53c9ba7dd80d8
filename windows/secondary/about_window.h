#pragma once
// The about window: the title, the picture and the credit.

#include "windows/secondary/secondary_window.h"

class QLabel;
class QPushButton;

namespace kestrune::windows {

class FormLabel;

class Form3 : public SecondaryWindow {
    Q_OBJECT
public:
    // The size, frame and colours the window is made with.
    static Style frameStyle();

    Form3();

    // Label2's caption, with its LF CR line breaks.
    static QString credit();

    FormLabel* label1() const { return label1_; }
    FormLabel* label2() const { return label2_; }
    QLabel* picture1() const { return picture1_; }
    QPushButton* command1() const { return command1_; }

protected:
    void paintDecoration(QPainter& painter) override;

private:

    FormLabel* label1_ = nullptr;
    FormLabel* label2_ = nullptr;
    QLabel* picture1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QWidget* picture2_ = nullptr;
};

} // namespace kestrune::windows
