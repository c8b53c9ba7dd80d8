/*
 * Adjusts the Qt environment for Kestrune itself and does the window work that Qt leaves to the
 * platform. The changes to QT_QPA_PLATFORM and QT_SCALE_FACTOR are remembered in file-level flags,
 * so that restoreStartEnvironment can put back what was there before. Qt reads both variables
 * while the application object is constructed, so they have to be set before that. Task bar and
 * focus requests go through Qt and, on xcb, on to the Xlib helpers.
 */
#include "platform/toolkit.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWindow>

#if QT_CONFIG(xcb)
#include "platform/posix/x11_windows.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestrune::platform {

namespace {

// Set by preferX11OnWayland: QT_QPA_PLATFORM was changed, and whether it was
// there before (empty) or not at all.
bool platformChosenHere = false;
bool platformWasEmpty = false;
// Set by setScaleFactor: QT_SCALE_FACTOR was changed, and what it was before.
bool scaleChosenHere = false;
bool scaleWasSet = false;
QByteArray scaleBefore;

} // namespace

// Acts only when both display servers are reachable and the user named no platform; an empty
// QT_QPA_PLATFORM counts as none.
void preferX11OnWayland()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("WAYLAND_DISPLAY") && set("DISPLAY") && !set("QT_QPA_PLATFORM")) {
        platformChosenHere = true;
        // The variable is unset or empty at this point, so a non-null result means empty. This has
        // to be read before qputenv replaces it.
        platformWasEmpty = std::getenv("QT_QPA_PLATFORM") != nullptr;
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

void setScaleFactor(qreal factor)
{
    // Only the first call saves the old value; a second one would otherwise save the factor set
    // here as if it were the user's.
    if (!scaleChosenHere) {
        scaleChosenHere = true;
        scaleWasSet = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
        scaleBefore = qgetenv("QT_SCALE_FACTOR");
    }
    // 17 significant digits bring a double back exactly when it is parsed again.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 17));
}

void restoreStartEnvironment()
{
    // Set but empty and not set at all are different states to a child process, so each is
    // restored as it was.
    if (platformChosenHere && platformWasEmpty)
        qputenv("QT_QPA_PLATFORM", "");
    else if (platformChosenHere)
        qunsetenv("QT_QPA_PLATFORM");
    platformChosenHere = false;
    if (scaleChosenHere && scaleWasSet)
        qputenv("QT_SCALE_FACTOR", scaleBefore);
    else if (scaleChosenHere)
        qunsetenv("QT_SCALE_FACTOR");
    // With the flag cleared, another restore changes nothing, and a later setScaleFactor saves the
    // value afresh.
    scaleChosenHere = false;
}

void keepOutOfTaskBar(QWindow* window)
{
#if QT_CONFIG(xcb)
    // The native interface is null when Qt runs on a platform other than xcb, and then nothing is
    // asked.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (window && x11 && x11->display())
        x11::keepOutOfTaskBar(x11->display(), static_cast<unsigned long>(window->winId()));
#else
    (void)window;
#endif
}

#if QT_CONFIG(xcb)
namespace {

void requestActivation(QWindow* window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->display())
        x11::requestActivation(x11->display(), static_cast<unsigned long>(window->winId()));
}

// Asks for the focus once the window is exposed: by then the manager has taken
// the window on, and would ignore a request made before.
class ActivateWhenExposed : public QObject {
public:
    // The window is also the parent, so this object goes with it if it is never exposed, and
    // window_ does not dangle.
    explicit ActivateWhenExposed(QWindow* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window_->isExposed()) {
            // Removed first so that later expose events do not ask again. Deletion is deferred
            // because this object's own eventFilter is still running.
            window_->removeEventFilter(this);
            requestActivation(window_);
            deleteLater();
        }
        // The event is passed on, as the window still has to paint.
        return false;
    }

private:
    QWindow* window_;
};

} // namespace
#endif

void takeFocus(QWindow* window)
{
    if (!window)
        return;
    window->requestActivate();
#if QT_CONFIG(xcb)
    // The platform in use is checked at run time, since a build with xcb support may be running on
    // Wayland.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (window->isExposed())
        requestActivation(window);
    else if (!window->findChild<ActivateWhenExposed*>(QString(), Qt::FindDirectChildrenOnly))
        new ActivateWhenExposed(window);
#endif
}

QString missingDisplay(int argc, char** argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // The command line overrides the environment and the last option wins. Stopping one short of
    // argc keeps argv[i + 1] a real argument.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Only xcb and wayland need a session; the others (offscreen, vnc, eglfs) do not.
    const QString name = platform.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
    // For "wayland;xcb" only "wayland" is looked at; the prefix match also takes in "wayland-egl".
    // An empty name leaves the choice to Qt, which counts as needing a session.
    const bool needsSession = name.isEmpty() || name.startsWith(QLatin1String("xcb"))
        || name.startsWith(QLatin1String("wayland"));
    if (needsSession && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return QStringLiteral("Kestrune needs a graphical session, and there is none here: neither DISPLAY "
                              "(X11) nor WAYLAND_DISPLAY (Wayland) is set. Start it from your desktop, or "
                              "from a terminal in it.");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return {};
}

bool openAddress(const QString& address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

QThreadPool* fileSystemPool()
{
    // Never deleted: a pool's destructor waits for its threads.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        // At least four threads, even on two cores, because file system calls spend their time
        // waiting and a stuck one holds its thread.
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

} // namespace kestrune::platform
