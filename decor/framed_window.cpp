#include "decor/framed_window.h"

#include "decor/decor.h"

#include <QPainter>

namespace Decor {

FramedWindow::FramedWindow(const Style& style, QWidget* parent)
    : QWidget(parent, style.taskBarButton ? Qt::Window | Qt::FramelessWindowHint
                                          : Qt::Tool | Qt::FramelessWindowHint)
    , client_(new QWidget(this))
    , frame_(style.frame)
    , background_(style.background)
{
    const QSize outer(px(style.widthTwips), px(style.heightTwips));
    setFixedSize(outer);
    client_->setObjectName(QStringLiteral("client"));
    client_->setGeometry(frame_, frame_, outer.width() - 2 * frame_, outer.height() - 2 * frame_);
}

void FramedWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.save();
    painter.translate(frame_, frame_);
    paintDecoration(painter);
    painter.restore();
    drawWindowFrame(painter, rect(), frame_);
}

void FramedWindow::paintDecoration(QPainter&) {}

} // namespace Decor
