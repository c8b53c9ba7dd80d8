#pragma once
#include <QWidget>
class ExitPage : public QWidget {
    Q_OBJECT
public:
    explicit ExitPage(QWidget* parent = nullptr) : QWidget(parent) {}
};
