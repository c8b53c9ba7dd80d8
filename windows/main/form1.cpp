/*
 * Gives the main window its size and turns a request to close it into a signal; resizing and event
 * filtering go straight to the framed base.
 */
#include "windows/main/form1.h"
#include "windows/main/exit_page.h"
#include "windows/main/options_page.h"
#include "windows/main/run_page.h"
#include "windows/main/setup_page.h"
#include "windows/main/tab_control.h"

#include <QCloseEvent>

namespace {
Decor::FramedWindow::Style mainStyle()
{
    Decor::FramedWindow::Style s;
    s.widthTwips = 6525;
    s.heightTwips = 3345;
    return s;
}
} // namespace

Form1::Form1() : FramedWindow(mainStyle()) {}
void Form1::ReadData() {}
// Ignored, so the window stays open; the signal's receiver decides what follows.
void Form1::closeEvent(QCloseEvent* e) { e->ignore(); emit quitRequested(); }
void Form1::resizeEvent(QResizeEvent* e) { FramedWindow::resizeEvent(e); }
bool Form1::eventFilter(QObject* o, QEvent* e) { return FramedWindow::eventFilter(o, e); }
void Form1::paintDecoration(QPainter&) {}
void Form1::centre() {}
