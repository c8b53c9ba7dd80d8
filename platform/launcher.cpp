#include "platform/launcher.h"

#include "core/game_data.h"
#include "core/game_finder.h"
#include "core/grp_identity.h"
#include "core/ports.h"
#include "core/start_planner.h"
#include "core/utf8.h"
#include "platform/activation_watch.h"
#include "platform/game_watch.h"
#include "platform/installed_ports.h"
#include "platform/launcher_jobs.h"
#include "platform/off_thread.h"
#include "platform/process.h"
#include "platform/start_plan.h"
#ifndef _WIN32
#include "platform/posix/ready_start.h"
#endif
#include "platform/toolkit.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace kestrune::platform {

struct Launcher::Prepared {
    Game game;
    FoundProgram program;
    StartPlan plan;
    QString problem;
    QString shown; // the program, as a message about its end names it
    bool askJfsw = false; // jfsw may start only once the player lets it use the game folder
    bool jfswConfig = false; // the game folder holds a sw.cfg that jfsw will rewrite
    QString ownLog; // the log the program keeps of its own (portLogFile)
    QString looked; // where the data was looked for and what was found, for an early failure
    ProgramLook look; // what the plan took from the program file and the PATH
};

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
QString shownPath(const fs::path& path) { return QDir::toNativeSeparators(text(showableUtf8(pathToUtf8(path)))); }

QString shownFolder(const NativePath& folder)
{
    // An empty folder is shown as the current one, with a separator added so that it looks like a
    // stored folder.
    return QDir::toNativeSeparators(folder.empty() ? QDir::currentPath() + QDir::separator() : text(folder.shown()));
}

// Where a job looks now, for its note: "PATH", "folder" (the game folder), or
// a file, as "file:" and its UTF-8 path.
constexpr std::string_view kFileNote = "file:";
std::string fileNote(const fs::path& file) { return std::string(kFileNote) + pathToUtf8(file); }

// Why a job about game did not answer, naming the place it looked at last.
QString silentPlace(const JobAnswer& answer, const NativePath& game)
{
    if (answer.done())
        return QStringLiteral("the helper process that looks at it answered in a way Kestrune does not understand");
    if (answer.outcome != JobAnswer::NoAnswer)
        return QStringLiteral("Kestrune could not look at the game folder %1: %2")
            .arg(shownFolder(game), text(answer.why));
    if (answer.where == "PATH")
        return QStringLiteral("Kestrune could not look for programs on the PATH (%1): the file system of one of its "
                              "folders does not answer")
            .arg(text(showableUtf8(pathVariable())));
    if (answer.where.starts_with(kFileNote))
        return QStringLiteral("Kestrune could not read %1: its file system does not answer")
            .arg(shownPath(pathFromUtf8(answer.where.substr(kFileNote.size()))));
    return QStringLiteral("Kestrune could not look into the game folder %1: its file system does not answer")
        .arg(shownFolder(game));
}

// "VoidSW (/usr/bin/voidsw)", "Raze (org.zdoom.Raze (Flatpak))".
QString named(const FoundProgram& program)
{
    // The path of a Flatpak entry is that of the flatpak program itself, which would tell the
    // player nothing about the game, so shownProgram() supplies the text instead.
    const QString where = program.flatpak.empty() ? shownPath(pathFromUtf8(program.path))
                                                  : text(showableUtf8(shownProgram(program)));
    return QStringLiteral("%1 (%2)").arg(QLatin1String(portName(program.port)), where);
}

QString noProgram(const NativePath& gamePath, const std::vector<FoundProgram>& ports)
{
    const QString folder = shownFolder(gamePath);
    // A hand-written Kestrune.cfg may name a file as the game folder.
    std::error_code ec;
    const fs::path given = gamePath.folder();
    if (!gamePath.empty() && fs::exists(given, ec) && !fs::is_directory(given, ec))
        return QStringLiteral("The game folder %1 is a file, not a folder. Choose the game's folder and its "
                              "program on the Setup page.")
            .arg(folder);
    if (ports.empty())
        return QStringLiteral("There is no game program in %1: Kestrune looks for %2. Choose the game's "
                              "folder and its program on the Setup page.")
            .arg(folder, text(gameProgramNameList()));
    return QStringLiteral("There is no game program in %1, nor the game's data (SW.GRP) for %2 to start with: "
                          "Kestrune looks for %3 in the folder, and for SW.GRP to start an installed port. "
                          "Choose the game's folder and its program on the Setup page.")
        .arg(folder, named(ports.front()), text(gameProgramNameList()));
}

