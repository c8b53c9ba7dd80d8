// The classic face at every scale. The program runs in a child process for
// each scale (QT_SCALE_FACTOR, offscreen) and saves pictures of its controls;
// at 2 and 3 they must be those of 1 with every pixel a square, at 1.5 the
// text must be drawn at the scaled size, not in the cut of 1 on a larger grid.
//
//   scale_tests --capture FOLDER    the child: saves the pictures in FOLDER

#include "app/program.h"
#include "decor/settings.h"
#include "platform/helper_process.h"
#include "windows/main/main_window.h"
#include "windows/main/tab_control.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/form_label.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kestrune::windows;

namespace {

QString self; // this program, for the children

// The pictures a child takes, by file name.
const char* const kTabRow = "tab-row.png"; // the main window's four tabs
const char* const kSentence = "run-sentence.png"; // the Run page's sentence (one colour, word-wrapped)
const char* const kCredit = "about-credit.png"; // the about window's centred lines
const char* const kPictures[] = {kTabRow, kSentence, kCredit};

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
    return saved ? 0 : 6;
}

// The program's pictures at scale, in folder.
void takePictures(const char* scale, const QString& folder)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_ENABLE_HIGHDPI_SCALING"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--capture"), folder});
    ASSERT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << "the child at " << scale << " did not take its pictures";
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
    self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
