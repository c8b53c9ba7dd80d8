#pragma once
// A top-level window without a system title bar that draws its own classic
// frame inside its fixed outer size. Controls go on client(), whose origin is
// inside the frame, so their places are those of the control tables.

#include <QWidget>

namespace Decor {

class FramedWindow : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int widthTwips = 0;
        int heightTwips = 0;
        int frame = 3;            // pixels: 3 fixed dialog, 1 fixed single
        bool taskBarButton = true;
        QColor background = QColor(192, 192, 192);
    };

    explicit FramedWindow(const Style& style, QWidget* parent = nullptr);

    QWidget* client() const { return client_; }
    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the window's decoration in client coordinates (pixels); the frame
    // is drawn over it afterwards.
    virtual void paintDecoration(QPainter& painter);

private:
    QWidget* client_;
    int frame_;
    QColor background_;
};

} // namespace Decor
