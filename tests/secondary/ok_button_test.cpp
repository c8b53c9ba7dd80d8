// Every secondary window's "Ok": a click hides the window, then reports, and
// a close request does the same; Return presses the push button that has the
// focus; Escape is "Ok" (the splash's only once "Ok" is there).

#include "window_checks.h"

#include "windows/secondary/config_viewer.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/splash_window.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrune::windows;

namespace {

// How the key comes: pressed; a repeat Qt tells as one; a press of the same
// time as the release before it, as the X server sends a repeat; a press
// some time after a release.
enum class Press { Fresh, Repeat, AtTheReleasesTime, AfterARelease };

struct KeyCase {
    const char* window;
    Qt::Key key;
    bool focusOnOk; // the key is pressed with the focus on "Ok", else where the window opens with it
    bool pressesOk;
    Press press = Press::Fresh;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.window << " key " << c.key << (c.focusOnOk ? " on Ok" : " where the window opens")
        << (c.press == Press::Repeat ? ", repeated"
                : c.press == Press::AtTheReleasesTime ? ", at the time of the release before"
                : c.press == Press::AfterARelease ? ", after a release" : "");
}

std::unique_ptr<SecondaryWindow> makeWindow(const std::string& name)
{
    if (name == "Form2")
        return std::make_unique<Form2>();
    if (name == "Form3")
        return std::make_unique<Form3>();
    if (name == "Form4")
        return std::make_unique<Form4>();
    auto splash = std::make_unique<Form5>();
    splash->timer1()->stop(); // the steps are taken below
    return splash;
}

class WindowKeys : public ::testing::TestWithParam<KeyCase> {};

struct OkCase {
    const char* name;
    const char* window;
};

void PrintTo(const OkCase& c, std::ostream* os) { *os << c.name; }

class OkClick : public ::testing::TestWithParam<OkCase> {};

} // namespace

TEST_P(OkClick, HidesTheWindowThenReportsAndACloseRequestDoesTheSame)
{
    QTemporaryDir game;
    auto window = makeWindow(GetParam().window);
    if (auto* viewer = dynamic_cast<Form2*>(window.get())) {
        // The viewer is shown once the game's sw.cfg has been read.
        ASSERT_TRUE(game.isValid());
        QFile cfg(game.path() + QStringLiteral("/sw.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Setup]\r\n");
        cfg.close();
        QSignalSpy prepared(viewer, &Form2::prepared);
        viewer->prepare(kestrune::NativePath((game.path() + QLatin1Char('/')).toStdString()), kestrune::NativePath());
        ASSERT_TRUE(!prepared.isEmpty() || prepared.wait(20000));
        ASSERT_EQ(prepared.takeFirst().at(0).toString(), QString());
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (auto* splash = dynamic_cast<Form5*>(window.get()))
        for (int step = 0; step < 10; ++step)
            splash->timer1Tick(); // "Ok" is shown at the tenth step
    auto* ok = window->client()->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_NE(ok, nullptr);

    bool hiddenWhenReported = false;
    QObject::connect(window.get(), &SecondaryWindow::okClicked, [&] { hiddenWhenReported = window->isHidden(); });
    QSignalSpy reported(window.get(), &SecondaryWindow::okClicked);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(reported.count(), 1);
    EXPECT_TRUE(hiddenWhenReported) << "the main window is shown only once this one is gone";

    window->show();
    window->close();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(reported.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Secondary, OkClick,
                         ::testing::Values(OkCase {"Viewer", "Form2"}, OkCase {"About", "Form3"},
                                           OkCase {"Help", "Form4"}, OkCase {"Splash", "Form5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WindowKeys, PressOkOrNot)
{
    const KeyCase& c = GetParam();
    auto window = makeWindow(c.window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    if (auto* splash = dynamic_cast<Form5*>(window.get()))
        for (int step = 0; step < 10; ++step)
            splash->timer1Tick(); // "Ok" is shown at the tenth step
    auto* ok = window->client()->findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_NE(ok, nullptr);
    if (c.focusOnOk)
        ok->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
    if (c.press == Press::Fresh) {
        QTest::keyClick(target, c.key);
    } else {
        const quint64 released = 123456;
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
        release.setTimestamp(released);
        QApplication::sendEvent(target, &release);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), c.press == Press::Repeat);
        press.setTimestamp(c.press == Press::AfterARelease ? released + 80 : released);
        QApplication::sendEvent(target, &press);
    }
    EXPECT_EQ(clicked.count(), c.pressesOk ? 1 : 0);
    EXPECT_EQ(window->isHidden(), c.pressesOk) << "\"Ok\" hides the window";
}

INSTANTIATE_TEST_SUITE_P(
    Secondary, WindowKeys,
    ::testing::Values(KeyCase{"Form2", Qt::Key_Escape, false, true}, KeyCase{"Form3", Qt::Key_Escape, false, true},
                      KeyCase{"Form4", Qt::Key_Escape, false, true}, KeyCase{"Form5", Qt::Key_Escape, false, true},
                      KeyCase{"Form2", Qt::Key_Return, true, true}, KeyCase{"Form3", Qt::Key_Return, true, true},
                      KeyCase{"Form4", Qt::Key_Enter, true, true}, KeyCase{"Form5", Qt::Key_Return, true, true},
                      // Return goes to the focused button only: not to one the focus is not on.
                      KeyCase{"Form4", Qt::Key_Return, false, false}, KeyCase{"Form5", Qt::Key_Return, false, false},
                      // Space, as before.
                      KeyCase{"Form3", Qt::Key_Space, true, true},
                      // A key held down since before the window came: its repeats press nothing.
                      KeyCase{"Form2", Qt::Key_Escape, false, false, Press::Repeat},
                      KeyCase{"Form3", Qt::Key_Escape, false, false, Press::Repeat},
                      KeyCase{"Form4", Qt::Key_Escape, false, false, Press::AtTheReleasesTime},
                      KeyCase{"Form5", Qt::Key_Escape, false, false, Press::AtTheReleasesTime},
                      KeyCase{"Form3", Qt::Key_Return, true, false, Press::Repeat},
                      KeyCase{"Form4", Qt::Key_Enter, true, false, Press::AtTheReleasesTime},
                      // A new press after a release does.
                      KeyCase{"Form2", Qt::Key_Escape, false, true, Press::AfterARelease},
                      KeyCase{"Form3", Qt::Key_Return, true, true, Press::AfterARelease}));

TEST(SplashKeys, EscapeDoesNothingBeforeOkIsShown)
{
    Form5 splash;
    splash.timer1()->stop();
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    QSignalSpy ok(&splash, &Form5::okClicked);
    QTest::keyClick(&splash, Qt::Key_Escape);
    EXPECT_EQ(ok.count(), 0);
    EXPECT_TRUE(splash.isVisible());
}
