// The classic face at every scale, and the scale the program takes on a
// screen too small for it. The program runs in a child process for each scale
// (QT_SCALE_FACTOR, offscreen) and saves pictures of its controls; at 2 and 3
// they must be those of 1 with every pixel a square, at 1.5 the text must be
// drawn at the scaled size, not in the cut of 1 on a larger grid. On a private
// X server with openbox the pointer goes over "here" and away, as a person
// moves it, at 1, 2 and 3. On screens of a given size (the offscreen
// platform's, and Xvfb's) the program made as main() makes it shows all five
// windows whole.
//
//   scale_tests --capture FOLDER    the child: saves the pictures in FOLDER
//   scale_tests --fit               the child: shows the five windows, prints where
//   scale_tests --hover FOLDER      the child: the pointer over "here" and away

#include "app/application.h"
#include "app/program.h"
#include "decor/settings.h"
#include "platform/helper_process.h"
#include "platform/toolkit.h"
#include "windows/main/main_window.h"
#include "windows/main/run_page.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/config_viewer.h"
#include "windows/secondary/form_label.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/splash_window.h"
#include "xserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#ifdef KESTRUNE_WITH_XTEST
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

using namespace kestrune::windows;

namespace {

QString self; // this program, for the children

// The pictures a child takes, by file name.
const char* const kTabRow = "tab-row.png"; // the main window's four tabs
const char* const kSentence = "run-sentence.png"; // the Run page's sentence (one colour, word-wrapped)
const char* const kCredit = "about-credit.png"; // the about window's centred lines
const char* const kQuestion = "help-question.png"; // the help window's first question, white on its own
const char* const kPictures[] = {kTabRow, kSentence, kCredit, kQuestion};

// The pictures of "here" a child on the X server takes: before the pointer
// comes, under it, and once the pointer has left and Timer69 has ticked.
const char* const kHereBefore = "here-before.png";
const char* const kHereHovered = "here-hovered.png";
const char* const kHereAfter = "here-after.png";

int capture(const QString& folder)
{
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    // A folder of its own, without Kestrune.cfg: the main window starts empty.
    QTemporaryDir run;
    if (!run.isValid() || !QDir::setCurrent(run.path()))
        return 3;
    const auto save = [&folder](const QPixmap& picture, const char* name) {
        return picture.save(folder + QLatin1Char('/') + QLatin1String(name), "PNG");
    };

    Form1 main;
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return 4;
    auto* tabs = main.findChild<TabControl*>(QStringLiteral("SSTab1"));
    auto* sentence = main.findChild<QLabel*>(QStringLiteral("Label2"));
    if (!tabs || !sentence)
        return 5;
    const int tabRowHeight = tabs->tabRect(0).height();
    bool saved = save(tabs->grab(QRect(0, 0, tabs->width(), tabRowHeight)), kTabRow);
    saved = save(sentence->grab(), kSentence) && saved;

    Form3 about;
    about.show();
    if (!QTest::qWaitForWindowExposed(&about))
        return 4;
    auto* credit = about.findChild<FormLabel*>(QStringLiteral("Label2"));
    if (!credit)
        return 5;
    saved = save(credit->grab(), kCredit) && saved;

    Form4 help;
    help.show();
    if (!QTest::qWaitForWindowExposed(&help))
        return 4;
    saved = save(help.question(1)->grab(), kQuestion) && saved;
    return saved ? 0 : 6;
}

// The child of --fit: the program's application made as main() makes it, then
// each of the five windows shown in turn. Prints the scale, QT_SCALE_FACTOR as
// the game would get it, and a line for each window; fails unless every
// window and its "Ok" lie within the screen's available area.
int fit(int& argc, char** argv)
{
    kestrune::app::Application application(argc, argv);
    kestrune::platform::restoreStartEnvironment();
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    QTemporaryDir run;
    if (!run.isValid() || !QDir::setCurrent(run.path()))
        return 3;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 3;
    const QRect available = screen->availableGeometry();
    std::printf("scale %g\n", screen->devicePixelRatio());
    std::printf("QT_SCALE_FACTOR %s\n",
                qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").constData() : "unset");

    Form5 splash;
    Form1 main;
    Form2 viewer;
    Form4 help;
    Form3 about;
    const struct {
        QWidget* window;
        QWidget* ok; // the control at its bottom
    } windows[] = {{&splash, splash.command1()},
                   {&main, &main},
                   {&viewer, viewer.command1()},
                   {&help, help.command1()},
                   {&about, about.command1()}};
    bool whole = true;
    for (const auto& w : windows) {
        w.window->show();
        if (!QTest::qWaitForWindowExposed(w.window))
            return 4;
        // The windows have no frame from the window manager, so their own
        // area is all that shows. (Qt's frame geometry is worked out from the
        // manager's window around this one, which can still be a pixel wide
        // when the window is exposed.)
        const QRect frame = w.window->geometry();
        const QRect ok(w.ok->mapToGlobal(QPoint(0, 0)), w.ok->size());
        const bool inside = available.contains(frame) && available.contains(ok);
        std::printf("%s %d,%d %dx%d%s\n", qPrintable(w.window->objectName()), frame.x(), frame.y(), frame.width(),
                    frame.height(), inside ? "" : " (not whole on the screen)");
        whole = whole && inside;
        w.window->hide();
    }
    std::fflush(stdout);
    return whole ? 0 : 7;
}

#ifdef KESTRUNE_WITH_XTEST
// Whether every pixel of image is the same: nothing drawn on it yet.
bool uniform(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

// Moves the X server's pointer to (x, y) of window, in its device pixels.
void movePointer(Display* d, unsigned long window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    XSync(d, False);
}

// The child of --hover, on a real X server: the pointer over "here" and away;
// saves the screen's pixels around "here" before, under the pointer and once
// it has left. Fails unless "here" turned bold and back, Timer69 bringing it back.
int hover(const QString& folder)
{
    QApplication::setQuitOnLastWindowClosed(false);
    kestrune::app::Program::applyLook();
    QTemporaryDir run;
    if (!run.isValid() || !QDir::setCurrent(run.path()))
        return 3;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 3;
    const std::unique_ptr<Display, int (*)(Display*)> closing(d, XCloseDisplay);
    // Away from where the window comes.
    XTestFakeMotionEvent(d, -1, 0, 0, CurrentTime);
    XSync(d, False);

    Form1 main;
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return 4;
    QLabel* here = main.runPage()->here();
    auto* timer69 = main.runPage()->findChild<QTimer*>(QStringLiteral("Timer69"));
    if (!timer69)
        return 5;
    // "here" and a pixel or two around it: its bold reaches a pixel further.
    const QRect area = QRect(here->mapTo(&main, QPoint(0, 0)), here->size()).adjusted(-2, -1, 3, 1);
    const auto onScreen = [&] {
        return main.screen()->grabWindow(main.winId(), area.x(), area.y(), area.width(), area.height()).toImage();
    };
    QImage before;
    // Drawn and on the screen: the same pixels twice, not blank.
    if (!QTest::qWaitFor(
            [&] {
                const QImage now = onScreen();
                const bool drawn = !now.isNull() && now == before && !uniform(now);
                before = now;
                return drawn;
            },
            10000))
        return 4;

    const qreal scale = main.devicePixelRatio();
    const QPoint centre = here->mapTo(&main, here->rect().center());
    movePointer(d, main.winId(), qRound(centre.x() * scale), qRound(centre.y() * scale));
    if (!QTest::qWaitFor([&] { return here->font().bold(); }, 10000))
        return 8;
    const bool ticking = timer69->isActive() && timer69->interval() == 1000;
    QImage hovered = onScreen();
    (void)QTest::qWaitFor([&] { return (hovered = onScreen()) != before; }, 5000); // the parent compares

    movePointer(d, main.winId(), -10, -10);
    if (!QTest::qWaitFor([&] { return !here->underMouse(); }, 10000))
        return 9;
    // Back at Timer69's next tick, within a second of the last move over it.
    const int due = here->font().bold() ? timer69->remainingTime() : 0;
    if (!QTest::qWaitFor([&] { return !here->font().bold(); }, 5000))
        return 10;
    QImage after = onScreen();
    (void)QTest::qWaitFor([&] { return (after = onScreen()) == before; }, 5000); // the parent compares
    const auto save = [&folder](const QImage& picture, const char* name) {
        return picture.save(folder + QLatin1Char('/') + QLatin1String(name), "PNG");
    };
    const bool saved = save(before, kHereBefore) && save(hovered, kHereHovered) && save(after, kHereAfter);
    std::printf("Timer69 %s, due in %d ms after the pointer left, %s\n",
                ticking ? "ticking every 1000 ms" : "not ticking", due,
                timer69->isActive() ? "still running" : "stopped");
    std::fflush(stdout);
    return saved && ticking && due >= 0 && due <= 1000 && !timer69->isActive() ? 0 : 11;
}
#endif

// The environment of a child: platform, and scale as QT_SCALE_FACTOR unless
// null; nothing else of the caller's scaling.
QProcessEnvironment childEnvironment(const QString& platform, const char* scale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (scale)
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
    return environment;
}

// Runs this program as a child with arguments; returns what it printed.
std::string runChild(const QProcessEnvironment& environment, const QStringList& arguments, int& exitCode)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setReadChannel(QProcess::StandardOutput);
    child.start(self, arguments);
    exitCode = -1;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return "the child did not end normally: " + child.errorString().toStdString();
    exitCode = child.exitCode();
    std::fputs(child.readAllStandardError().constData(), stderr);
    return child.readAllStandardOutput().toStdString();
}

// The program's pictures at scale, in folder.
void takePictures(const char* scale, const QString& folder)
{
    int status = -1;
    const std::string said
        = runChild(childEnvironment(QStringLiteral("offscreen"), scale), {QStringLiteral("--capture"), folder}, status);
    ASSERT_EQ(status, 0) << "the child at " << scale << " did not take its pictures: " << said;
}

QImage picture(const QTemporaryDir& folder, const char* name)
{
    return QImage(folder.filePath(QLatin1String(name))).convertToFormat(QImage::Format_RGB32);
}

// The rows of image with a pixel of text (dark, or far from the grey of
// the face) in them, counted from its first such row to its last.
int textRows(const QImage& image)
{
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 96) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

class Scale : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo::exists(QString::fromUtf8(kestrune::decor::kClassicFontFile)))
            return;
        at1_ = new QTemporaryDir;
        takePictures("1", at1_->path());
    }
    static void TearDownTestSuite()
    {
        delete at1_;
        at1_ = nullptr;
    }
    void SetUp() override
    {
        if (!QFileInfo::exists(QString::fromUtf8(kestrune::decor::kClassicFontFile)))
            GTEST_SKIP() << "skipped: " << kestrune::decor::kClassicFontFile
                         << " is missing (Debian: fonts-wine; tools/setup.sh installs it)";
        ASSERT_TRUE(at1_ && at1_->isValid());
        for (const char* name : kPictures)
            ASSERT_FALSE(picture(*at1_, name).isNull()) << name << " at 1";
    }
    static QTemporaryDir* at1_;
};
QTemporaryDir* Scale::at1_ = nullptr;

