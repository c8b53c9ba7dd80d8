#pragma once
// The program's QApplication, at a scale at which its five windows fit the
// screen. The desktop (or QT_SCALE_FACTOR) gives the scale; where one of the
// windows would not fit the primary screen's available area at it (a small
// screen at 2x, a laptop's at 3x), the whole program draws at the largest
// whole scale at which all five do, so that every window shows whole, "Ok"
// included, and the text keeps its square pixels.

#include <QApplication>
#include <QByteArray>

#include <optional>
#include <vector>

namespace kestrune::app {

class Application {
public:
    // Makes the QApplication from the command line, as QApplication(argc,
    // argv) does; made again at a lower scale if the windows do not fit.
    Application(int& argc, char** argv);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    QApplication& qt() { return *app_; }

    // The scale the desktop asked for when it was lowered to fit, else 0.
    qreal scaleLoweredFrom() const { return loweredFrom_; }

private:
    // A copy of the command line for one QApplication, which takes away the
    // arguments it reads.
    struct Arguments {
        explicit Arguments(const std::vector<QByteArray>& words);
        std::vector<QByteArray> words;
        std::vector<char*> pointers;
        int count = 0;
    };

    std::vector<QByteArray> words_;
    std::optional<Arguments> arguments_;
    std::optional<QApplication> app_;
    qreal loweredFrom_ = 0;
};

} // namespace kestrune::app
