#include "platform/game_watch.h"

#include <QElapsedTimer>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#else
#include <QSocketNotifier>
#endif

namespace kestrune::platform {

struct GameWatch::Game {
    Child child;
    QString shown;
    QElapsedTimer clock;
    std::unique_ptr<QObject> notifier;
};

GameWatch::GameWatch(QObject* parent) : QObject(parent) { }

GameWatch::~GameWatch() = default;

void GameWatch::watch(Child child, const QString& shown)
{
    auto game = std::make_unique<Game>();
    game->child = std::move(child);
    game->shown = shown;
    game->clock.start();
    Game* g = game.get();
    const std::intptr_t handle = g->child.endHandle();
#ifdef Q_OS_WIN
    if (handle != -1) {
        auto* notifier = new QWinEventNotifier(reinterpret_cast<HANDLE>(handle));
        connect(notifier, &QWinEventNotifier::activated, this, [this, g] { check(g); });
        g->notifier.reset(notifier);
    }
#else
    if (handle >= 0) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read);
        connect(notifier, &QSocketNotifier::activated, this, [this, g] { check(g); });
        g->notifier.reset(notifier);
    }
#endif
    if (!g->notifier) { // a system without such handles: asked from time to time
        auto* timer = new QTimer;
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, [this, g] { check(g); });
        timer->start();
        g->notifier.reset(timer);
    }
    games_.push_back(std::move(game));
}

void GameWatch::check(Game* game)
{
    const std::optional<Ending> ending = game->child.ending();
    if (!ending)
        return;
    const qint64 ms = game->clock.elapsed();
    const qint64 pid = game->child.pid();
    QString failure;
    if (ending->failed() && ms < kEarlyMs)
        failure = QString::fromStdString(
            earlyFailureMessage(game->shown.toStdString(), *ending, double(ms) / 1000.0, game->child));
    // The notifier is in the middle of its signal: it stops now (before its
    // handle is closed) and goes once that signal is done.
    QObject* notifier = game->notifier.release();
#ifdef Q_OS_WIN
    if (auto* n = qobject_cast<QWinEventNotifier*>(notifier))
        n->setEnabled(false);
#else
    if (auto* n = qobject_cast<QSocketNotifier*>(notifier))
        n->setEnabled(false);
#endif
    if (auto* timer = qobject_cast<QTimer*>(notifier))
        timer->stop();
    notifier->disconnect(this);
    notifier->deleteLater();
    std::erase_if(games_, [game](const std::unique_ptr<Game>& g) { return g.get() == game; });
    emit ended(pid, failure);
}

} // namespace kestrune::platform