struct WholeScale {
    const char* scale;
    int factor;
};

void PrintTo(const WholeScale& s, std::ostream* os) { *os << s.scale; }

class AtWholeScale : public Scale, public ::testing::WithParamInterface<WholeScale> { };

// Exact: the face's squares, the tabs' lines and the text drawn at 1 and
// scaled all land on whole device pixels, so there is nothing to round.
TEST_P(AtWholeScale, EveryPixelOfOneIsASquare)
{
    const WholeScale& c = GetParam();
    QTemporaryDir scaled;
    ASSERT_TRUE(scaled.isValid());
    takePictures(c.scale, scaled.path());
    for (const char* name : kPictures) {
        const QImage one = picture(*at1_, name);
        const QImage big = picture(scaled, name);
        const QImage expected = one.scaled(one.size() * c.factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        ASSERT_EQ(big.size(), expected.size()) << name;
        int differing = 0;
        QPoint firstDifference;
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                if (big.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                    firstDifference = QPoint(x, y);
        EXPECT_EQ(differing, 0) << name << " at " << c.scale << ": first at " << firstDifference.x() << ","
                                << firstDifference.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, AtWholeScale, ::testing::Values(WholeScale {"2", 2}, WholeScale {"3", 3}),
                         [](const ::testing::TestParamInfo<WholeScale>& info) {
                             return "x" + std::to_string(info.param.factor);
                         });

// Between whole scales the text is drawn at its scaled size: a label's text
// takes about half as many rows again, where the cut of 1 on a larger grid
// would keep the rows of 1.
TEST_F(Scale, AtOneAndAHalfTheTextIsDrawnAtItsScaledSize)
{
    QTemporaryDir scaled;
    ASSERT_TRUE(scaled.isValid());
    takePictures("1.5", scaled.path());
    for (const char* name : {kSentence, kCredit}) {
        const int rows1 = textRows(picture(*at1_, name));
        const int rows = textRows(picture(scaled, name));
        ASSERT_GT(rows1, 0) << name;
        const double ratio = double(rows) / rows1;
        EXPECT_GT(ratio, 1.3) << name << ": " << rows << " rows at 1.5, " << rows1 << " at 1";
        EXPECT_LT(ratio, 1.7) << name << ": " << rows << " rows at 1.5, " << rows1 << " at 1";
    }
}

// A screen, the scale asked for, and the scale the program takes on it.
struct Screen {
    const char* name;
    bool xServer; // Xvfb with openbox, else the offscreen platform
    int width;
    int height;
    const char* scaleFactor; // QT_SCALE_FACTOR; null: none
    int dpi; // the screen's own, which Qt scales by as the desktop's setting
    double taken;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

class FittingScale : public ::testing::TestWithParam<Screen> { };

// The help window is 461 pixels tall, the main window 435 wide: at a scale
// at which one of the five would not fit the screen's available area, the
// program takes the largest whole scale at which all five do, and every
// window shows whole, "Ok" included. QT_SCALE_FACTOR, which Kestrune sets for
// itself then, goes to the game as it was.
TEST_P(FittingScale, AllFiveWindowsShowWholeOnTheScreen)
{
    const Screen& s = GetParam();
    QProcessEnvironment environment;
    kestrune::testing::XServer server;
    QTemporaryDir config;
    if (s.xServer) {
        if (const std::string error = server.start(true, s.width, s.height); !error.empty()) {
            if (server.missingProgram())
                GTEST_SKIP() << "skipped: " << error;
            FAIL() << error;
        }
        environment = childEnvironment(QStringLiteral("xcb"), s.scaleFactor);
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.display()));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    } else {
        // The offscreen platform's screen, of the size and dots per inch given.
        ASSERT_TRUE(config.isValid());
        const QString file = config.filePath(QStringLiteral("screens.json"));
        QFile json(file);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2, )"
                                  R"("logicalDpi": %3, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(s.width)
                       .arg(s.height)
                       .arg(s.dpi)
                       .toUtf8());
        json.close();
        environment = childEnvironment(QStringLiteral("offscreen:configfile=") + file, s.scaleFactor);
    }
    int status = -1;
    const std::string said = runChild(environment, {QStringLiteral("--fit")}, status);
    EXPECT_EQ(status, 0) << said;
    char taken[32];
    std::snprintf(taken, sizeof taken, "scale %g\n", s.taken);
    EXPECT_NE(said.find(taken), std::string::npos) << said;
    const std::string given = std::string("QT_SCALE_FACTOR ") + (s.scaleFactor ? s.scaleFactor : "unset") + "\n";
    EXPECT_NE(said.find(given), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FittingScale,
    ::testing::Values(Screen {"Offscreen1280x800At2", false, 1280, 800, "2", 96, 1},
                      Screen {"Offscreen1920x1080At3", false, 1920, 1080, "3", 96, 2},
                      Screen {"Offscreen1920x1080At2Fits", false, 1920, 1080, "2", 96, 2},
                      Screen {"Offscreen1280x800At1Point5Fits", false, 1280, 800, "1.5", 96, 1.5},
                      Screen {"Offscreen1280x800AtTheDesktops2", false, 1280, 800, nullptr, 192, 1},
                      Screen {"Offscreen2560x1440AtTheDesktops2Times1Point5", false, 2560, 1440, "1.5", 192, 3},
                      Screen {"Xvfb1280x800At2", true, 1280, 800, "2", 96, 1},
                      Screen {"Xvfb1920x1080At3", true, 1920, 1080, "3", 96, 2}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

#ifdef KESTRUNE_WITH_XTEST
// "here" under a real pointer on a private X server with openbox, at 1, 2
// and 3: bold while the pointer is on it, back once it has left and Timer69
// has ticked; at 2 and 3 the same pixels as at 1, each a square.
class Hover : public ::testing::TestWithParam<WholeScale> {
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo::exists(QString::fromUtf8(kestrune::decor::kClassicFontFile)))
            return;
        server_ = new kestrune::testing::XServer;
        // Room for the main window at 3 (1305 × 669).
        error_ = server_->start(true, 1600, 900);
        if (error_.empty()) {
            at1_ = new QTemporaryDir;
            takeHoverPictures("1", at1_->path(), at1Said_);
        }
    }
    static void TearDownTestSuite()
    {
        delete at1_;
        at1_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (!QFileInfo::exists(QString::fromUtf8(kestrune::decor::kClassicFontFile)))
            GTEST_SKIP() << "skipped: " << kestrune::decor::kClassicFontFile
                         << " is missing (Debian: fonts-wine; tools/setup.sh installs it)";
        if (!error_.empty() && server_->missingProgram())
            GTEST_SKIP() << "skipped: " << error_;
        ASSERT_TRUE(error_.empty()) << error_;
    }
    static void takeHoverPictures(const char* scale, const QString& folder, std::string& said)
    {
        QProcessEnvironment environment = childEnvironment(QStringLiteral("xcb"), scale);
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_->display()));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        int status = -1;
        said = runChild(environment, {QStringLiteral("--hover"), folder}, status);
        said += "(the child ended with " + std::to_string(status) + ")";
    }
    static kestrune::testing::XServer* server_;
    static std::string error_;
    static QTemporaryDir* at1_;
    static std::string at1Said_;
};
kestrune::testing::XServer* Hover::server_ = nullptr;
std::string Hover::error_;
QTemporaryDir* Hover::at1_ = nullptr;
std::string Hover::at1Said_;

