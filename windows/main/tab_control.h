#pragma once
#include <QWidget>
class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr) : QWidget(parent) {}
};
