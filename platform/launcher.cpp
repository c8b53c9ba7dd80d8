#include "platform/launcher.h"

#include "core/game_programs.h"
#include "platform/activation_watch.h"
#include "platform/game_watch.h"
#include "platform/process.h"
#include "platform/start_plan.h"

#include <QDir>

#include <filesystem>
#include <system_error>
#include <utility>

namespace kestrune::platform {

namespace {

struct Plan {
    StartPlan plan;
    QString problem;
    QString shown; // the program, as a message about its end names it
};

Plan planFor(const Game& game, const LaunchOptions& options)
{
    const NativePath& gamePath = game.folder;
    const std::string program = findGameProgram(gamePath.bytes(), game.program.toStdString());
    if (program.empty()) {
        const QString folder
            = gamePath.empty() ? QDir::currentPath() + QDir::separator() : QString::fromStdString(gamePath.shown());
        // A hand-written Kestrune.cfg may name a file as the game folder.
        std::error_code ec;
        std::filesystem::path named = gamePath.path();
        if (!named.has_filename())
            named = named.parent_path(); // without its trailing separator
        if (!gamePath.empty() && std::filesystem::exists(named, ec) && !std::filesystem::is_directory(named, ec))
            return {{},
                    QStringLiteral("The game folder %1 is a file, not a folder. Choose the game's folder and its "
                                   "program on the Setup page.")
                        .arg(QDir::toNativeSeparators(folder)),
                    {}};
        return {{},
                QStringLiteral("There is no game program in %1: Kestrune looks for %2. Choose the game's "
                               "folder and its program on the Setup page.")
                    .arg(QDir::toNativeSeparators(folder), QString::fromStdString(gameProgramNameList())),
                {}};
    }
    const LaunchBuild built = buildLaunchCommand(gamePath, program, options);
    if (!built.ok())
        return {{}, QString::fromStdString(built.error), {}};
    StartPlan plan = planStart(built.command);
    QString problem = QString::fromStdString(plan.error);
    QString shown = QString::fromStdString(plan.program);
    if (plan.program != built.command.program) // DOSBox or Wine
        shown += QStringLiteral(", which runs %1,").arg(QString::fromStdString(built.command.program));
    return {std::move(plan), problem, shown};
}

} // namespace

Launcher::Launcher(QObject* parent) : QObject(parent)
{
    games_ = new GameWatch(this);
    watch_ = new ActivationWatch(games_, this);
    connect(games_, &GameWatch::ended, this, [this](qint64, const QString& failure) {
        if (!failure.isEmpty())
            emit gameFailed(failure);
    });
}

QString Launcher::commandText(const Game& game, const LaunchOptions& options) const
{
    const Plan p = planFor(game, options);
    return p.problem.isEmpty() ? QString::fromStdString(p.plan.text) : p.problem;
}

QString Launcher::launch(const Game& game, const LaunchOptions& options, unsigned long userTime)
{
    Plan p = planFor(game, options);
    if (!p.problem.isEmpty())
        return p.problem;
    Started started = startProgram(p.plan.program, p.plan.arguments, p.plan.workingFolder, gameLogPath());
    if (!started.ok())
        return QString::fromStdString(started.error)
            + QStringLiteral("\n\nCheck the game folder and its program on the Setup page.");
    watch_->watch(started.pid, userTime);
    games_->watch(std::move(started.child), p.shown);
    return {};
}

} // namespace kestrune::platform
