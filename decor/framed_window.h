#pragma once
// A top-level window without a system title bar that draws its own classic
// frame inside its fixed outer size. Controls go on client(), whose origin is
// inside the frame, so their places are those of the control tables.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace kestrune::decor {

class FramedWindow : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int widthTwips = 0;
        int heightTwips = 0;
        int frame = 3; // pixels: 3 fixed dialog, 1 fixed single
        bool taskBarButton = true;
        QColor background = QColor(192, 192, 192);
    };

    explicit FramedWindow(const Style& style, QWidget* parent = nullptr);

    // The outer size, in pixels, of a window made with style.
    static QSize outerSize(const Style& style);

    QWidget* client() const { return client_; }
    int frame() const { return frame_; }

    // The button that Escape presses (a secondary window's "Ok"); none by default.
    void setEscapeButton(QAbstractButton* button) { escapeButton_ = button; }

protected:
    // Return presses the push button that has the focus, as on the classic
    // system (Qt leaves Return to a dialog's default button); Escape presses
    // the escape button.
    void keyPressEvent(QKeyEvent* event) override;
    // A window without a task-bar button asks to stay out of the pagers too.
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the window's decoration in client coordinates (pixels); the frame
    // is drawn over it afterwards.
    virtual void paintDecoration(QPainter& painter);

private:
    QWidget* client_;
    int frame_;
    bool taskBarButton_;
    QColor background_;
    QPointer<QAbstractButton> escapeButton_;
};

} // namespace kestrune::decor
