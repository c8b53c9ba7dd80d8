// Takes a picture of every Kestrune window: it runs the real program on a copy
// of a game folder and works its windows as a person would, saving each one as
// a PNG once it is on screen. Needs an X server; tools/screenshots.sh gives it
// a private one.
//
//   kestrune_screenshots GAME_FOLDER OUTPUT_FOLDER [SUFFIX]
//
// SUFFIX goes after each picture's name ("@2x": main-run@2x.png).

#include "app/program.h"
#include "platform/helper_process.h"
#include "platform/toolkit.h"
#include "windows/main/folder_list.h"
#include "windows/main/main_window.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/config_viewer.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/splash_window.h"
#include "windows/secondary/form_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace kestrune::windows;

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& what) { throw Failure(what.toStdString()); }

// Lets the event loop run until done() holds, or fails after a while.
void waitFor(const std::function<bool()>& done, const QString& what, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            fail(QStringLiteral("timed out waiting for ") + what);
        QTest::qWait(20);
    }
}

template <typename T>
T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        fail(QStringLiteral("%1 has no %2").arg(window->objectName(), QLatin1String(name)));
    return found;
}

void click(QWidget* window, const char* button) { child<QAbstractButton>(window, button)->click(); }

class Camera {
public:
    Camera(QString folder, QString suffix) : folder_(std::move(folder)), suffix_(std::move(suffix)) {}

    // Saves window as it is on screen, once it is shown and painted.
    void take(QWidget* window, const QString& name)
    {
        if (!window)
            fail(name + QStringLiteral(": the window was not created"));
        waitFor([&] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
                name + QStringLiteral(" to be shown"));
        QTest::qWait(400); // the window manager's and the program's own repaints
        QPixmap picture = window->screen()->grabWindow(window->winId());
        const QSize expected = window->size() * window->devicePixelRatio();
        if (picture.size() != expected) // not on this screen as a whole: draw it instead
            picture = window->grab();
        const QString file = folder_ + QLatin1Char('/') + name + suffix_ + QStringLiteral(".png");
        if (!picture.save(file, "PNG"))
            fail(QStringLiteral("cannot write ") + file);
        std::printf("%s (%dx%d)\n", qPrintable(file), picture.width(), picture.height());
    }

private:
    QString folder_;
    QString suffix_;
};

// A copy of the game folder under a neutral name, and Kestrune.cfg naming it in
// the current folder, where the program reads it.
QString prepareRun(const QTemporaryDir& run, const QString& gameFolder)
{
    const QDir source(gameFolder);
    if (!source.exists())
        fail(QStringLiteral("no game folder ") + gameFolder);
    const QString game = run.filePath(QStringLiteral("games/sw"));
    if (!QDir().mkpath(game))
        fail(QStringLiteral("cannot make ") + game);
    for (const QString& name : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(name), game + QLatin1Char('/') + name))
            fail(QStringLiteral("cannot copy ") + source.filePath(name));
    QFile cfg(run.filePath(QStringLiteral("Kestrune.cfg")));
    if (!cfg.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + cfg.fileName());
    cfg.write("\"" + QDir::toNativeSeparators(game + QLatin1Char('/')).toUtf8() + "\"\r\n");
    cfg.close();
    if (!QDir::setCurrent(run.path()))
        fail(QStringLiteral("cannot change into ") + run.path());
    return game;
}

void doubleClickItem(QAbstractItemView* list, const QString& text)
{
    // The lists read their folders on a worker thread: wait for the name.
    QModelIndexList items;
    waitFor([&] {
        items = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchFixedString);
        return !items.isEmpty();
    }, QStringLiteral("%1 to list %2").arg(list->objectName(), text));
    list->setCurrentIndex(items.first());
    list->scrollTo(items.first());
    // A list that has just been shown lays its items out on the event loop.
    waitFor([&] { return list->visualRect(items.first()).isValid(); },
            list->objectName() + QStringLiteral(" to lay out its items"));
    const QPoint centre = list->visualRect(items.first()).center();
    // A double-click counts on the item that the first press chose.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

