/*
 * Launches the stored game and ends the program once the game is up. start() reads the folder and
 * the remembered options, then waits for the launcher's look-up; a worker thread checks the
 * remembered map, and go() launches with the result. From then on the connections made in the
 * constructor decide the end, through done() or fail(). Both share failed_, so after a failure has
 * been told no later event can report success.
 */
#include "app/play.h"

#include "core/game_folder_store.h"
#include "core/grp_identity.h"
#include "core/utf8.h"
#include "decor/message_box.h"
#include "platform/activation_watch.h"
#include "platform/game_watch.h"
#include "platform/addon_search.h"
#include "platform/folder_names.h"
#include "platform/helper_process.h"
#include "platform/map_packs.h"
#include "platform/off_thread.h"
#include "windows/main/options_memory.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::app {

namespace {

// The remembered map or add-on, if the game folder still holds it, as the
// Options page's map list would find it (read in helpers); one gone since is
// no map. The add-on is told by its size and CRC32 again.
kestrune::LaunchOptions withMapAsNow(kestrune::LaunchOptions o, const kestrune::NativePath& folder, kestrune::Port port)
{
    if (!o.useMap || o.map.empty())
        return o;
    const std::string map = o.map;
    const std::string pack = o.mapPack;
    // Cleared first and put back only on a match, so a failed or empty search leaves no map
    // chosen.
    o.useMap = false;
    o.map.clear();
    o.mapPack.clear();
    std::error_code ec;
    const std::filesystem::path where = folder.empty() ? std::filesystem::current_path(ec) : folder.path();
    // A name with a slash counts as packed even when no pack was remembered. Pack and name must
    // both match, since two packs can hold maps of the same name.
    if (!pack.empty() || map.find('/') != std::string::npos) {
        const kestrune::platform::PackedMapSearch found = kestrune::platform::packedMapsApart(where, port);
        for (const kestrune::platform::PackedMap& packed : found.maps)
            if (packed.pack == pack && packed.name == map) {
                o.useMap = true;
                o.map = map;
                o.mapPack = pack;
            }
        return o;
    }
    const QByteArray bytes = folder.empty() ? QFile::encodeName(QString::fromStdString(kestrune::pathToUtf8(where)))
                                            : QByteArray::fromStdString(folder.bytes());
    // The lists come back in the order of the two filters: files[0] for maps, files[1] for GRP
    // files. Either pointer can be null, which the loops test before reading.
    const kestrune::platform::FolderNames names = kestrune::platform::readFolderNamesApart(
        bytes, false, {kestrune::platform::isMapName, kestrune::platform::isGrpName}, {});
    if (!names.error.isEmpty() || names.files.size() < 2)
        return o;
    for (qsizetype i = 0; names.files[0] && i < names.files[0]->size(); ++i)
        if (names.files[0]->bytesAt(i) == map) {
            o.useMap = true;
            o.map = map;
            return o;
        }
    if (!kestrune::playsAddons(port))
        return o;
    std::vector<std::string> grps;
    for (qsizetype i = 0; names.files[1] && i < names.files[1]->size(); ++i)
        grps.emplace_back(names.files[1]->bytesAt(i));
    // addon.known is taken from this search, so the launch uses what the file is now and not what
    // was remembered.
    for (const kestrune::platform::FoundAddon& addon : kestrune::platform::addonsInApart(where, grps, port).addons)
        if (addon.file.bytes() == map) {
            o.useMap = true;
            o.map = map;
            o.addon = addon.known;
        }
    return o;
}

} // namespace

