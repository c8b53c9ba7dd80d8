#pragma once
#include <QWidget>
class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(QWidget* parent = nullptr) : QWidget(parent) {}
};