// The checks before a start, as the helper runs them (prepareJob); note
// tells each place before it is looked at.
Launcher::Prepared prepare(const Game& game, const LaunchOptions& options, const FoundProgram& known,
                           const JobNote& note)
{
    Launcher::Prepared p;
    p.game = game;
    const NativePath& gamePath = game.folder;
    // known: the program the last look-up found for game, if any. While its
    // file is still there it is the one started, so a click costs no look at
    // the folder (which may hold a million maps); once it is gone, the folder
    // is looked at again, and a program that is gone is never started.
    if (!known.empty())
        note(fileNote(pathFromUtf8(known.path)));
    if (!known.empty() && isUsableGameProgram(pathFromUtf8(known.path), GameProgramName {{}, known.native, known.port, false}))
        p.program = known;
    if (p.program.empty()) {
        note("PATH");
        const std::vector<FoundProgram> ports = installedPorts();
        note("folder");
        p.program = findProgram(gamePath.bytes(), game.program.bytes(), ports);
        if (p.program.empty()) {
            p.problem = noProgram(gamePath, ports);
            return p;
        }
    }
    const StartFacts facts = readStartFacts(gamePath, p.program, options, homeFolder(processEnvironment()),
                                            processEnvironment(), [&](const fs::path& place) { note(fileNote(place)); });
    const StartDecision decision = planGameStart(gamePath, p.program, options, facts);
    if (portRow(p.program.port).dataByName) { // what the tooltip shows from now on
        p.program.folderName = facts.realFolderName;
        p.program.data = facts.data ? pathToUtf8(facts.data->file.filename()) : std::string();
    }
    if (!decision.ok()) {
        p.problem = text(decision.refusal);
        return p;
    }
    p.askJfsw = decision.askJfsw;
    p.jfswConfig = decision.jfswConfig;
    p.looked = text(decision.looked);
    note(fileNote(pathFromUtf8(decision.command.program)));
    p.look = lookAtProgram(decision.command.program, decision.command.workingFolder);
    p.plan = planStart(decision.command, p.look);
    p.problem = text(p.plan.error);
    p.shown = p.program.flatpak.empty() ? text(p.plan.program) : named(p.program);
    p.ownLog = text(portLogFile(p.program));
    if (p.plan.program != decision.command.program) // DOSBox or Wine
        p.shown += QStringLiteral(", which runs %1,").arg(text(decision.command.program));
    return p;
}

// The options as a job's fields; the add-on by its place in knownGrps().
void writeOptions(JobWriter& out, const LaunchOptions& o)
{
    const std::span<const KnownGrp> grps = knownGrps();
    const std::int64_t addon = o.addon ? o.addon - grps.data() : -1;
    out.text(o.level).flag(o.noPrediction).flag(o.noMonsters).flag(o.noDemos).flag(o.noMeters).flag(o.useSkill)
        .text(o.skill).flag(o.useMap).text(o.map).text(o.mapPack).number(addon);
}

LaunchOptions readOptions(JobReader& in)
{
    LaunchOptions o;
    o.level = in.text();
    o.noPrediction = in.flag();
    o.noMonsters = in.flag();
    o.noDemos = in.flag();
    o.noMeters = in.flag();
    o.useSkill = in.flag();
    o.skill = in.text();
    o.useMap = in.flag();
    o.map = in.text();
    o.mapPack = in.text();
    const std::int64_t addon = in.number();
    const std::span<const KnownGrp> grps = knownGrps();
    if (addon >= static_cast<std::int64_t>(grps.size()))
        throw std::out_of_range("no such data file");
    o.addon = addon >= 0 ? &grps[static_cast<std::size_t>(addon)] : nullptr;
    return o;
}

// The checks before a start in a helper; one that stops answering is the
// problem then, naming the place it looked at.
Launcher::Prepared prepareApart(const Game& game, const LaunchOptions& options, const FoundProgram& known)
{
    JobWriter request;
    request.text(game.folder.bytes()).text(game.program.bytes()).program(known);
    writeOptions(request, options);
    const JobAnswer answer = runJobApart("prepare", request.take(), {},
                                         helperSilence() + std::chrono::milliseconds(kFlatpakAnswerMs));
    Launcher::Prepared p;
    p.game = game;
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            p.program = in.program();
            p.plan = in.plan();
            p.problem = text(in.text());
            p.shown = text(in.text());
            p.askJfsw = in.flag();
            p.jfswConfig = in.flag();
            p.ownLog = text(in.text());
            p.looked = text(in.text());
            p.look = in.look();
            return p;
        } catch (const std::exception&) {
            p = Launcher::Prepared {};
            p.game = game;
        }
    }
    p.problem = QStringLiteral("The game was not started: %1.").arg(silentPlace(answer, game.folder));
    return p;
}

