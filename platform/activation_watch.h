#pragma once
// Keeps trying to bring a started game's window to the front, on the event
// loop, until it is found, the game ends, or ten seconds pass.

#include "platform/process.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kestrune::platform {

class ActivationWatch : public QObject {
    Q_OBJECT
public:
    explicit ActivationWatch(QObject* parent = nullptr);

    void watch(qint64 pid);
    bool isWatching() const { return timer_.isActive(); }

    static constexpr int kIntervalMs = 20;
    static constexpr int kGiveUpMs = 10000;

signals:
    // Activated, Gone, or NotYet when the watch gave up.
    void finished(kestrune::platform::Activation result);

private:
    void attempt();

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 pid_ = 0;
};

} // namespace kestrune::platform
