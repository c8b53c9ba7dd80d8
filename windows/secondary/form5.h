#pragma once

#include "decor/framed_window.h"

class Form5 : public Decor::FramedWindow {
    Q_OBJECT
public:
    Form5();

signals:
    void okClicked(); // after the window has hidden itself
};