// letJfswUseFolder in a helper: its answer, or kSilentMark and why there is none.
constexpr std::string_view kSilentMark = "\x01";
std::string letJfswUseFolderApart(const NativePath& folder)
{
    const JobAnswer answer = runJobApart("jfsw-folder", JobWriter().text(folder.bytes()).take());
    if (answer.done() && answer.result.size() == 1)
        return answer.result.front();
    return std::string(kSilentMark) + silentPlace(answer, folder).toStdString();
}

struct Looked {
    FoundProgram program;
    QString problem;
    ProgramLook look; // for the program's plan with the game's options
};

// The look-up itself, as the helper runs it: the ports on the PATH, then the
// game folder.
Looked lookUpHere(const Game& game, const JobNote& note)
{
    note("PATH");
    const std::vector<FoundProgram> ports = installedPorts();
    note("folder");
    Looked looked {findProgram(game.folder.bytes(), game.program.bytes(), ports), {}, {}};
    if (looked.program.empty()) {
        looked.problem = noProgram(game.folder, ports);
        return looked;
    }
    // What the tooltip's plan needs of the files, whatever the options.
    const LaunchBuild built = buildLaunchCommand(game.folder, looked.program, LaunchOptions {});
    if (built.ok()) {
        note(fileNote(pathFromUtf8(built.command.program)));
        looked.look = lookAtProgram(built.command.program, built.command.workingFolder);
    }
    return looked;
}

// The look-up in a helper; one that stops answering is the problem then,
// naming the place it looked at last. flatpak may take its own time on top.
Looked lookUpApart(const Game& game)
{
    const JobAnswer answer
        = runJobApart("lookup", JobWriter().text(game.folder.bytes()).text(game.program.bytes()).take(), {},
                      helperSilence() + std::chrono::milliseconds(kFlatpakAnswerMs));
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            Looked looked;
            looked.program = in.program();
            looked.problem = text(in.text());
            looked.look = in.look();
            return looked;
        } catch (const std::exception&) {
        }
    }
    return {{}, silentPlace(answer, game.folder) + QLatin1Char('.'), {}};
}

} // namespace

JobFields lookUpJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const NativePath folder(in.text());
    const Game game {folder, NativePath(in.text())};
    const Looked looked = lookUpHere(game, note);
    return JobWriter().program(looked.program).text(looked.problem.toStdString()).look(looked.look).take();
}

JobFields prepareJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const NativePath folder(in.text());
    const Game game {folder, NativePath(in.text())};
    const FoundProgram known = in.program();
    const LaunchOptions options = readOptions(in);
    const Launcher::Prepared p = prepare(game, options, known, note);
    return JobWriter()
        .program(p.program)
        .plan(p.plan)
        .text(p.problem.toStdString())
        .text(p.shown.toStdString())
        .flag(p.askJfsw)
        .flag(p.jfswConfig)
        .text(p.ownLog.toStdString())
        .text(p.looked.toStdString())
        .look(p.look)
        .take();
}

JobFields jfswFolderJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const fs::path folder = NativePath(in.text()).folder();
    note("folder");
    return JobWriter().text(letJfswUseFolder(folder)).take();
}

Launcher::Launcher(QObject* parent) : QObject(parent)
{
    games_ = new GameWatch(this);
    watch_ = new ActivationWatch(games_, this);
    const auto tell = [this](qint64 pid, const QString& failure) {
        const auto looked = looked_.find(pid);
        QString message = failure;
        if (looked != looked_.end()) {
            if (!message.isEmpty() && !looked->second.isEmpty())
                message += QStringLiteral("\n\n") + looked->second;
            looked_.erase(looked);
        }
        if (!message.isEmpty())
            emit gameFailed(message);
    };
    connect(games_, &GameWatch::ended, this, tell);
    connect(games_, &GameWatch::failedWhileRunning, this, tell);
}

