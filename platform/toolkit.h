#pragma once
// Glue between Kestrune and Qt that depends on the desktop it runs on.

#include <QtGlobal>

class QString;
class QThreadPool;
class QWindow;

namespace kestrune::platform {

// Kestrune's windows place and move themselves, which Wayland does not allow:
// under a Wayland session with XWayland, use Qt's xcb platform unless the user
// chose a platform. Call before the QApplication is created.
void preferX11OnWayland();

// Without a graphical session (neither DISPLAY nor WAYLAND_DISPLAY set, and no
// platform chosen that needs none, such as offscreen) Qt would abort with a
// message about plugins: this returns a message that says what is missing
// instead, or "" when there is a display to use. argv may hold -platform NAME.
// Call before the QApplication is created.
QString missingDisplay(int argc, char** argv);

// Makes Qt multiply the screens' own scale by factor (QT_SCALE_FACTOR) in a
// QApplication made after this call: Kestrune's windows at a scale at which
// they fit the screen.
void setScaleFactor(qreal factor);

// Undoes what preferX11OnWayland and setScaleFactor set, so that the game and
// the browser get the environment Kestrune was started with. Call right after
// the QApplication is created (Qt has read the variables by then).
void restoreStartEnvironment();

// Asks the window manager to show window in no task bar and no pager. Call
// each time before the window is mapped (from its show event): a manager
// forgets the state of a window that was hidden. Only X11 needs it.
void keepOutOfTaskBar(QWindow* window);

// Gives window the focus: asks Qt to activate it and, on X11, asks the window
// manager as a pager would, once the window is on screen (managers such as
// openbox and i3 leave a new window without the focus, and refuse a program's
// own request). Call after showing the window.
void takeFocus(QWindow* window);

// The threads that wait on the helper processes reading folders and files for
// the windows (platform/helper_process.h): each waits with a time limit and a
// stop, so none is held by a file system that never answers. Nothing waits
// for them all the same: not a closing window, not the program's exit.
QThreadPool* fileSystemPool();

// Opens an address in the user's web browser. Returns false when nothing
// could open it.
bool openAddress(const QString& address);

} // namespace kestrune::platform
