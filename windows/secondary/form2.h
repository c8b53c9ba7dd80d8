#pragma once
// The viewer of the game's own configuration file sw.cfg: shown as it stands
// on disk, typing is possible but nothing is ever written back.

#include "decor/framed_window.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class Form2 : public Decor::FramedWindow {
    Q_OBJECT
public:
    Form2();
    // Reads the game's settings file (GamePath + sw.cfg, else the port's own,
    // see gameConfigFiles) the first time and after that file changed.
    // Returns an empty text when the window can be shown, otherwise the problem.
    QString prepare();

    QPlainTextEdit* text1() const { return text1_; }
    QPushButton* command1() const { return command1_; }
    QPushButton* command2() const { return command2_; }
    QLabel* label1() const { return label1_; }

    // The text of sw.cfg as the box shows it: each line break of the file
    // (CR LF, a lone CR or a lone LF) becomes one paragraph or line separator;
    // a line of more than 4096 characters is shown in pieces.
    static QString shownText(const QByteArray& bytes);

signals:
    void okClicked(); // after the window has hidden itself

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintDecoration(QPainter& painter) override;

private:
    void command1Click();
    void setTextColour(const QColor& colour);

    QPlainTextEdit* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QLabel* label1_ = nullptr;
    QWidget* picture1_ = nullptr;

    bool loaded_ = false;
    QString loadedFrom_; // the file the text was read from
};
