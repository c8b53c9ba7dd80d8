#include "windows/main/run_page.h"

#include "decor/accessible.h"
#include "decor/decor.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

using Decor::px;

RunPage::RunPage(QWidget* parent)
    : QWidget(parent)
    , label2_(new QLabel(QStringLiteral("To run Shadow Warrior click         ! "), this))
    , label3_(new Decor::LinkLabel(QStringLiteral("here"), this))
    , picture2_(new QLabel(this))
    , timer69_(new QTimer(this))
{
    label2_->setObjectName(QStringLiteral("Label2"));
    label2_->setWordWrap(true);
    label2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label2_->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    label2_->setCursor(Qt::ArrowCursor);
    Decor::place(label2_, 1680, 720, 1815, 495);

    label3_->setObjectName(QStringLiteral("Label3"));
    QFont linkFont = label3_->font();
    linkFont.setUnderline(true);
    label3_->setFont(linkFont);
    label3_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 192);"));
    label3_->setCursor(Qt::CrossCursor);
    label3_->setMouseTracking(true);
    label3_->installEventFilter(this);
    Decor::placeAt(label3_, 2055, 915);
    label3_->adjustSize();

    picture2_->setObjectName(QStringLiteral("Picture2"));
    picture2_->setFocusPolicy(Qt::StrongFocus);
    const QPixmap warrior(QStringLiteral(":/assets/warrior.png"));
    picture2_->setPixmap(warrior);
    Decor::placeAt(picture2_, 3840, 750);
    if (warrior.isNull())
        picture2_->resize(px(1125), px(1680));
    else
        picture2_->resize(warrior.size());

    timer69_->setObjectName(QStringLiteral("Timer69"));
    timer69_->setInterval(1000);
    connect(timer69_, &QTimer::timeout, this, [this] {
        if (label3_->font().bold()) {
            setHereBold(false);
            timer69_->stop();
        }
    });
}

void RunPage::setHereBold(bool bold)
{
    QFont font = label3_->font();
    font.setBold(bold);
    label3_->setFont(font);
    label3_->adjustSize();
}

bool RunPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label3_) {
        switch (event->type()) {
        case QEvent::MouseMove:
            setHereBold(true);
            timer69_->start();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                && label3_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                emit hereClicked();
            break;
        case QEvent::ToolTip:
            if (commandText_)
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), commandText_(), label3_);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RunPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 1));
    // Shape1: the rounded frame around the sentence.
    p.drawRoundedRect(QRectF(px(1560) + 0.5, px(600) + 0.5, px(2055) - 1, px(615) - 1), 8, 8);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Line1 and Line2: the arrow from the frame to the picture.
    p.drawLine(px(3480), px(1200), px(3840), px(1200));
    p.drawLine(px(3600), px(1080), px(3840), px(1200));
}
