#pragma once

#include "decor/framed_window.h"

class Form2 : public Decor::FramedWindow {
    Q_OBJECT
public:
    Form2();
    // Reads GamePath + sw.cfg the first time and after the game folder changed.
    // Returns an empty text when the window can be shown, otherwise the problem.
    QString prepare();

signals:
    void okClicked(); // after the window has hidden itself
};