void Launcher::lookUp(const Game& game)
{
    if (looking_) {
        lookAgain_ = game;
        return;
    }
    looking_ = true;
    whenReady(this, offThread<Looked>([game] { return lookUpApart(game); }),
              [this, game](const Looked& looked) {
                  looking_ = false;
                  known_ = Known {game, looked.program, looked.problem, looked.look};
                  if (lookAgain_)
                      lookUp(*std::exchange(lookAgain_, std::nullopt));
                  emit lookedUp();
              });
}

QString Launcher::commandText(const Game& game, const LaunchOptions& options)
{
    const bool known = known_ && known_->game == game;
    lookUp(game);
    if (!known)
        return QStringLiteral("Kestrune is still looking for the game program in %1.").arg(shownFolder(game.folder));
    if (known_->program.empty())
        return known_->problem;
    const LaunchBuild built = buildLaunchCommand(game.folder, known_->program, options);
    if (!built.ok())
        return text(built.error);
    // The look-up has looked at the program file and the PATH: the window's
    // thread touches no file.
    if (!known_->look.fits(built.command))
        return QStringLiteral("Kestrune is still looking at the game program %1.")
            .arg(shownPath(pathFromUtf8(built.command.program)));
    const StartPlan plan = planStart(built.command, known_->look);
    if (!plan.ok())
        return text(plan.error);
    const std::string notTaken = optionsNotTaken(known_->program.port, options);
    return notTaken.empty() ? text(plan.text) : text(plan.text) + QStringLiteral("\n\n") + text(notTaken);
}

struct Launcher::Ready {
    Game game;
    LaunchOptions options;
    Prepared p;
#ifndef _WIN32
    std::unique_ptr<ReadyStart> start;
#endif
};

void Launcher::prepareAhead(const Game& game, const LaunchOptions& options, bool refresh)
{
#ifdef _WIN32
    (void)game;
    (void)options;
    (void)refresh;
#else
    if (!refresh && readyFor(game, options))
        return;
    if (readying_) {
        readyAgain_ = Wanted {game, options, refresh || (readyAgain_ && readyAgain_->refresh)};
        return;
    }
    if (!buildLaunchCommand(game.folder, std::string_view(kProgramName), options).ok()) {
        ready_.reset(); // the click says why
        return;
    }
    readying_ = true;
    const FoundProgram known = knownProgram(game);
    // Read here, where the environment may change; not on the worker.
    whenReady(this, offThread<std::shared_ptr<Ready>>([game, options, known, log = gameLogPath(),
                                                       own = currentEnvironment()] {
                  auto ready = std::make_shared<Ready>();
                  ready->game = game;
                  ready->options = options;
                  ready->p = prepareApart(game, options, known);
                  if (ready->p.problem.isEmpty() && !ready->p.askJfsw) {
                      const StartPlan& plan = ready->p.plan;
                      ready->start = std::make_unique<ReadyStart>(plan.program, plan.arguments, plan.workingFolder,
                                                                  log, plan.environment, own);
                      if (!ready->start->ok())
                          ready->start.reset();
                  }
                  return ready;
              }),
              [this](const std::shared_ptr<Ready>& ready) {
                  readying_ = false;
                  learn(ready->p);
                  // The one made last is kept; an older one ends.
                  ready_ = ready->start ? ready : nullptr;
                  if (readyAgain_) {
                      const Wanted wanted = *std::exchange(readyAgain_, std::nullopt);
                      prepareAhead(wanted.game, wanted.options, wanted.refresh);
                  }
              });
#endif
}

bool Launcher::readyFor(const Game& game, const LaunchOptions& options) const
{
    return ready_ && ready_->game == game && ready_->options == options;
}

QString Launcher::launch(const Game& game, const LaunchOptions& options, unsigned long userTime)
{
    // What the options alone rule out needs no look at the files.
    const LaunchBuild check = buildLaunchCommand(game.folder, std::string_view(kProgramName), options);
    if (!check.ok())
        return text(check.error);
    ++pending_;
#ifndef _WIN32
    // Made ready before: the click only tells it to go.
    if (readyFor(game, options) && ready_->start->environmentUnchanged()) {
        const std::shared_ptr<Ready> ready = std::exchange(ready_, nullptr);
        if (ready->start->go()) {
            struct Outcome {
                std::shared_ptr<Started> started;
                bool lookAgain = false;
            };
            whenReady(this, offThread<Outcome>([ready] {
                          Outcome outcome;
                          outcome.started = std::make_shared<Started>(ready->start->started(outcome.lookAgain));
                          return outcome;
                      }),
                      [this, ready, game, options, userTime](const Outcome& outcome) {
                          if (!outcome.lookAgain) {
                              begun(ready->p, outcome.started, userTime);
                              return;
                          }
                          // The program or its folder went since: looked for again, as a click
                          // with nothing ready does.
                          whenReady(this, offThread<Prepared>([game, options] {
                                        return prepareApart(game, options, FoundProgram {});
                                    }),
                                    [this, userTime](const Prepared& p) { prepared(p, userTime); });
                      });
            return {};
        }
    }
    ready_.reset(); // for other options, or Kestrune's environment changed
#endif
    const FoundProgram known = known_ && known_->game == game ? known_->program : FoundProgram {};
    whenReady(this, offThread<Prepared>([game, options, known] { return prepareApart(game, options, known); }),
              [this, userTime](const Prepared& p) { prepared(p, userTime); });
    return {};
}

