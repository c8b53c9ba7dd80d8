#include "windows/secondary/splash_window.h"

#include "decor/accessible.h"
#include "decor/drawing.h"
#include "decor/geometry.h"
#include "windows/secondary/form_label.h"
#include "windows/secondary/splash_figures.h"
#include "windows/secondary/tile_holder.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace kestrune::windows {

namespace {

const QColor kRed(255, 0, 0);     // &H000000FF&
const QColor kDarkRed(128, 0, 0); // &H00000080&

decor::FramedWindow::Style splashStyle()
{
    decor::FramedWindow::Style s;
    s.widthTwips = 6240;
    s.heightTwips = 3285;
    s.frame = 3;
    s.taskBarButton = false;
    s.background = Qt::black;
    return s;
}

// The letters of KESTRUNE in twips, each within a cell 510 wide and from
// y 120 to 1800; cells start 630 apart from x 600, so the name ends at 5520.
// Corners are cut by 120 where a letter is round in print.
QList<QLine> letterSegments(int index)
{
    using L = QList<QLine>;
    static const L K = {{0, 120, 0, 1800}, {510, 120, 0, 960}, {0, 960, 510, 1800}};
    static const L E = {{0, 120, 0, 1800}, {0, 120, 510, 120}, {0, 960, 405, 960}, {0, 1800, 510, 1800}};
    static const L S = {{510, 120, 120, 120},  {120, 120, 0, 240},     {0, 240, 0, 840},
                        {0, 840, 120, 960},    {120, 960, 390, 960},   {390, 960, 510, 1080},
                        {510, 1080, 510, 1680}, {510, 1680, 390, 1800}, {390, 1800, 0, 1800}};
    static const L T = {{0, 120, 510, 120}, {255, 120, 255, 1800}};
    static const L R = {{0, 1800, 0, 120},   {0, 120, 390, 120},   {390, 120, 510, 240},
                        {510, 240, 510, 840}, {510, 840, 390, 960}, {390, 960, 0, 960},
                        {240, 960, 510, 1800}};
    static const L U = {{0, 120, 0, 1680},      {0, 1680, 120, 1800}, {120, 1800, 390, 1800},
                        {390, 1800, 510, 1680}, {510, 1680, 510, 120}};
    static const L N = {{0, 1800, 0, 120}, {0, 120, 510, 1800}, {510, 1800, 510, 120}};
    static const L* const name[] = {&K, &E, &S, &T, &R, &U, &N, &E};

    const int left = 600 + index * 630;
    L placed;
    for (const QLine& s : *name[index])
        placed.append(s.translated(left, 0));
    return placed;
}

// "v1.3" without its point, which is Shape1.
const QList<QLine> kVersionSegments = {
    {2415, 2520, 2535, 2760}, {2655, 2520, 2535, 2760},                            // v
    {2775, 1920, 2775, 2760}, {2895, 2760, 2655, 2760}, {2655, 2040, 2775, 1920}, // 1
    {3240, 1920, 3600, 2160}, {3600, 2160, 3360, 2280}, {3360, 2280, 3600, 2400},
    {3240, 2760, 3600, 2400}, // 3
};

FormLabel* darkRedLabel(QWidget* parent, const char* name)
{
    auto* label = new FormLabel(parent, QString());
    label->setObjectName(QLatin1String(name));
    decor::setTextColour(label, kDarkRed);
    label->hide();
    return label;
}

} // namespace

decor::FramedWindow::Style Form5::frameStyle() { return splashStyle(); }

