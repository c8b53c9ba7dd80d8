#include "windows/main/run_page.h"

#include "decor/accessible.h"
#include "decor/classic_face.h"
#include "decor/drawing.h"
#include "decor/geometry.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune::windows {

using decor::px;

namespace {

// "here" takes the focus, and Qt would draw the text of such a label as a
// rich-text document, past the style: without the classic face's doubled bold.
class HereLink : public decor::LinkLabel {
public:
    using LinkLabel::LinkLabel;

protected:
    void paintEvent(QPaintEvent*) override { decor::drawLabelText(*this); }
};

} // namespace

RunPage::RunPage(QWidget* parent)
    : QWidget(parent)
    , label2_(new QLabel(QStringLiteral("To run Shadow Warrior click         ! "), this))
    , label3_(new HereLink(QStringLiteral("here"), this))
    , picture2_(new QLabel(this))
    , timer69_(new QTimer(this))
{
    label2_->setObjectName(QStringLiteral("Label2"));
    label2_->setWordWrap(true);
    label2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    decor::setTextColour(label2_, QColor(192, 0, 0));
    label2_->setCursor(Qt::ArrowCursor);
    decor::place(label2_, 1680, 720, 1815, 495);

    label3_->setObjectName(QStringLiteral("Label3"));
    QFont linkFont = label3_->font();
    linkFont.setUnderline(true);
    label3_->setFont(linkFont);
    decor::setTextColour(label3_, QColor(0, 0, 192));
    label3_->setCursor(Qt::CrossCursor);
    label3_->setMouseTracking(true);
    // Tab reaches the link, and Return or Space then starts the game.
    label3_->setFocusPolicy(Qt::StrongFocus);
    label3_->installEventFilter(this);
    decor::placeAt(label3_, 2055, 915);
    label3_->adjustSize();

    picture2_->setObjectName(QStringLiteral("Picture2"));
    // It takes the focus in the classic order: a screen reader says what it shows.
    picture2_->setAccessibleName(QStringLiteral("Shadow Warrior"));
    picture2_->setFocusPolicy(Qt::StrongFocus);
    const QPixmap warrior(QStringLiteral(":/assets/warrior.png"));
    picture2_->setPixmap(decor::screenPicture(warrior));
    decor::placeAt(picture2_, 3840, 750);
    if (warrior.isNull())
        picture2_->resize(px(1125), px(1680));
    else
        picture2_->resize(warrior.size());

    fitSentence();

    timer69_->setObjectName(QStringLiteral("Timer69"));
    timer69_->setInterval(1000);
    // "here" falls back within the second: a coarse timer may tick up to 5 % late.
    timer69_->setTimerType(Qt::PreciseTimer);
    connect(timer69_, &QTimer::timeout, this, [this] {
        if (label3_->font().bold()) {
            setHereBold(false);
            timer69_->stop();
        }
    });
}

namespace {

// The lines of text as a label of the given width wraps them.
void wrap(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

// The sentence wraps before "click", and the blanks after it leave the gap
// that "here" sits in. A font narrower than the classic one (wine's stand-in
// for it, say) would keep "click" on the first line and the gap at its end,
// where blanks take no room: then the sentence wraps a little short of the
// label's edge. "here" keeps its place where that is within the gap, else it
// takes the nearest place that is (a wider font would have it touch "!").
void RunPage::fitSentence()
{
    const QString text = label2_->text();
    const int clickAt = static_cast<int>(text.indexOf(QStringLiteral("click")));
    const int gapStart = clickAt + 5;
    const int gapEnd = static_cast<int>(text.indexOf(QLatin1Char('!')));
    if (clickAt < 0 || gapEnd < gapStart)
        return;

    QTextLayout layout(text, label2_->font());
    wrap(layout, label2_->contentsRect().width());
    if (layout.lineForTextPosition(clickAt).lineNumber() == 0) {
        const int shorter = int(std::floor(layout.lineAt(0).cursorToX(gapStart))) - 1;
        label2_->setContentsMargins(0, 0, label2_->contentsRect().width() - shorter, 0);
        layout.clearLayout();
        wrap(layout, shorter);
    }
    const QTextLine line = layout.lineForTextPosition(gapStart);
    if (!line.isValid() || layout.lineForTextPosition(gapEnd).lineNumber() != line.lineNumber())
        return;
    const QRect contents = label2_->contentsRect().translated(label2_->pos());
    const int left = contents.x() + int(std::ceil(line.cursorToX(gapStart)));
    const int right = contents.x() + int(std::floor(line.cursorToX(gapEnd)));
    const int width = label3_->fontMetrics().horizontalAdvance(label3_->text());
    const int top = contents.y() + int(line.y());
    const int middle = label3_->y() + label3_->height() / 2;
    const int x = std::clamp(label3_->x(), left, std::max(left, right - width));
    const int y = middle > top && middle < top + line.height()
        ? label3_->y()
        : top + int(line.ascent()) - label3_->fontMetrics().ascent();
    label3_->move(x, y);
}

void RunPage::setHereBold(bool bold)
{
    QFont font = label3_->font();
    font.setBold(bold);
    label3_->setFont(font);
    label3_->adjustSize();
    // The classic bold drawn twice, a pixel apart, reaches a pixel further.
    if (decor::drawsDoubled(font))
        label3_->resize(label3_->width() + 1, label3_->height());
}

bool RunPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label3_) {
        switch (event->type()) {
        case QEvent::MouseMove:
            setHereBold(true);
            timer69_->start();
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double-click: the first one has started
            // the game already.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                secondPress_ = true;
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            if (std::exchange(secondPress_, false))
                break;
            if (label3_->rect().contains(mouse->position().toPoint())) {
                clickTime_ = mouse->timestamp();
                emit hereClicked();
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
            if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
                if (!key->isAutoRepeat()) {
                    clickTime_ = key->timestamp();
                    emit hereClicked();
                }
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Move:
        case QEvent::Resize:
            update(); // the focus rectangle around it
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
    // The focus rectangle around "here", a pixel clear of its letters.
    if (label3_->hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(label3_);
        focus.rect = label3_->geometry().adjusted(-1, -1, 1, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace kestrune::windows