void Launcher::learn(const Prepared& p)
{
    // What the start found is what the tooltip shows from now on.
    if (known_ && known_->game == p.game && !p.program.empty()) {
        known_->program = p.program;
        if (!p.look.program.empty())
            known_->look = p.look;
    }
}

void Launcher::prepared(const Prepared& p, unsigned long userTime)
{
    learn(p);
    if (!p.problem.isEmpty()) {
        finishOne();
        emit refused(p.problem);
        return;
    }
    if (!p.askJfsw) {
        start(p, userTime);
        return;
    }
    const QString folder = shownFolder(p.game.folder);
    QString question
        = QStringLiteral("%1 reads the game's data only from its own folders. May it use the game folder %2 as "
                         "its own?\n\nIt will then keep its settings, saves and log there. Kestrune marks the folder "
                         "for it with an empty file named %3.")
              .arg(named(p.program), folder, text(std::string(kJfswOwnFolderFile)));
    if (p.jfswConfig)
        question += QStringLiteral("\n\njfsw will rewrite the folder's sw.cfg when it ends; Kestrune first keeps a "
                                   "copy of it as %1.")
                        .arg(text(std::string(kJfswConfigBackup)));
    if (!ask_) {
        finishOne();
        emit refused(QStringLiteral("%1 was not started: it needs your Yes to use the game folder %2 as its own.")
                         .arg(named(p.program), folder));
        return;
    }
    ask_(question, [this, p, userTime, guard = QPointer<Launcher>(this)](bool yes) {
        if (!guard)
            return;
        if (!yes) {
            finishOne(); // nothing written, nothing started
            return;
        }
        const NativePath gameFolder = p.game.folder;
        whenReady(this, offThread<std::string>([gameFolder] { return letJfswUseFolderApart(gameFolder); }),
                  [this, p, userTime](const std::string& problem) {
                      if (!problem.empty()) {
                          finishOne();
                          emit refused(problem.starts_with(kSilentMark)
                                           ? QStringLiteral("%1 was not started: %2.")
                                                 .arg(named(p.program), text(problem.substr(kSilentMark.size())))
                                           : QStringLiteral("%1 was not started: Kestrune %2 in the game folder %3.")
                                                 .arg(named(p.program), text(problem), shownFolder(p.game.folder)));
                          return;
                      }
                      start(p, userTime);
                  });
    });
}

void Launcher::start(const Prepared& p, unsigned long userTime)
{
    // The start enters the game folder and reads the program file: off the
    // window's thread, which a folder that does not answer would hold.
    const StartPlan plan = p.plan;
    whenReady(this, offThread<std::shared_ptr<Started>>([plan, log = gameLogPath(), own = currentEnvironment()] {
                  return std::make_shared<Started>(startProgram(plan.program, plan.arguments, plan.workingFolder,
                                                                log, plan.environment, own));
              }),
              [this, p, userTime](const std::shared_ptr<Started>& started) { begun(p, started, userTime); });
}

void Launcher::begun(const Prepared& p, const std::shared_ptr<Started>& started, unsigned long userTime)
{
    finishOne();
    if (!started->ok()) {
        emit refused(text(started->error) + QStringLiteral("\n\nCheck the game folder and its program on the Setup page."));
        return;
    }
    const qint64 pid = started->pid;
    looked_[pid] = p.looked;
    watch_->watch(started->pid, userTime);
    games_->watch(std::move(started->child), p.shown, p.ownLog);
    emit this->started(pid);
}

// The count is held at zero or above.
void Launcher::finishOne() { pending_ = std::max(0, pending_ - 1); }

} // namespace kestrune::platform
