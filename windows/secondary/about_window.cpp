/*
 * Builds a fixed-size window holding a title, a picture, a credit box and an Ok button, and draws
 * the tiled ground and the shadows behind them. The constructor does the whole layout once: it
 * places the four controls at the left edge, lets the title and the picture take their own sizes,
 * and only then centres them, as centring needs the final widths. Painting reads the controls'
 * geometry afresh, so the shadows follow wherever the layout put them.
 */
#include "windows/secondary/about_window.h"

#include "decor/classic_face.h"
#include "decor/drawing.h"
#include "decor/geometry.h"
#include "decor/settings.h"
#include "windows/secondary/form_label.h"
#include "windows/secondary/tile_holder.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kestrune::windows {

namespace {

const QColor kLightGrey(192, 192, 192); // &H00C0C0C0&

decor::FramedWindow::Style aboutStyle()
{
    decor::FramedWindow::Style s;
    // At 15 twips to the pixel the window is 338 by 410 pixels.
    s.widthTwips = 5070;
    s.heightTwips = 6150;
    s.frame = 1;
    s.taskBarButton = true;
    s.background = kLightGrey;
    return s;
}

// A flat one-pixel black border on a light grey ground.
void flatBox(QLabel* label)
{
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    // A label paints no ground of its own by default: without this the window's tiles would show
    // through the box.
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, kLightGrey);
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
}

} // namespace

// Static, so the style can be had without making a window; the constructor passes on the same one.
decor::FramedWindow::Style Form3::frameStyle() { return aboutStyle(); }

QString Form3::credit()
{
    const QString br = QStringLiteral("\n\r");
    return QStringLiteral("Brought to you by ") + QString::fromUtf8(decor::kAuthor) + br
           + QStringLiteral("(") + QString::fromUtf8(decor::kAuthorEmail) + QStringLiteral(")") + br
           + QStringLiteral("v1.3") + br + br
           + QStringLiteral("I wrote this for Freeware use.") + br
           + QStringLiteral("I how this is the final version but it probly has some bugs...") + br + br
           + QStringLiteral("E-mail me bugs,comments, suggestions, etc..  I really enjoy to hear some feedback on my programs so write me =)")
           + br;
}

Form3::Form3() : SecondaryWindow(aboutStyle())
{
    setObjectName(QStringLiteral("Form3"));
    // The one secondary window with a task-bar button shows the program's icon there.
    QIcon icon;
    icon.addFile(QStringLiteral(":/assets/icon16.png"));
    icon.addFile(QStringLiteral(":/assets/icon32.png"));
    setWindowIcon(icon);
    QWidget* c = client();

    // The tile holder, beyond the right edge.
    picture2_ = makeTileHolder(c, "Picture2", QPoint(width(), 0), HolderBorder::None);

    // The title sizes itself to its text.
    label1_ = new FormLabel(c, QStringLiteral("About Kestrune"));
    label1_->setObjectName(QStringLiteral("Label1"));
    QFont title = label1_->font();
    title.setPointSize(12);
    title.setBold(true);
    title.setUnderline(true);
    label1_->setFont(decor::captionFont(title));
    label1_->setWordWrap(false);
    flatBox(label1_);
    decor::place(label1_, 0, 120, 1950, 360);
    // The size hint depends on the font, the wrapping and the frame, so this follows all three. It
    // replaces the 1950 by 360 twips just given, of which only the position stays.
    label1_->resize(label1_->sizeHint());

    // The picture box sizes itself to its picture, border included.
    picture1_ = new QLabel(c);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    flatBox(picture1_);
    // A label takes no focus by default, and the picture is to have it when the window opens.
    picture1_->setFocusPolicy(Qt::StrongFocus);
    const QPixmap swordsman(QStringLiteral(":/assets/swordsman.png"));
    picture1_->setPixmap(decor::screenPicture(swordsman));
    decor::place(picture1_, 0, 600, 915, 2670);
    // The 2 is the border's one pixel on either side. If the picture can't be loaded, the box
    // keeps the size placed above instead of shrinking to its border.
    if (!swordsman.isNull())
        picture1_->resize(swordsman.deviceIndependentSize().toSize() + QSize(2, 2));

    label2_ = new FormLabel(c);
    label2_->setObjectName(QStringLiteral("Label2"));
    label2_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    flatBox(label2_);
    decor::place(label2_, 0, 3360, 4815, 1935);

    command1_ = new QPushButton(QStringLiteral("Ok"), c);
    command1_->setObjectName(QStringLiteral("Command1"));
    setOkButton(command1_);
    decor::place(command1_, 0, 5520, 615, 375);

    setTabOrder(picture1_, command1_);
    setTabOrder(command1_, picture2_);
    picture1_->setFocus();

    // On load: centre the window, then the four controls, then the credit.
    decor::centreOnScreen(this);
    // Worked in twips and turned back into pixels for the move: the credit box, 4815 wide in 5070,
    // starts about 127 twips from the left, some 8 pixels.
    const int middle = decor::halfTwips(width());
    for (QWidget* w : {static_cast<QWidget*>(command1_), static_cast<QWidget*>(picture1_),
                       static_cast<QWidget*>(label1_), static_cast<QWidget*>(label2_)})
        w->move(decor::px(middle - decor::halfTwips(w->width())), w->y());
    label2_->setCaption(credit());
}

void Form3::paintDecoration(QPainter& painter)
{
    // The tiles go first, as they would cover the shadows; the hidden holder's size sets their
    // step.
    decor::TileBackground(painter, size(), decor::stoneTile(), picture2_->size());
    decor::DrawShadowBox(painter, label1_->geometry(), 2, 5, Qt::black);
    decor::DrawShadowBox(painter, label2_->geometry(), 2, 5, Qt::black);
    decor::DrawShadowBox(painter, command1_->geometry(), 2, 5, Qt::black);
    decor::DrawShadowBox(painter, picture1_->geometry(), 2, 5, Qt::black);
}

} // namespace kestrune::windows
