#include "platform/activation_watch.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include "platform/posix/x11_windows.h"

#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kestrune::platform {

namespace {

#ifndef _WIN32
// A descriptor that becomes readable when the process ends (Linux 5.3 on);
// -1 where there is none.
int openPidFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    return -1;
#endif
}
#endif

} // namespace

ActivationWatch::ActivationWatch(QObject* parent) : QObject(parent)
{
    giveUp_.setSingleShot(true);
    connect(&giveUp_, &QTimer::timeout, this, [this] { finish(Activation::NotYet); });
}

ActivationWatch::~ActivationWatch() { stop(); }

void ActivationWatch::watch(qint64 pid, unsigned long userTime)
{
    stop();
    pid_ = pid;
    userTime_ = userTime;
    watching_ = true;
    giveUp_.start(kGiveUpMs);

#ifdef _WIN32
    // Windows: one look at the game's windows every 100 ms.
    poll_.setInterval(100);
    disconnect(&poll_, nullptr, this, nullptr);
    connect(&poll_, &QTimer::timeout, this, [this] {
        const Activation result = activateWindow(pid_);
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
    pidFd_ = openPidFd(pid);
    if (pidFd_ >= 0) {
        gameEnded_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(gameEnded_, &QSocketNotifier::activated, this, [this] { finish(Activation::Gone); });
    } else {
        // An older kernel: whether the game still runs, twice a second.
        poll_.setInterval(500);
        disconnect(&poll_, nullptr, this, nullptr);
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (x11::processEnded(pid_))
                finish(Activation::Gone);
        });
        poll_.start();
    }

    windows_ = std::make_unique<x11::GameWindowWatch>(pid, userTime);
    if (!windows_->open()) {
        windows_.reset(); // no X server: the watch only waits for the game to end
        return;
    }
    const auto update = [this] {
        if (windows_->update())
            finish(Activation::Activated);
        else if (windows_->lost())
            finish(Activation::NotYet);
    };
    windowNews_ = new QSocketNotifier(windows_->socket(), QSocketNotifier::Read, this);
    connect(windowNews_, &QSocketNotifier::activated, this, update);
    update();
#endif
}

void ActivationWatch::finish(Activation result)
{
    if (!watching_)
        return; // already finished
    stop();
    emit finished(result);
}

void ActivationWatch::stop()
{
    watching_ = false;
    giveUp_.stop();
    poll_.stop();
    // The watch may end from inside a notifier's own signal: they go later,
    // quiet from now on, and before the descriptors they watch are closed.
    for (QSocketNotifier* notifier : {windowNews_, gameEnded_})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    windowNews_ = nullptr;
    gameEnded_ = nullptr;
#ifndef _WIN32
    windows_.reset();
    if (pidFd_ >= 0)
        ::close(pidFd_);
#endif
    pidFd_ = -1;
}

} // namespace kestrune::platform
