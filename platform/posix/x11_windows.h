#pragma once
// The X11 side of bringing the game's window to the front, and of keeping
// Kestrune's own windows out of the task bar. Xlib's types stay inside.

#include <cstdint>
#include <memory>

namespace kestrune::platform::x11 {

// Follows, on an X connection of its own, the server's news about top-level
// windows: a window mapped (SubstructureNotify on the root), the window
// manager's client list changed (PropertyNotify on _NET_CLIENT_LIST). Only a
// window that is new is looked at; only a window of another process has its
// owner's parents read from /proc, to tell whether the game started it.
//
// Every window of the game, or of a process it started, is followed from
// then on (its mapping, withdrawal, state, place and size), and each time one
// is mapped it is brought to the front and focused: an ordinary window
// maximized (or made full screen where the window manager knows no maximized
// state, as tiling managers do); one of a fixed size (a port's in windowed
// mode) moved to the middle of its monitor's work area, at its own size,
// where the manager lets it be moved; a startup window (a dialog, a splash, a
// window for another one, a GTK window of a fixed size) and a window the game
// made full screen as they are. Games replace their first window (SDL maps
// one, withdraws it and maps another, or the same again) and may show a
// startup window first: each comes to the front in turn. A window whose
// state, place or size someone else changed after Kestrune had acted on it is
// not touched again.
class GameWindowWatch {
public:
    // userTime: the X server time of the user's click that started the game,
    // for focus-stealing prevention; 0 when there was none.
    GameWindowWatch(std::int64_t pid, unsigned long userTime);
    ~GameWindowWatch();
    GameWindowWatch(const GameWindowWatch&) = delete;
    GameWindowWatch& operator=(const GameWindowWatch&) = delete;

    // Connects to $DISPLAY and asks for the news; false without an X server.
    bool open();
    // Readable when the server has sent something.
    int socket() const;
    // Reads what has arrived; the first call also looks at the windows there
    // are. Returns how many of the game's windows it brought to the front.
    int update();
    // A startup window of the game is on screen: its main window is still to come.
    bool startupShown() const;
    // The server has gone: nothing more will come.
    bool lost() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Asks the window manager to show window (not yet mapped) in no task bar
// and no pager. display is an Xlib Display*.
void keepOutOfTaskBar(void* display, unsigned long window);

// Asks the window manager to activate window (mapped and managed), as a
// pager asks: managers that leave a new window without the focus (openbox,
// i3) give it then. display is an Xlib Display*.
void requestActivation(void* display, unsigned long window);

// The process has ended: no such process, or one that only waits to be reaped.
bool processEnded(std::int64_t pid);

} // namespace kestrune::platform::x11
