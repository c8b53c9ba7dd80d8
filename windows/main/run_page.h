#pragma once
// The "Run Shadow Warrior" page: a sentence with the "here" link that starts
// the game, an arrow and a picture.

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace kestrune::windows {

class RunPage : public QWidget {
    Q_OBJECT
public:
    explicit RunPage(QWidget* parent = nullptr);

    QLabel* here() const { return label3_; }

    // Supplies the "here" link's tooltip: the command as it will run.
    void setCommandTextSource(std::function<QString()> source) { commandText_ = std::move(source); }
    // The window system's time of the last click on "here".
    quint64 clickTime() const { return clickTime_; }

signals:
    void hereClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHereBold(bool bold);
    void fitSentence();

    QLabel* label2_;
    QLabel* label3_;
    QLabel* picture2_;
    QTimer* timer69_;
    std::function<QString()> commandText_;
    bool secondPress_ = false; // the left button went down as a double-click
    quint64 clickTime_ = 0;
};

} // namespace kestrune::windows