void takeAll(const QString& gameFolder, const QString& output, const QString& suffix)
{
    QTemporaryDir run(QDir::tempPath() + QStringLiteral("/kestrune-XXXXXX"));
    if (!run.isValid())
        fail(QStringLiteral("cannot make a temporary folder: ") + run.errorString());
    const QString game = prepareRun(run, gameFolder);
    if (!QDir().mkpath(output))
        fail(QStringLiteral("cannot make ") + output);
    Camera camera(output, suffix);

    kestrune::app::Program program;
    program.start();

    // The splash, once it has drawn everything and offers "Ok".
    Form5* splash = program.splash();
    waitFor([&] { return !splash->timer1()->isActive() && splash->command1()->isVisible(); },
            QStringLiteral("the splash to finish drawing"));
    camera.take(splash, QStringLiteral("splash"));
    splash->command1()->click();

    Form1* main = program.mainWindow();
    if (!main)
        fail(QStringLiteral("\"Ok\" on the splash did not open the main window"));
    auto* tabs = child<TabControl>(main, "SSTab1");

    tabs->setCurrentIndex(0);
    camera.take(main, QStringLiteral("main-run"));

    // Options: no monsters, and a map chosen from the game folder.
    tabs->setCurrentIndex(1);
    click(main, "monst");
    click(main, "usemap");
    doubleClickItem(child<QAbstractItemView>(main, "Mapper"), QStringLiteral("arena.map"));
    if (child<QCheckBox>(main, "usemap")->text() != QStringLiteral("arena.map"))
        fail(QStringLiteral("a double-click on arena.map did not choose it"));
    camera.take(main, QStringLiteral("main-options"));

    // Setup: the lists opened on the game folder, sw.exe double-clicked.
    tabs->setCurrentIndex(2);
    click(main, "Command8");
    auto* dir1 = child<FolderList>(main, "Dir1");
    dir1->setPath(QDir::toNativeSeparators(game));
    waitFor([&] { return dir1->path() == QDir::toNativeSeparators(game); },
            QStringLiteral("the folder list to open ") + game);
    doubleClickItem(child<QAbstractItemView>(main, "File1"), QStringLiteral("sw.exe"));
    if (!child<QPushButton>(main, "Command5")->isEnabled())
        fail(QStringLiteral("a double-click on sw.exe did not arm \"Save changes\""));
    camera.take(main, QStringLiteral("main-setup"));

    tabs->setCurrentIndex(3);
    camera.take(main, QStringLiteral("main-exit"));

    // The viewer, from the Options page.
    tabs->setCurrentIndex(1);
    click(main, "Command4");
    waitFor([&] { return program.viewer() && program.viewer()->isVisible(); },
            QStringLiteral("the viewer to read sw.cfg"));
    camera.take(program.viewer(), QStringLiteral("viewer"));
    program.viewer()->command1()->click();
    waitFor([&] { return main->isVisible(); }, QStringLiteral("the viewer's \"Ok\""));

    // Help, with the answer about the folder's format.
    tabs->setCurrentIndex(3);
    click(main, "Command7");
    Form4* help = program.help();
    if (!help)
        fail(QStringLiteral("\"Help\" did not open the help window"));
    waitFor([&] { return help->isVisible(); }, QStringLiteral("the help window"));
    QTest::mouseClick(help->question(4), Qt::LeftButton);
    if (help->text1()->toPlainText().isEmpty())
        fail(QStringLiteral("a click on question 4 showed no answer"));
    camera.take(help, QStringLiteral("help"));
    help->command1()->click();
    waitFor([&] { return main->isVisible(); }, QStringLiteral("the help window's \"Ok\""));

    click(main, "Command3");
    camera.take(program.about(), QStringLiteral("about"));
    program.about()->command1()->click();
    waitFor([&] { return main->isVisible(); }, QStringLiteral("the about box's \"Ok\""));

    click(main, "Command2"); // "Sayonara"
    QTest::qWait(50);
}

} // namespace

int main(int argc, char** argv)
{
    // The lists' helper processes are this program run again, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    kestrune::platform::preferX11OnWayland();
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s GAME_FOLDER OUTPUT_FOLDER [SUFFIX]\n", argv[0]);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    try {
        takeAll(QDir(QString::fromLocal8Bit(argv[1])).absolutePath(),
                QDir(QString::fromLocal8Bit(argv[2])).absolutePath(),
                argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "kestrune_screenshots: %s\n", failure.what());
        return 1;
    }
    return 0;
}
