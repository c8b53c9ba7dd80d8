#pragma once

#include "decor/framed_window.h"

class Form3 : public Decor::FramedWindow {
    Q_OBJECT
public:
    Form3();

signals:
    void okClicked(); // after the window has hidden itself
};
