#pragma once
// Looks for installed copies of the game on a worker thread and reports the
// folders found to the window's thread. The search itself runs in helper
// processes (platform/helper_process.h), so the worker only waits on a pipe,
// with time limits. Destroying the search cancels it and waits for nothing:
// the worker ends on its own, and its result goes nowhere.

#include "core/game_finder.h"
#include "core/native_path.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune::windows {

// A game folder found, with its trailing separator, as the main window keeps
// its game folder; for a folder that holds only the game's data, the port on
// the PATH that "here" starts in it.
struct FoundGame {
    kestrune::NativePath folder;
    kestrune::FoundProgram port; // empty when the folder holds a program of its own
};

class GameSearch : public QObject {
    Q_OBJECT
public:
    // Runs on the worker thread; stops early when cancel turns true.
    using Search = std::function<kestrune::FinderResult(const std::atomic<bool>& cancel)>;

    explicit GameSearch(QObject* parent = nullptr);
    ~GameSearch() override;

    // The search of this user's installed games (the home folder from HOME,
    // the ports from PATH, the system's own shared data folders).
    static Search installedGames();

    // Starts search unless one is running.
    void start(Search search);
    bool isRunning() const { return running_; }

signals:
    // The game folders found, in the order found.
    void finished(const std::vector<FoundGame>& found);

private:
    struct Worker; // what the worker shares with this object
    std::shared_ptr<Worker> worker_;
    bool running_ = false;
};

} // namespace kestrune::windows
