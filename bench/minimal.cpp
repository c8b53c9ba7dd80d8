// The peers Kestrune is measured against: the least a Qt Widgets program does
// for the same job.
//
//   kestrune_bench_minimal                 one frameless 416 x 219 window, filled
//                                          in its first paint; the program ends
//                                          right after that paint (start-up)
//   kestrune_bench_minimal --spawn PROGRAM a window with a label "here" whose
//                                          release starts PROGRAM with
//                                          posix_spawn ("here")
//   kestrune_bench_minimal --viewer FILE   a window with a button whose click
//                                          reads FILE whole and shows it in a
//                                          QPlainTextEdit window of the
//                                          viewer's size (the viewer)
// The last two run until they are ended.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class Window : public QWidget {
public:
    Window() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) { setFixedSize(416, 219); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::black);
        // Once this paint has reached the screen: quit() itself would close the
        // window before the painted pixels are sent.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

// The plainest "here": its release starts the program, nothing else.
class SpawnLabel : public QLabel {
public:
    explicit SpawnLabel(std::string program) : QLabel(QStringLiteral("here")), program_(std::move(program))
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFixedSize(kSpawnWidth, kSpawnHeight);
        setAlignment(Qt::AlignCenter);
    }
    static constexpr int kSpawnWidth = 120, kSpawnHeight = 40;

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        char* argv[] = {program_.data(), nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv, environ);
        // Reaped once it has ended, as any program does with its children.
        QTimer::singleShot(200, this, [pid] { waitpid(pid, nullptr, WNOHANG); });
    }

private:
    std::string program_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--spawn") == 0) {
        SpawnLabel here(argv[2]);
        here.show();
        return app.exec();
    }
    if (argc == 3 && std::strcmp(argv[1], "--viewer") == 0) {
        // The button's window: the viewer's size stands out from it (307 x 417).
        QPushButton view(QStringLiteral("View sw.cfg"));
        view.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        view.setFixedSize(120, 40);
        std::unique_ptr<QPlainTextEdit> shown;
        const QString file = QString::fromLocal8Bit(argv[2]);
        QObject::connect(&view, &QPushButton::clicked, [&] {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                return;
            shown = std::make_unique<QPlainTextEdit>();
            shown->setFixedSize((4605 + 7) / 15, (6255 + 7) / 15);
            shown->setPlainText(QString::fromLatin1(in.readAll()));
            shown->show();
        });
        view.show();
        return app.exec();
    }
    Window window;
    window.show();
    return app.exec();
}
