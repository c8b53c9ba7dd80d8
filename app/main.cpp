#include "app/application.h"
#include "app/command_line.h"
#include "app/play.h"
#include "app/program.h"
#include "platform/console.h"
#include "platform/helper_process.h"
#include "platform/toolkit.h"

#include <QApplication>

#include <cstdio>
#include <sstream>

int main(int argc, char** argv)
{
    // A helper process's work, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    // Without arguments there is nothing to read. The standard streams are not
    // used (their set-up at start alone touches a third of a megabyte of the
    // C++ library): what the arguments ask for is written once they are read.
    bool play = false;
    if (argc > 1) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = kestrune::app::handleCommandLine(argc, argv, out, err, &play);
        if (status >= 0) {
            kestrune::platform::printToConsole(out.str(), err.str());
            return status;
        }
    }
    if (const QString missing = kestrune::platform::missingDisplay(argc, argv); !missing.isEmpty()) {
        std::fprintf(stderr, "kestrune: %s\n", qPrintable(missing));
        return 1;
    }
    kestrune::platform::preferX11OnWayland();
    // At a scale at which all five windows fit the screen.
    kestrune::app::Application app(argc, argv);
    // What Kestrune chose for itself is not for the game it starts.
    kestrune::platform::restoreStartEnvironment();
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRUNE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false); // only "Sayonara" ends the program
    if (play) {
        // The game at once, no window of Kestrune's but a message.
        kestrune::app::Program::applyLook();
        kestrune::app::Player player;
        player.start();
        return QApplication::exec();
    }
    // The splash shows no text at first: the font waits until it is on screen.
    kestrune::app::Program::applyLook(kestrune::app::Program::FontFit::AfterSplash);

    kestrune::app::Program program;
    program.start();
    return QApplication::exec();
}
