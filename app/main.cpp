#include "app/program.h"
#include "platform/toolkit.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (const QString missing = kestrune::platform::missingDisplay(argc, argv); !missing.isEmpty()) {
        std::fprintf(stderr, "kestrune: %s\n", qPrintable(missing));
        return 1;
    }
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
