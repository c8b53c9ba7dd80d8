/*
 * A fixed-size frameless window that paints its own background, decoration and frame, and keeps
 * its controls on a client widget inset by the frame's thickness. Its key handling presses buttons
 * on Return and Escape.
 */
#include "decor/framed_window.h"

#include "decor/drawing.h"
#include "decor/geometry.h"

#include "platform/toolkit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace kestrune::decor {

FramedWindow::FramedWindow(const Style& style, QWidget* parent)
    : QWidget(parent, style.taskBarButton ? Qt::Window | Qt::FramelessWindowHint : Qt::Tool | Qt::FramelessWindowHint),
      client_(new QWidget(this)),
      frame_(style.frame),
      taskBarButton_(style.taskBarButton),
      background_(style.background)
{
    const QSize outer = outerSize(style);
    setFixedSize(outer);
    client_->setObjectName(QStringLiteral("client"));
    // The frame is taken off both sides: 4800 twips are 320 pixels, which with a frame of 3 leaves
    // a client 314 wide.
    client_->setGeometry(frame_, frame_, outer.width() - 2 * frame_, outer.height() - 2 * frame_);
}

QSize FramedWindow::outerSize(const Style& style) { return {px(style.widthTwips), px(style.heightTwips)}; }

void FramedWindow::keyPressEvent(QKeyEvent* event)
{
    const auto usable = [](QAbstractButton* b) { return b && b->isVisible() && b->isEnabled(); };
    // The keypad's Enter arrives with KeypadModifier, so that counts as plain too.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Without a usable focused push button, Return falls through to QWidget's handling below.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); usable(button)) {
            button->click();
            return;
        }
    } else if (plain && event->key() == Qt::Key_Escape && usable(escapeButton_)) {
        escapeButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FramedWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent before the window is mapped, each time: the window manager forgets
    // the state of a window that was hidden.
    if (!taskBarButton_)
        kestrune::platform::keepOutOfTaskBar(windowHandle());
}

void FramedWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // The shift to client coordinates must be undone before the frame is drawn, which uses the
    // outer rectangle.
    painter.save();
    painter.translate(frame_, frame_);
    paintDecoration(painter);
    painter.restore();
    drawWindowFrame(painter, rect(), frame_);
}

void FramedWindow::paintDecoration(QPainter&) { }

} // namespace kestrune::decor
