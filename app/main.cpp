#include "app/program.h"
#include "platform/toolkit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    kestrune::platform::preferX11OnWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationVersion(QStringLiteral("1.3"));
    QApplication::setQuitOnLastWindowClosed(false); // only "Sayonara" ends the program
    // The splash shows no text at first: the font waits until it is on screen.
    kestrune::Program::applyLook(kestrune::Program::FontFit::AfterSplash);

    kestrune::Program program;
    program.start();
    return app.exec();
}
