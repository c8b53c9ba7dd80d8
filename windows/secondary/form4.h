#pragma once

#include "decor/framed_window.h"

class Form4 : public Decor::FramedWindow {
    Q_OBJECT
public:
    Form4();
    void b(const QString& MessageStuff);

signals:
    void okClicked(); // after the window has hidden itself
};
