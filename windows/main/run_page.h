#pragma once
#include <QWidget>
class RunPage : public QWidget {
    Q_OBJECT
public:
    explicit RunPage(QWidget* parent = nullptr) : QWidget(parent) {}
};
