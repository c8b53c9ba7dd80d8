#pragma once
// A check box whose caption wraps onto further lines, as the classic control's does.

#include <QCheckBox>

namespace kestrune::windows {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace kestrune::windows
