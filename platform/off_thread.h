#pragma once
// Work for the file system's threads, and its result back on the window's.

#include "platform/toolkit.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace kestrune::platform {

// work() on fileSystemPool(); the future has its result.
template <class T, class Work> QFuture<T> offThread(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    fileSystemPool()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// done(result) on the receiver's thread once future has it; nothing when
// receiver is gone by then.
template <class T, class Done> void whenReady(QObject* receiver, QFuture<T> future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            done(watcher->future().result());
    });
    watcher->setFuture(std::move(future));
}

} // namespace kestrune::platform
