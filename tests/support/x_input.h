#pragma once
// A person's clicks and keys on a private X server, sent through XTest: for
// the tests and benchmarks that drive the real program from outside. Header
// only, so that only the programs that use it link libXtst.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <string>

namespace kestrune::testing {

// A click (times clicks at once: 2 is a double click) at (x, y) of window w.
inline void clickAt(Display* d, Window w, int x, int y, int times = 1)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XFlush(d);
}

inline void pressKey(Display* d, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

// The key that types c of a name, in lower case (the lists' search ignores case).
inline KeySym keyOf(char c)
{
    switch (c) {
    case '-':
        return XK_minus;
    case '.':
        return XK_period;
    case '_':
        return XK_underscore;
    default:
        return XStringToKeysym(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))).c_str());
    }
}

} // namespace kestrune::testing
