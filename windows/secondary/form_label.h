#pragma once
// A label as the classic forms have them: transparent unless told otherwise,
// text from the top left, wrapped within the label's width, and clickable.
// Its caption may carry line breaks in any of the classic spellings (LF CR,
// CR LF, a lone CR or LF); each is shown as one clean line break.

#include <QLabel>

namespace kestrune::windows {

class FormLabel : public QLabel {
    Q_OBJECT
public:
    explicit FormLabel(QWidget* parent, const QString& caption = {});

    void setCaption(const QString& caption);
    // The caption exactly as it was set; text() is what is shown.
    const QString& caption() const { return caption_; }

    // The caption with each classic line break turned into one '\n'.
    static QString shownText(const QString& caption);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
    bool pressed_ = false;
};

} // namespace kestrune::windows
