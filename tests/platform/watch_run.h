#pragma once
// Running the program's activation watch in a test: an application object for
// its event loop, and the wait for its report. Include before any X11 header.

#include "platform/activation_watch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <optional>

namespace kestrune::testing {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "kestrune_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// What a watch reports, heard from before it starts (it may report at once,
// inside watch(), when the window is already there): Activated once it has
// brought a window of the game to the front, or how it ended without one.
class WatchReport {
public:
    explicit WatchReport(platform::ActivationWatch& watch) : watch_(watch)
    {
        QObject::connect(&watch, &platform::ActivationWatch::activated, &watch,
                         [this] { result_ = platform::Activation::Activated; });
        QObject::connect(&watch, &platform::ActivationWatch::finished, &watch, [this](platform::Activation a) {
            if (!result_)
                result_ = a;
        });
    }

    // Runs the event loop until the watch has reported, up to timeout;
    // nothing when it did not.
    std::optional<platform::Activation> wait(std::chrono::milliseconds timeout)
    {
        QEventLoop loop;
        QObject::connect(&watch_, &platform::ActivationWatch::activated, &loop, &QEventLoop::quit);
        QObject::connect(&watch_, &platform::ActivationWatch::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        if (!result_ && watch_.isWatching())
            loop.exec();
        return result_;
    }

    // Runs the event loop until pred() holds, up to timeout; true if it did.
    // What the X server sent the watch along with what pred() saw is read
    // before this returns, so the watch has heard of it too.
    template <class Pred> bool runUntil(Pred pred, std::chrono::milliseconds timeout)
    {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (pred())
                loop.quit();
        });
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        check.start(20);
        if (!pred())
            loop.exec();
        QCoreApplication::processEvents();
        return pred();
    }

private:
    platform::ActivationWatch& watch_;
    std::optional<platform::Activation> result_;
};

} // namespace kestrune::testing
