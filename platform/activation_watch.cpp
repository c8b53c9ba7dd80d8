#include "platform/activation_watch.h"

#include "platform/game_watch.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include "platform/posix/x11_windows.h"

#endif

namespace kestrune::platform {

ActivationWatch::ActivationWatch(GameWatch* games, QObject* parent) : QObject(parent)
{
    giveUp_.setSingleShot(true);
    connect(&giveUp_, &QTimer::timeout, this, [this] { finish(Activation::NotYet); });
    if (games)
        connect(games, &GameWatch::ended, this, [this](qint64 pid) {
            if (watching_ && pid == pid_)
                finish(Activation::Gone);
        });
}

ActivationWatch::~ActivationWatch() { stop(); }

void ActivationWatch::watch(qint64 pid, unsigned long userTime)
{
    stop();
    pid_ = pid;
    userTime_ = userTime;
    activations_ = 0;
    heldByStartup_ = false;
    watching_ = true;
    giveUp_.start(kGiveUpMs);

#ifdef _WIN32
    // Windows: one look at the game's windows every 100 ms, until the first.
    poll_.setInterval(100);
    disconnect(&poll_, nullptr, this, nullptr);
    connect(&poll_, &QTimer::timeout, this, [this] {
        const Activation result = activateWindow(pid_);
        if (result == Activation::Activated) {
            ++activations_;
            emit activated();
        }
        if (result != Activation::NotYet)
            finish(result);
    });
    poll_.start();
    return;
#else
    if (x11::processEnded(pid)) {
        finish(Activation::Gone);
        return;
    }
    windows_ = std::make_unique<x11::GameWindowWatch>(pid, userTime);
    if (!windows_->open()) {
        windows_.reset(); // no X server: the watch only waits for the game to end
        return;
    }
    const auto update = [this] {
        const int brought = windows_->update();
        if (windows_->lost()) {
            finish(Activation::NotYet);
            return;
        }
        // A startup window waits for the user: the time to give up starts
        // again once it has gone.
        if (windows_->startupShown()) {
            heldByStartup_ = true;
            giveUp_.stop();
        } else if (heldByStartup_) {
            heldByStartup_ = false;
            giveUp_.start(kGiveUpMs);
        }
        for (int i = 0; i < brought && watching_; ++i) {
            ++activations_;
            emit activated(); // which may end the watch
        }
    };
    windowNews_ = new QSocketNotifier(windows_->socket(), QSocketNotifier::Read, this);
    connect(windowNews_, &QSocketNotifier::activated, this, update);
    update();
#endif
}

void ActivationWatch::finish(Activation ending)
{
    if (!watching_)
        return; // already finished
    stop();
    emit finished(activations_ > 0 ? Activation::Activated : ending);
}

void ActivationWatch::stop()
{
    watching_ = false;
    giveUp_.stop();
    poll_.stop();
    // The watch may end from inside a notifier's own signal: they go later,
    // quiet from now on, and before the descriptors they watch are closed.
    if (windowNews_) {
        windowNews_->setEnabled(false);
        windowNews_->deleteLater();
    }
    windowNews_ = nullptr;
#ifndef _WIN32
    windows_.reset();
#endif
}

} // namespace kestrune::platform
