// A stand-in for the game, for the tests and the demo folder. It records how it
// was started and shows an ordinary window that says what it was given.
//
//   KESTRUNE_STANDIN_RECORD   file to write: the working folder on the first
//                             line (its bytes, as the system gives them),
//                             then one argument a line, its bytes too;
//                             beside it, <file>.state holds the window's
//                             state
//   KESTRUNE_STANDIN_PROGRAM  file to write the program's path into, as the
//                             system started it (argv[0]), byte for byte
//   KESTRUNE_STANDIN_SECONDS  end after this many seconds
//   KESTRUNE_STANDIN_FDS      file to write the descriptors it was started
//                             with into, one a line, before it opens any
//   KESTRUNE_STANDIN_STAMP    file to add the monotonic clock (ns) to, a
//                             line at the first instruction of main
//   KESTRUNE_STANDIN_END      how it ends, as a game that cannot start does:
//                             "segv" (a segmentation fault), "fail" (a line on
//                             standard error, then status 1) or "ok" (a line
//                             on standard output, then status 0); at once, or
//                             after KESTRUNE_STANDIN_SECONDS when that is set
//   KESTRUNE_STANDIN_LOG      with "fail", the file its error lines go to in
//                             place of standard error, as a game that keeps a
//                             log of its own and says nothing on its output
//   KESTRUNE_STANDIN_LOG_LINES  lines the stand-in writes to
//                             KESTRUNE_STANDIN_LOG as it starts, as a game
//                             writes its own log anew: a line "..." waits a
//                             second before the lines after it are added.
//                             Meanwhile it goes on as asked; with neither
//                             KESTRUNE_STANDIN_END nor _SECONDS it keeps
//                             running until it is ended, as a game does that
//                             shows its fatal error in a box of its own
//   KESTRUNE_STANDIN_DELAY    show the window only after this many seconds
//                             (a game that loads for a while)
//   KESTRUNE_STANDIN_ENVIRONMENT  file to write the environment into, one
//                             NAME=value a line, as it was given; it
//                             appears whole

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

