#pragma once
// The tabbed dialog control: one row of tabs sharing the control's width
// above a raised body, equally unless a caption needs more room. Pages cover the whole control, tab row
// included, so their controls are placed from the control's own corner.

#include <QStringList>
#include <QWidget>

#include <vector>

namespace kestrune::windows {

class TabControl : public QWidget {
    Q_OBJECT
public:
    TabControl(int tabHeight, QWidget* parent = nullptr);

    void addPage(QWidget* page, const QString& caption);
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    int count() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    QRect tabRect(int index) const;
    // The room a caption keeps from its tab's edges on either side.
    static constexpr int kCaptionRoom = 6;
    QString caption(int index) const { return captions_.value(index); }
    // Moves by pages from the current one, round the row.
    void turn(int by);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void paintTabs(QPainter& p);
    std::vector<int> tabEdges() const; // the tabs' left edges, then the last one's right edge

    int tabHeight_;
    int current_ = -1;
    std::vector<QWidget*> pages_;
    QStringList captions_;
};

} // namespace kestrune::windows
