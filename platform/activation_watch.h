#pragma once
// Brings a started game's windows to the front on the event loop: the main
// window maximized (in the middle of the screen when it has a fixed size), a
// startup window as it is. It waits for news from the
// window system and looks only at windows that appear or change, so a game
// that loads for a long time costs Kestrune nothing meanwhile. It follows the
// game for its whole time, since games replace their first window: until the
// game ends (as the game watch hears it) or kGiveUpMs after the start, a
// time that waits while a startup window of the game is on screen.

#include "platform/process.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QSocketNotifier;

namespace kestrune::platform {

namespace x11 {
class GameWindowWatch;
}
class GameWatch;

class ActivationWatch : public QObject {
    Q_OBJECT
public:
    // games tells the watch when the game ends; without it, the watch lasts
    // until it gives up.
    explicit ActivationWatch(GameWatch* games = nullptr, QObject* parent = nullptr);
    ~ActivationWatch() override;

    // userTime: the window system's time of the click that started the game
    // (the X server time on X11), so that focus-stealing prevention sees a
    // user's request; 0 when there is none. A watch still running is ended.
    void watch(qint64 pid, unsigned long userTime = 0);
    bool isWatching() const { return watching_; }
    unsigned long userTime() const { return userTime_; }
    // How many times this watch brought a window of the game to the front.
    int activations() const { return activations_; }
    // A startup window of the game is on screen, waiting for the player.
    bool heldByStartup() const { return heldByStartup_; }

    static constexpr int kGiveUpMs = 120000;

signals:
    // A window of the game was brought to the front: each one the game maps.
    void activated();
    // The watch has ended: Activated when it brought a window of the game to
    // the front, otherwise Gone when the game ended, NotYet when it gave up.
    void finished(kestrune::platform::Activation result);

private:
    void finish(Activation ending);
    void stop();

    bool watching_ = false;
    qint64 pid_ = 0;
    unsigned long userTime_ = 0;
    int activations_ = 0;
    bool heldByStartup_ = false;
    QTimer giveUp_;
    QTimer poll_; // where the window system tells us nothing (Windows)
    QSocketNotifier* windowNews_ = nullptr;
#ifndef _WIN32
    std::unique_ptr<x11::GameWindowWatch> windows_;
#endif
};

} // namespace kestrune::platform