Form5::Form5() : SecondaryWindow(splashStyle())
{
    setObjectName(QStringLiteral("Form5"));
    QWidget* c = client();

    // The figures lie beneath the controls, as on the classic form.
    for (int i = 0; i < 8; ++i) {
        auto* letter = new LineFigure(c, letterSegments(i), kRed, 2);
        letter->setObjectName(QStringLiteral("Letter%1").arg(i + 1));
        // Drawn, not written: a screen reader gets the name as one word with
        // its first letter, the one that shows first; the others are pieces
        // of that word.
        if (i == 0)
            decor::setAccessibleRole(letter, QAccessible::StaticText, QStringLiteral("Kestrune"));
        else
            decor::setAccessibleBlank(letter, false);
        letter->hide();
        letters_.append(letter);
    }
    version_ = new LineFigure(c, kVersionSegments, kRed, 2);
    version_->setObjectName(QStringLiteral("Version"));
    decor::setAccessibleRole(version_, QAccessible::StaticText, QStringLiteral("v1.3"));
    version_->hide();

    shape1_ = new CircleFigure(c, CircleFigure::Kind::Filled, kRed);
    shape1_->setObjectName(QStringLiteral("Shape1"));
    decor::place(shape1_, 2955, 2700, 135, 135);
    shape1_->hide();

    shape2_ = new CircleFigure(c, CircleFigure::Kind::Outline, kDarkRed);
    shape2_->setObjectName(QStringLiteral("Shape2"));
    decor::place(shape2_, 5895, 2775, 180, 210);
    shape2_->hide();

    label1_ = darkRedLabel(c, "Label1");
    decor::place(label1_, 3840, 2880, 2175, 375);
    label2_ = darkRedLabel(c, "Label2");
    decor::place(label2_, 5925, 2790, 225, 225);

    command1_ = new QPushButton(c);
    command1_->setObjectName(QStringLiteral("Command1"));
    setOkButton(command1_);
    decor::place(command1_, 2400, 2880, 1335, 375);
    command1_->hide();

    // Nothing on the client shows before the first tick; shown with the window,
    // it would wake up the accessibility bridge, which waits for the session
    // bus, before the window is mapped. It is shown right after the first paint.
    c->hide();

    decor::centreOnScreen(this);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(50);
    connect(timer1_, &QTimer::timeout, this, &Form5::timer1Tick);
    timer1_->start();
}

void Form5::loadBelowTheVisibleArea()
{
    if (text1_)
        return;
    QWidget* c = client();
    // The tile holder; this window never draws from it.
    picture1_ = makeTileHolder(c, "Picture1", QPoint(decor::px(2400), decor::px(3600)), HolderBorder::None);

    text1_ = new QLineEdit(QStringLiteral("1"), c);
    text1_->setObjectName(QStringLiteral("Text1"));
    decor::place(text1_, 1200, 4080, 255, 615);

    client()->show();
    label1_->setCaption(QStringLiteral("Front-End for Shadow Warrior Shareware and Full version.  "));
    label2_->setCaption(QStringLiteral("R"));
    command1_->setText(QStringLiteral("Ok"));

    // Made while the window may be on screen already: shown with it either way.
    picture1_->show();
    text1_->show();
    setTabOrder(picture1_, text1_);
    setTabOrder(text1_, command1_);
    picture1_->setFocus();
}

QLineEdit* Form5::text1()
{
    loadBelowTheVisibleArea();
    return text1_;
}

QPushButton* Form5::command1()
{
    loadBelowTheVisibleArea();
    return command1_;
}

QWidget* Form5::picture1()
{
    loadBelowTheVisibleArea();
    return picture1_;
}

void Form5::paintEvent(QPaintEvent* event)
{
    FramedWindow::paintEvent(event);
    // Two turns later: the next one loads the font database (the program's
    // classic face), which the text box would otherwise load in this one.
    if (!text1_)
        QMetaObject::invokeMethod(this, [this] {
            QMetaObject::invokeMethod(this, &Form5::loadBelowTheVisibleArea, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
}

void Form5::timer1Tick()
{
    QLineEdit* const counter = text1();
    bool isNumber = false;
    const int step = counter->text().trimmed().toInt(&isNumber);
    if (!isNumber)
        return;
    if (step >= 1 && step <= 8) {
        letters_[step - 1]->show();
        counter->setText(QString::number(step + 1));
    } else if (step == 9) {
        version_->show();
        shape1_->show();
        counter->setText(QStringLiteral("10"));
    } else if (step == 10) {
        command1_->show();
        label1_->show();
        label2_->show();
        shape2_->show();
        timer1_->stop();
    }
}


bool Form5::closeCountsAsOk() const
{
    // Only "Ok" leaves the splash, so a close request counts once "Ok" is there.
    return !command1_->isHidden();
}

} // namespace kestrune::windows