TEST_P(Hover, HereIsBoldUnderThePointerAndBackOnceItHasLeft)
{
    const WholeScale& c = GetParam();
    std::unique_ptr<QTemporaryDir> own;
    const QTemporaryDir* folder = at1_;
    std::string said = at1Said_;
    if (c.factor != 1) {
        own = std::make_unique<QTemporaryDir>();
        takeHoverPictures(c.scale, own->path(), said);
        folder = own.get();
    }
    EXPECT_NE(said.find("(the child ended with 0)"), std::string::npos) << said;
    const QImage before = picture(*folder, kHereBefore);
    const QImage hovered = picture(*folder, kHereHovered);
    const QImage after = picture(*folder, kHereAfter);
    ASSERT_FALSE(before.isNull() || hovered.isNull() || after.isNull()) << said;
    EXPECT_NE(hovered, before) << "at " << c.scale << ": no pixel of \"here\" changed under the pointer";
    EXPECT_EQ(after, before) << "at " << c.scale << ": \"here\" did not come back";
    if (c.factor == 1)
        return;
    for (const char* name : {kHereBefore, kHereHovered}) {
        const QImage one = picture(*at1_, name);
        const QImage expected = one.scaled(one.size() * c.factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_EQ(picture(*folder, name), expected) << name << " at " << c.scale << " is not that of 1 in squares";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, Hover,
                         ::testing::Values(WholeScale {"1", 1}, WholeScale {"2", 2}, WholeScale {"3", 3}),
                         [](const ::testing::TestParamInfo<WholeScale>& info) {
                             return "x" + std::to_string(info.param.factor);
                         });
#endif

} // namespace

int main(int argc, char** argv)
{
    // The program's helper processes are this executable run again.
    if (const int status = kestrune::platform::runHelperIfAsked(argc, argv); status >= 0)
        return status;
    if (argc == 3 && std::strcmp(argv[1], "--capture") == 0) {
        QApplication app(argc, argv);
        return capture(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && std::strcmp(argv[1], "--fit") == 0)
        return fit(argc, argv);
#ifdef KESTRUNE_WITH_XTEST
    if (argc == 3 && std::strcmp(argv[1], "--hover") == 0) {
        QApplication app(argc, argv);
        return hover(QString::fromLocal8Bit(argv[2]));
    }
#endif
    self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
