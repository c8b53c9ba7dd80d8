#include "windows/main/tab_control.h"

#include "windows/main/tab_control_accessible.h"

#include "decor/classic_face.h"
#include "decor/drawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace kestrune::windows {

namespace {
const QColor kFace(192, 192, 192);
const QColor kLight(255, 255, 255);
const QColor kShade(128, 128, 128);
const QColor kDark(0, 0, 0);
} // namespace

TabControl::TabControl(int tabHeight, QWidget* parent) : QWidget(parent), tabHeight_(tabHeight)
{
    setFocusPolicy(Qt::StrongFocus);
    TabControlAccessible::install();
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages wherever the focus is in the
    // window, as in the classic tab dialogs. X11 reports Shift+Tab as Backtab.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    auto* previous = new QShortcut(this);
    previous->setKeys(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    connect(next, &QShortcut::activated, this, [this] { turn(1); });
    connect(previous, &QShortcut::activated, this, [this] { turn(-1); });
}

void TabControl::turn(int by)
{
    if (count() > 0)
        setCurrentIndex(((current_ + by) % count() + count()) % count());
}

void TabControl::addPage(QWidget* page, const QString& caption)
{
    page->setParent(this);
    page->setGeometry(rect());
    // The page lies over the tab row too, but clicks there belong to the tabs.
    page->setMask(QRegion(rect()).subtracted(QRegion(0, 0, width(), tabHeight_)));
    page->setVisible(pages_.empty());
    pages_.push_back(page);
    captions_ << caption;
    if (current_ < 0)
        current_ = 0;
    update();
}

void TabControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    // Hide the old page first so that no control of it keeps the focus.
    const bool hadFocus = pages_[static_cast<std::size_t>(current_)]->isAncestorOf(focusWidget());
    pages_[static_cast<std::size_t>(current_)]->hide();
    current_ = index;
    pages_[static_cast<std::size_t>(current_)]->show();
    if (hadFocus)
        setFocus(Qt::TabFocusReason);
    update();
    TabControlAccessible::selectionChanged(this);
    emit currentChanged(current_);
}

std::vector<int> TabControl::tabEdges() const
{
    // The tabs share the width equally, but a caption keeps kCaptionRoom
    // clear of its tab's edges on either side: a tab that needs more than its
    // share takes what it needs, and the others share the rest equally.
    const int n = count();
    const int total = width();
    std::vector<int> need(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        need[static_cast<std::size_t>(i)] = fontMetrics().horizontalAdvance(captions_[i]) + 2 * kCaptionRoom;
    std::vector<bool> wide(need.size(), false);
    int room = total; // what the tabs of an equal share have between them
    int shared = n;   // how many they are
    for (bool changed = true; changed && shared > 0;) {
        changed = false;
        for (std::size_t i = 0; i < need.size(); ++i)
            if (!wide[i] && need[i] * shared > room) {
                wide[i] = true;
                room -= need[i];
                --shared;
                changed = true;
            }
    }
    std::vector<int> edges {0};
    if (shared == 0) {
        // The captions do not fit side by side: each tab in proportion to its need.
        long long sum = 0;
        for (int w : need)
            sum += w;
        long long upTo = 0;
        for (int w : need) {
            upTo += w;
            edges.push_back(static_cast<int>(total * upTo / std::max(1LL, sum)));
        }
        return edges;
    }
    int sharedSoFar = 0;
    int wideSoFar = 0;
    for (std::size_t i = 0; i < need.size(); ++i) {
        if (wide[i])
            wideSoFar += need[i];
        else
            ++sharedSoFar;
        edges.push_back(wideSoFar + room * sharedSoFar / shared);
    }
    return edges;
}

QRect TabControl::tabRect(int index) const
{
    const std::vector<int> edges = tabEdges();
    if (index < 0 || index >= count())
        return QRect();
    const auto i = static_cast<std::size_t>(index);
    return QRect(edges[i], 0, edges[i + 1] - edges[i], tabHeight_);
}

void TabControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Lines of one pixel: drawn at 1 and scaled at a whole scale, so they lie
    // where they lie at 1.
    decor::paintAtOne(painter, rect(), [this](QPainter& p) { paintTabs(p); });
}

void TabControl::paintTabs(QPainter& p)
{
    const QRect body(0, tabHeight_ - 2, width(), height() - tabHeight_ + 2);
    p.fillRect(body, kFace);

    // Body: raised 3D border, open under the selected tab.
    auto line = [&p](QColor c, int x1, int y1, int x2, int y2) {
        p.setPen(c);
        p.drawLine(x1, y1, x2, y2);
    };
    const int top = body.top();
    const int bottom = body.bottom();
    line(kLight, 0, top, 0, bottom);
    line(kDark, 0, bottom, width() - 1, bottom);
    line(kShade, 1, bottom - 1, width() - 2, bottom - 1);
    line(kDark, width() - 1, top, width() - 1, bottom);
    line(kShade, width() - 2, top + 1, width() - 2, bottom - 1);

    for (int i = 0; i < count(); ++i) {
        const bool selected = i == current_;
        QRect r = tabRect(i);
        if (!selected)
            r.adjust(0, 2, 0, -2);
        p.fillRect(r.adjusted(1, 1, -1, selected ? 2 : 0), kFace);
        line(kLight, r.left(), r.top() + 2, r.left(), r.bottom() + (selected ? 2 : 0));
        line(kLight, r.left() + 1, r.top() + 1, r.left() + 1, r.top() + 1);
        line(kLight, r.left() + 2, r.top(), r.right() - 2, r.top());
        line(kDark, r.right() - 1, r.top() + 1, r.right() - 1, r.top() + 1);
        line(kDark, r.right(), r.top() + 2, r.right(), r.bottom() + (selected ? 2 : 0));
        line(kShade, r.right() - 1, r.top() + 2, r.right() - 1, r.bottom() + (selected ? 2 : 0));
        if (!selected)
            line(kLight, r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);

        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QRect textRect = r.adjusted(3, 2, -3, 0);
        decor::drawClassicText(p, textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, captions_[i]);
        if (selected && hasFocus()) {
            QRect focus = p.fontMetrics().boundingRect(textRect, Qt::AlignCenter, captions_[i]);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = focus.adjusted(-2, -1, 2, 1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
        }
    }
}

void TabControl::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < count(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void TabControl::keyPressEvent(QKeyEvent* event)
{
    // The arrows turn the pages only from the tab row itself. A key that a
    // control on a page leaves alone comes here too (a list's Down on its
    // last row, a text box's Up): it stays on that control and does nothing.
    const bool fromTheRow = hasFocus();
    if (fromTheRow && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up))
        turn(-1);
    else if (fromTheRow && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down))
        turn(1);
    else
        QWidget::keyPressEvent(event);
}

void TabControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void TabControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace kestrune::windows
