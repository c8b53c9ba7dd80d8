/*
 * Builds the QApplication, measures the primary screen with it, and where the windows need another
 * scale builds it again from a fresh copy of the command line.
 */
#include "app/application.h"

#include "app/program.h"
#include "decor/geometry.h"
#include "platform/toolkit.h"

#include <QScreen>

#include <cmath>

namespace kestrune::app {

Application::Arguments::Arguments(const std::vector<QByteArray>& given) : words(given)
{
    // data() detaches each copied word from the bytes shared with words_, so edits made through
    // the pointers stay in this copy.
    for (QByteArray& word : words)
        pointers.push_back(word.data());
    count = static_cast<int>(pointers.size());
    pointers.push_back(nullptr);
}

Application::Application(int& argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        words_.emplace_back(argv[i]);
    arguments_.emplace(words_);
    app_.emplace(arguments_->count, arguments_->pointers.data());

    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const qreal scale = screen->devicePixelRatio();
    const QSizeF area = QSizeF(screen->availableGeometry().size()) * scale;
    const QSize available(static_cast<int>(std::lround(area.width())), static_cast<int>(std::lround(area.height())));
    const qreal fitting = decor::fittingScale(scale, available, Program::windowSizes());
    if (fitting == scale)
        return;
    // Qt takes its scale factor when the application is made: a new one, at
    // the scale that fits, with the scale factor that gives it.
    bool given = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    // Goes before arguments_ is replaced, since the QApplication still refers to its count and
    // pointers.
    app_.reset();
    // With no factor set, scale 2 and a fitting scale of 1 give 1.0 * 1 / 2 = 0.5.
    platform::setScaleFactor((given && factor > 0 ? factor : 1.0) * fitting / scale);
    arguments_.emplace(words_);
    app_.emplace(arguments_->count, arguments_->pointers.data());
    loweredFrom_ = scale;
}

} // namespace kestrune::app
