// main() for the window tests: one QApplication with the program's look, on
// the offscreen platform unless a test run chose another.

#include "app/program.h"
#include "platform/helper_process.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The lists' and the viewer's helper processes are this program run again, before anything of Qt is made.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kestrune's own settings (the remembered start options) in a folder of
    // the run's own, not the user's.
    const QTemporaryDir config(QDir::tempPath() + QStringLiteral("/kestrune-config-XXXXXX"));
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    return RUN_ALL_TESTS();
}
