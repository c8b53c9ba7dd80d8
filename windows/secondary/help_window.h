#pragma once
// The help window: four questions; a click on one shows its answer.

#include "windows/secondary/secondary_window.h"

#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace kestrune::windows {

class FormLabel;

class Form4 : public SecondaryWindow {
    Q_OBJECT
public:
    // The size, frame and colours the window is made with.
    static Style frameStyle();

    Form4();
    // Appends MessageStuff and CR LF to HelpText.
    void b(const QString& MessageStuff);

    // The answers' lines, question 1 to 4.
    static QStringList answer(int question);

    const QString& helpText() const { return HelpText; }
    QPlainTextEdit* text1() const { return text1_; }
    QPushButton* command1() const { return command1_; }
    FormLabel* label1() const { return label1_; }
    // The question labels Label2 to Label5.
    FormLabel* question(int number) const { return questions_[number - 1]; }

protected:
    void paintDecoration(QPainter& painter) override;

private:
    void questionClick(int question);

    QString HelpText;
    FormLabel* label1_ = nullptr;
    FormLabel* questions_[4] = {};
    QPlainTextEdit* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QWidget* picture1_ = nullptr;
};

} // namespace kestrune::windows