Player::Player() : launcher_(new kestrune::platform::Launcher(this))
{
    connect(launcher_, &kestrune::platform::Launcher::refused, this, &Player::fail);
    // Ends with the game started: its window in front and no early failure.
    const auto endIfStarted = [this] {
        // Checked after both the timer and the activation, so the two may come in either order: a
        // window in front before the timer fires changes nothing yet, and the timer's own check
        // then ends the program.
        if (activated_ && earlyOver_ && !launcher_->activationWatch()->heldByStartup())
            QMetaObject::invokeMethod(this, &Player::done, Qt::QueuedConnection);
    };
    connect(launcher_, &kestrune::platform::Launcher::started, this, [this, endIfStarted] {
        QTimer::singleShot(kestrune::platform::GameWatch::kEarlyMs + 500, this, [this, endIfStarted] {
            earlyOver_ = true;
            endIfStarted();
        });
    });
    connect(launcher_->activationWatch(), &kestrune::platform::ActivationWatch::activated, this,
            [this, endIfStarted] {
                activated_ = true;
                endIfStarted();
            });
    connect(launcher_, &kestrune::platform::Launcher::gameFailed, this, &Player::fail);
    launcher_->setAsk([](const QString& question, std::function<void(bool)> answered) {
        decor::askYesNo(nullptr, question, std::move(answered));
    });
    // A question answered No starts nothing: nothing is pending then.
    connect(qApp, &QApplication::lastWindowClosed, this, [this] {
        // Queued, so that whatever closed the window finishes first, such as a Yes that goes on to
        // launch; the launcher's state is read only after that.
        QMetaObject::invokeMethod(this, [this] {
            if (launcher_->pending() == 0 && !launcher_->activationWatch()->isWatching() && !failed_)
                done();
        }, Qt::QueuedConnection);
    });
    connect(launcher_->activationWatch(), &kestrune::platform::ActivationWatch::finished, this, [this] {
        // A game that ended at once has its failure told by the game watch
        // right after: it comes first.
        QMetaObject::invokeMethod(this, [this] {
            if (!failed_)
                done();
        }, Qt::QueuedConnection);
    });
}

void Player::start()
{
    const kestrune::FolderRead read = kestrune::readGameFolder(kestrune::kConfigFileName);
    if (!read.error.empty()) {
        fail(QString::fromStdString(read.error));
        return;
    }
    game_ = {read.gamePath, kestrune::NativePath(read.program)};
    const windows::OptionsMemory memory;
    // The options are copied because memory goes away when start() returns. With nothing
    // remembered for the folder, options_ keeps its defaults.
    if (const kestrune::LaunchOptions* remembered = memory.recall(game_.folder))
        options_ = *remembered;
    // Connected before lookUp() is called, so that even a signal sent from inside that call is
    // caught.
    connect(launcher_, &kestrune::platform::Launcher::lookedUp, this, [this] {
        // The signal may come more than once. Only the first one that finds no look-up still
        // running goes on, which keeps the game from being launched twice.
        if (lookedUp_ || launcher_->lookingUp())
            return;
        lookedUp_ = true;
        const kestrune::Port port = launcher_->knownProgram(game_).port;
        const kestrune::LaunchOptions remembered = options_;
        const kestrune::NativePath folder = game_.folder;
        // The worker gets copies and touches no member of Player from its thread; go() receives
        // the result.
        kestrune::platform::whenReady(
            this, kestrune::platform::offThread<kestrune::LaunchOptions>([remembered, folder, port] {
                return withMapAsNow(remembered, folder, port);
            }),
            [this](const kestrune::LaunchOptions& options) { go(options); });
    });
    launcher_->lookUp(game_);
}

void Player::go(const kestrune::LaunchOptions& options)
{
    if (const QString problem = launcher_->launch(game_, options, 0); !problem.isEmpty())
        fail(problem);
}

void Player::fail(const QString& message)
{
    // Several paths lead here, and one failed start can take more than one of them; only the first
    // message is shown.
    if (failed_)
        return;
    // Set before box.exec(), whose nested event loop can still deliver queued calls to done();
    // they find the flag and do nothing.
    failed_ = true;
    std::fprintf(stderr, "kestrune: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrune"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("problem"));
    box.exec();
    QApplication::exit(1);
}

void Player::done()
{
    if (!failed_)
        QApplication::exit(0);
}

} // namespace kestrune::app
