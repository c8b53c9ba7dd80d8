// The tiled windows draw a black shadow offset pixels right of and below the
// controls of their table; the splash draws none.

#include "window_checks.h"

#include "decor/geometry.h"
#include "windows/secondary/config_viewer.h"
#include "windows/secondary/about_window.h"
#include "windows/secondary/help_window.h"
#include "windows/secondary/splash_window.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrune::windows;

namespace {

// Checks the drawn shadows pixel by pixel, one table row for each control. A row's window name
// goes through makeWindow, its control is found by object name, and the window is grabbed as an
// image. The outer right and bottom edges of the control's rectangle, moved by the offset, must
// then be black wherever they can be seen.
struct Shadow {
    const char* window;
    const char* control;
    int offset;
};

void PrintTo(const Shadow& s, std::ostream* os) { *os << s.window << "." << s.control; }

std::unique_ptr<kestrune::decor::FramedWindow> makeWindow(const std::string& name)
{
    if (name == "Form2")
        return std::make_unique<Form2>();
    if (name == "Form3")
        return std::make_unique<Form3>();
    // Every other name ends up here, so a further window in the table needs a branch of its own
    // above.
    return std::make_unique<Form4>();
}

class WindowShadow : public ::testing::TestWithParam<Shadow> {};

} // namespace

TEST_P(WindowShadow, LiesOffsetPixelsRightAndBelow)
{
    const Shadow& s = GetParam();
    auto window = makeWindow(s.window);
    window->show();
    const QWidget* control = window->client()->findChild<QWidget*>(s.control);
    ASSERT_NE(control, nullptr);
    const QImage image = window->grab().toImage();
    // The rectangle's right and bottom edges, wherever they lie inside the
    // window and no control covers them.
    const QRect r = control->geometry();
    // QRect's right() is left + width - 1: a control at x 10, 20 wide, with offset 5 has its
    // shadow's last column at 29 + 5 = 34.
    QList<QPoint> edges;
    for (int y = r.top() + s.offset; y <= r.bottom() + s.offset; ++y)
        edges.append(QPoint(r.right() + s.offset, y));
    for (int x = r.left() + s.offset; x <= r.right() + s.offset; ++x)
        edges.append(QPoint(x, r.bottom() + s.offset));
    int seen = 0;
    for (const QPoint p : edges) {
        // Points outside the client or under a child widget show something other than the shadow.
        if (!window->client()->rect().contains(p) || window->client()->childAt(p))
            continue;
        ++seen;
        // The points are in the client's coordinates but the image includes the frame: with a
        // frame of 1, (34, 12) is read at (35, 13).
        EXPECT_EQ(image.pixelColor(p + QPoint(window->frame(), window->frame())), QColor(Qt::black))
            << p.x() << "," << p.y();
    }
    // Without this, a shadow covered along its whole edge would pass with no pixel compared.
    EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Shadows, WindowShadow,
                         ::testing::Values(Shadow{"Form2", "Text1", 8}, Shadow{"Form2", "Command1", 5},
                                           Shadow{"Form2", "Command2", 5}, Shadow{"Form3", "Label1", 5},
                                           Shadow{"Form3", "Label2", 5}, Shadow{"Form3", "Command1", 5},
                                           Shadow{"Form3", "Picture1", 5}, Shadow{"Form4", "Text1", 8},
                                           Shadow{"Form4", "Command1", 5}),
                         [](const auto& info) { return std::string(info.param.window) + info.param.control; });