QString envText(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Ends the program as KESTRUNE_STANDIN_END asks; returns when it asks for nothing.
void endAsAsked()
{
    const char* end = std::getenv("KESTRUNE_STANDIN_END");
    if (!end)
        return;
    if (std::strcmp(end, "segv") == 0) {
        std::fprintf(stdout, "standin: loading the level\n");
        std::fflush(stdout);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (std::strcmp(end, "fail") == 0) {
        std::fprintf(stdout, "standin: starting\n");
        std::fflush(stdout);
        const char* own = std::getenv("KESTRUNE_STANDIN_LOG");
        FILE* errors = own && *own ? std::fopen(own, "w") : nullptr;
        std::fprintf(errors ? errors : stderr, "standin: Could not find the game data\nstandin: giving up\n");
        if (errors)
            std::fclose(errors);
        std::_Exit(1);
    } else if (std::strcmp(end, "ok") == 0) {
        std::fprintf(stdout, "standin: done\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
}

// Writes KESTRUNE_STANDIN_LOG_LINES to KESTRUNE_STANDIN_LOG, each part as it
// comes, on a thread of its own.
void writeOwnLog()
{
    const char* own = std::getenv("KESTRUNE_STANDIN_LOG");
    const char* lines = std::getenv("KESTRUNE_STANDIN_LOG_LINES");
    if (!own || !*own || !lines)
        return;
    std::thread([file = std::string(own), text = std::string(lines)] {
        FILE* log = std::fopen(file.c_str(), "w");
        if (!log)
            return;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (line == "...") {
                std::fflush(log);
                std::this_thread::sleep_for(std::chrono::seconds(1));
            } else {
                std::fprintf(log, "%s\n", line.c_str());
            }
            at = end + 1;
        }
        std::fclose(log);
    }).detach();
}

class GameWindow : public QWidget {
public:
    explicit GameWindow(QString stateFile) : stateFile_(std::move(stateFile)) {}

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange)
            writeState();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        writeState();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        writeState();
    }

private:
    void writeState()
    {
        if (stateFile_.isEmpty())
            return;
        const QSize screen = this->screen() ? this->screen()->geometry().size() : QSize();
        const QString text = QStringLiteral("maximized=%1\nactive=%2\ngeometry=%3x%4+%5+%6\nscreen=%7x%8\n"
                                            "fullscreen=%9\n")
                                 .arg(isMaximized() ? 1 : 0)
                                 .arg(isActiveWindow() ? 1 : 0)
                                 .arg(frameGeometry().width())
                                 .arg(frameGeometry().height())
                                 .arg(frameGeometry().x())
                                 .arg(frameGeometry().y())
                                 .arg(screen.width())
                                 .arg(screen.height())
                                 .arg(isFullScreen() ? 1 : 0);
        QSaveFile file(stateFile_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    }

    QString stateFile_;
};

} // namespace

int main(int argc, char** argv)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (const char* stamp = std::getenv("KESTRUNE_STANDIN_STAMP"); stamp && *stamp) {
        if (std::FILE* f = std::fopen(stamp, "a")) { // a line a start
            std::fprintf(f, "%lld\n", static_cast<long long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fclose(f);
        }
    }

    // Written beside, then renamed: whoever sees the file sees all of it.
    if (const char* file = std::getenv("KESTRUNE_STANDIN_ENVIRONMENT"); file && *file) {
        const std::string part = std::string(file) + ".part";
        if (std::FILE* f = std::fopen(part.c_str(), "w")) {
            for (char** entry = environ; *entry; ++entry)
                std::fprintf(f, "%s\n", *entry);
            if (std::fclose(f) == 0)
                std::rename(part.c_str(), file);
        }
    }

    // The arguments as the system passed them, before Qt looks at any of them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    char cwd[PATH_MAX];
    const QByteArray workingFolder = ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) : QByteArray();
    if (const char* file = std::getenv("KESTRUNE_STANDIN_FDS"); file && *file) {
        std::string open;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec).string().rfind("/proc/", 0) != 0) // not the listing's own
                open += entry.path().filename().string() + '\n';
        }
        if (std::FILE* f = std::fopen(file, "wb")) { // after the listing: this one is not among them
            std::fputs(open.c_str(), f);
            std::fclose(f);
        }
    }
    if (const char* file = std::getenv("KESTRUNE_STANDIN_PROGRAM"); file && *file) {
        if (std::FILE* f = std::fopen(file, "wb")) {
            std::fputs(argv[0], f);
            std::fclose(f);
        }
    }

    const QString record = envText("KESTRUNE_STANDIN_RECORD");
    if (!record.isEmpty()) {
        QSaveFile file(record);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(workingFolder + '\n');
            for (int i = 1; i < argc; ++i)
                file.write(QByteArray(argv[i]) + '\n');
            file.commit();
        }
    }

    writeOwnLog();

    bool ok = false;
    const int seconds = envText("KESTRUNE_STANDIN_SECONDS").toInt(&ok);
    if (!ok || seconds <= 0)
        endAsAsked();

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    GameWindow window(record.isEmpty() ? QString() : record + QStringLiteral(".state"));
    window.setWindowTitle(QStringLiteral("Shadow Warrior (Kestrune demo stand-in)"));
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("<h2>Kestrune demo game</h2>"
                                            "<p>This is not Shadow Warrior: it is the stand-in that "
                                            "Kestrune's demo folder holds as sw.exe.</p>"));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* given = new QLabel(QStringLiteral("Working folder: %1\nArguments: %2")
                                 .arg(QString::fromLocal8Bit(workingFolder),
                                      arguments.isEmpty() ? QStringLiteral("(none)")
                                                          : arguments.join(QStringLiteral("  "))));
    given->setObjectName(QStringLiteral("arguments"));
    given->setTextInteractionFlags(Qt::TextSelectableByMouse);
    given->setWordWrap(true);
    layout->addWidget(given);
    auto* quit = new QPushButton(QStringLiteral("Quit"));
    QObject::connect(quit, &QPushButton::clicked, &app, &QApplication::quit);
    layout->addWidget(quit);
    layout->addStretch();
    window.resize(480, 320);
    bool delayed = false;
    const int delay = envText("KESTRUNE_STANDIN_DELAY").toInt(&delayed);
    if (delayed && delay > 0)
        QTimer::singleShot(delay * 1000, Qt::PreciseTimer, &window, &QWidget::show); // a coarse one may come 5 % early
    else
        window.show();

    if (ok && seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, [&app] {
            endAsAsked();
            app.quit();
        });
    return app.exec();
}
