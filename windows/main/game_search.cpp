#include "windows/main/game_search.h"

namespace {

#ifdef Q_OS_WIN
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

} // namespace

GameSearch::GameSearch(QObject* parent) : QObject(parent) { }

GameSearch::~GameSearch()
{
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

GameSearch::Search GameSearch::installedGames()
{
    return [](const std::atomic<bool>& cancel) {
        const kestrune::Environment env = kestrune::processEnvironment();
        return kestrune::findGameFolders(kestrune::gameSearchRoots(kestrune::homeFolder(env), env), {}, &cancel);
    };
}

void GameSearch::start(Search search)
{
    if (running_)
        return;
    if (worker_.joinable())
        worker_.join(); // the last one has reported, so it has ended or is about to
    running_ = true;
    cancel_ = false;
    worker_ = std::thread([this, search = std::move(search)] {
        const kestrune::FinderResult result = search(cancel_);
        std::vector<kestrune::NativePath> folders;
        for (const std::filesystem::path& folder : result.folders) {
            std::string bytes = kestrune::NativePath::of(folder).bytes();
            if (bytes.empty() || bytes.back() != kSeparator)
                bytes += kSeparator;
            folders.emplace_back(std::move(bytes));
        }
        // Queued to the window's thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, folders] {
                running_ = false;
                emit finished(folders);
            },
            Qt::QueuedConnection);
    });
}
