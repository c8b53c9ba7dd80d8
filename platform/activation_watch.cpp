#include "platform/activation_watch.h"

namespace kestrune::platform {

ActivationWatch::ActivationWatch(QObject* parent) : QObject(parent)
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &ActivationWatch::attempt);
}

void ActivationWatch::watch(qint64 pid)
{
    pid_ = pid;
    clock_.start();
    timer_.start();
    attempt();
}

void ActivationWatch::attempt()
{
    const Activation result = activateWindow(pid_);
    if (result == Activation::NotYet && clock_.elapsed() < kGiveUpMs)
        return;
    timer_.stop();
    emit finished(result);
}

} // namespace kestrune::platform
