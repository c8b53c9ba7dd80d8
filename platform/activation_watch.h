#pragma once
// Brings a started game's first window to the front, maximized, on the event
// loop: it waits for news from the window system and looks only at windows
// that appear, so a game that loads for a long time costs Kestrune nothing
// meanwhile. It ends when the window is handled, the game ends (as the game
// watch hears it), or after kGiveUpMs.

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
    // games tells the watch when the game ends; without it, a game that ends
    // before its window is seen keeps the watch until it gives up.
    explicit ActivationWatch(GameWatch* games = nullptr, QObject* parent = nullptr);
    ~ActivationWatch() override;

    // userTime: the window system's time of the click that started the game
    // (the X server time on X11), so that focus-stealing prevention sees a
    // user's request; 0 when there is none. A watch still running is ended.
    void watch(qint64 pid, unsigned long userTime = 0);
    bool isWatching() const { return watching_; }
    unsigned long userTime() const { return userTime_; }

    static constexpr int kGiveUpMs = 120000;

signals:
    // Activated, Gone, or NotYet when the watch gave up.
    void finished(kestrune::platform::Activation result);

private:
    void finish(Activation result);
    void stop();

    bool watching_ = false;
    qint64 pid_ = 0;
    unsigned long userTime_ = 0;
    QTimer giveUp_;
    QTimer poll_; // where the window system tells us nothing (Windows)
    QSocketNotifier* windowNews_ = nullptr;
#ifndef _WIN32
    std::unique_ptr<x11::GameWindowWatch> windows_;
#endif
};

} // namespace kestrune::platform
