/*
 * Runs one search at a time on a detached thread and brings the result back as a signal in the
 * object's own thread. The two sides share a Worker block, whose lock guards the pointer back to
 * the object. The destructor and the next start clear that pointer, so an abandoned worker posts
 * nothing.
 */
#include "windows/main/game_search.h"

#include "core/utf8.h"
#include "platform/helper_process.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace kestrune::windows {

namespace {

#ifdef Q_OS_WIN
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

} // namespace

// Held by the search object and its thread alike, so it outlives whichever ends first. cancel is
// atomic because the search reads it without the lock.
struct GameSearch::Worker {
    std::atomic<bool> cancel {false};
    std::mutex lock;
    GameSearch* owner = nullptr; // null once the search object is gone
};

GameSearch::GameSearch(QObject* parent) : QObject(parent) { }

GameSearch::~GameSearch()
{
    if (!worker_)
        return;
    // Under the lock, the worker has either queued its call already, which Qt drops with the
    // object, or will find owner null.
    std::lock_guard<std::mutex> hold(worker_->lock);
    worker_->owner = nullptr;
    worker_->cancel = true;
}

GameSearch::Search GameSearch::installedGames()
{
    return [](const std::atomic<bool>& cancel) {
        const kestrune::Environment env = kestrune::processEnvironment();
        return kestrune::platform::findInstalledGamesApart(kestrune::homeFolder(env), true, cancel, {},
                                                           {kestrune::pathVariable(), "/"});
    };
}

void GameSearch::start(Search search)
{
    if (running_)
        return;
    if (worker_) { // the last one has reported; it is forgotten
        std::lock_guard<std::mutex> hold(worker_->lock);
        worker_->owner = nullptr;
    }
    worker_ = std::make_shared<Worker>();
    worker_->owner = this;
    running_ = true;
    auto run = [worker = worker_, search = std::move(search)] {
        const kestrune::FinderResult result = search(worker->cancel);
        std::vector<FoundGame> found;
        for (std::size_t i = 0; i < result.folders.size(); ++i) {
            std::string bytes = kestrune::NativePath::of(result.folders[i]).bytes();
            // With '/' as separator, "/opt/sw" becomes "/opt/sw/".
            if (bytes.empty() || bytes.back() != kSeparator)
                bytes += kSeparator;
            // Ports pair with folders by index; a folder beyond the end of ports gets an empty
            // one.
            found.push_back({kestrune::NativePath(std::move(bytes)),
                             i < result.ports.size() ? result.ports[i] : kestrune::FoundProgram {}});
        }
        // Queued to the window's thread while the search object lives; the
        // call is dropped should it go before it is made.
        std::lock_guard<std::mutex> hold(worker->lock);
        if (GameSearch* owner = worker->owner)
            QMetaObject::invokeMethod(
                owner,
                [owner, found] {
                    // Cleared before the signal, so a slot may start the next search.
                    owner->running_ = false;
                    emit owner->finished(found);
                },
                Qt::QueuedConnection);
    };
    try {
        std::thread(std::move(run)).detach(); // never joined: nothing waits for the search
    } catch (const std::system_error&) {
        running_ = false;
        // No thread could be started: an empty result is reported, queued so that start returns
        // first.
        QMetaObject::invokeMethod(this, [this] { emit finished({}); }, Qt::QueuedConnection);
    }
}

} // namespace kestrune::windows
