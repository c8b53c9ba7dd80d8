// The floor for the start-up figures: the least a Qt Widgets program does to
// put a window of the splash's size on the screen. One frameless 416 × 219
// window, filled in its first paint; the program ends right after that paint.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.show();
    return app.exec();
}
