#pragma once
// The "Exit" page: help, about, the web site, and "Sayonara".

#include <QWidget>

class QPushButton;

namespace kestrune::windows {

class ExitPage : public QWidget {
    Q_OBJECT
public:
    explicit ExitPage(QWidget* parent = nullptr);

    QWidget* firstInFocusOrder() const;
    QWidget* lastInFocusOrder() const;

signals:
    void helpRequested();
    void aboutRequested();
    void quitRequested();

private:
    void openWebSite();

    QPushButton* command3_;
    QPushButton* command2_;
    QPushButton* command7_;
    QPushButton* command9_;
};

} // namespace kestrune::windows
