#include "windows/secondary/help_window.h"

#include "decor/accessible.h"
#include "decor/classic_face.h"
#include "decor/drawing.h"
#include "decor/geometry.h"
#include "decor/settings.h"
#include "windows/secondary/form_label.h"
#include "windows/secondary/tile_holder.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace kestrune::windows {

namespace {

// Sizes are in twips, 1/1440 inch: at 96 dpi, 15 twips to the pixel, the window is 347 × 461
// pixels.
decor::FramedWindow::Style helpStyle()
{
    decor::FramedWindow::Style s;
    s.widthTwips = 5205;
    s.heightTwips = 6915;
    s.frame = 3;
    s.taskBarButton = false;
    return s;
}

FormLabel* whiteLabel(FormLabel* label, const char* name)
{
    label->setObjectName(QLatin1String(name));
    decor::setTextColour(label, Qt::white);
    return label;
}

// A question: clicked, or reached by Tab after the classic focus order and
// pressed by Return or Space, it shows its answer. Screen readers read it as
// a link they can press. It looks as the classic label does, with a dotted
// mark around its text while it has the focus.
class Question : public FormLabel {
public:
    Question(QWidget* parent, const QString& caption) : FormLabel(parent)
    {
        // The role first: setting the caption asks for the label's interface.
        decor::setAccessibleRole(this, QAccessible::Link, caption);
        setCaption(caption);
        setFocusPolicy(Qt::TabFocus); // a click leaves the focus where it was, as on the classic label
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        const int key = event->key();
        if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            if (!event->isAutoRepeat())
                emit clicked();
            return;
        }
        FormLabel::keyPressEvent(event);
    }

    // The window draws the focus mark around the text, a pixel clear of it.
    void focusInEvent(QFocusEvent* event) override
    {
        FormLabel::focusInEvent(event);
        window()->update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        FormLabel::focusOutEvent(event);
        window()->update();
    }

    void paintEvent(QPaintEvent*) override { decor::drawLabelText(*this); }
};

} // namespace

decor::FramedWindow::Style Form4::frameStyle() { return helpStyle(); }

// An empty string in a list is a blank line in the answer. A number outside 1 to 4 gives an empty
// list, which leaves the text box empty.
QStringList Form4::answer(int question)
{
    switch (question) {
    case 1:
        return {
            QStringLiteral("There are several possible reasons:"),
            QString(),
            QStringLiteral("1.  Kestrune assumes you are using Windows 95 if your not I don't know what will happen"),
            QString(),
            QStringLiteral("2.  You might have a different version of Command.com then I (yet I doubt it would make a difference)"),
            QString(),
            QStringLiteral("3.  It could be that I over looked some wierd bug in the code but it works fine on my computer"),
            QString(),
            QStringLiteral("If you tried all of the above and you still can't get SW to run E-mail me and tell me WHEN you get the error"),
            QStringLiteral("and WHAT EXACTLY it says"),
        };
    case 2:
        return {
            QStringLiteral("Well I'm sorry but at the time you can't"),
            QStringLiteral("but isn't still nice to be able to look"),
            QStringLiteral("at it?  Maybe in a future update..."),
        };
    case 3:
        return {
            QStringLiteral("You can go to my homepage at:"),
            QString::fromUtf8(decor::kHomePage),
        };
    // Each doubled backslash below is one character when shown, so judge the alignment by the
    // shown text and not by the source columns.
    case 4:
        // The blanks of lines 5 to 10 draw a small diagram.
        return {
            QStringLiteral("This configuration part of this program is the hardest part for the user if you know about paths for programs which I assume you do then this won't be hard"),
            QString(),
            QStringLiteral("First of all you must know the format (skip this if I discribed you above) it is as follows:"),
            QString(),
            QStringLiteral("          Collon     Backslash                          "),
            QStringLiteral("Drive letter   |      |  Path        Backslash (trailing slash)"),
            QStringLiteral("                \\   |    /  /       \\       /                          "),
            QStringLiteral("                 \\  |  /   |          |     /                           "),
            QStringLiteral("                  \\ | /    |          |    /                            "),
            QStringLiteral("example:    C:\\GAMES\\SW\\                             "),
            QString(),
            QStringLiteral("It is VERY important to use this format ESPECIALLY the trailing slash"),
            QStringLiteral("Now use an text editor to edit Kestrune.cfg"),
            QStringLiteral("you should see just a set of quotes with nothing in between"),
            QStringLiteral("it is VERY important that you NOT delete the quotes"),
            QStringLiteral("in between the quotes put your path that SW.EXE is in"),
            QStringLiteral("remember to use the above format and save the file"),
            QStringLiteral("try Kestrune and hopefully, if you entered the path correctly, "),
            QStringLiteral("Shadow Warrior should run perfectly"),
        };
    default:
        return {};
    }
}

Form4::Form4() : SecondaryWindow(helpStyle())
{
    setObjectName(QStringLiteral("Form4"));
    QWidget* c = client();

    // The tile holder, beyond the right edge, keeps its sunken border: with it,
    // 132 × 132 pixels, the size at which the tile is drawn.
    picture1_ = makeTileHolder(c, "Picture1", QPoint(width(), 0), HolderBorder::Sunken);

    label1_ = whiteLabel(new FormLabel(c), "Label1");
    label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    decor::place(label1_, 0, 0, 4695, 495);

    static const struct {
        const char* name;
        const char* caption;
        int top;
        int width;
    } questions[] = {
        {"Label2", "1.  I have the right path but Shadow Warrior doesn't work", 480, 4575},
        {"Label3", "2.  Saving my changes in Cfg view mode", 720, 4095},
        {"Label4", "3.  Were should I go to find updates and stuff?", 960, 3855},
        {"Label5", "4.  Help with the configuration of Kestrune", 1200, 4695},
    };
    for (int i = 0; i < 4; ++i) {
        FormLabel* label = whiteLabel(new Question(c, QString::fromLatin1(questions[i].caption)), questions[i].name);
        decor::place(label, 240, questions[i].top, questions[i].width, 255);
        connect(label, &FormLabel::clicked, this, [this, i] { questionClick(i + 1); });
        questions_[i] = label;
    }

    // Read only in every way: no typing, no selecting, no scrolling.
    text1_ = new QPlainTextEdit(c);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setEnabled(false);
    decor::place(text1_, 240, 1440, 4695, 4935);

    command1_ = new QPushButton(QStringLiteral("Ok"), c);
    command1_->setObjectName(QStringLiteral("Command1"));
    setOkButton(command1_);
    decor::place(command1_, 1800, 6480, 1215, 375);

    setTabOrder(picture1_, text1_);
    setTabOrder(text1_, command1_);
    // After the classic order, the questions: the keyboard's way to the answers.
    QWidget* previous = command1_;
    for (FormLabel* question : questions_) {
        setTabOrder(previous, question);
        previous = question;
    }
    picture1_->setFocus();

    // On load: centre the window, centre "Ok", then the greeting.
    decor::centreOnScreen(this);
    decor::placeAt(command1_, decor::halfTwips(width()) - decor::halfTwips(command1_->width()), 6480);
    label1_->setCaption(QStringLiteral("What would you like assistance doing?") + QChar(u'\n') + QChar(u'\r')
                        + QStringLiteral("Click on what you want."));
}

// Changes only HelpText, not the text box. Text added from outside a question click is dropped at
// the next one, which clears HelpText first.
void Form4::b(const QString& MessageStuff)
{
    HelpText += MessageStuff;
    HelpText += QStringLiteral("\r\n");
}

// HelpText must be emptied first, or answers would pile up. Every line ends in CR LF, the last one
// too, so lines "a" and "b" give "a\r\nb\r\n" and the box ends with an empty line.
void Form4::questionClick(int question)
{
    text1_->clear();
    HelpText.clear();
    for (const QString& line : answer(question))
        b(line);
    text1_->setPlainText(HelpText);
}

void Form4::paintDecoration(QPainter& painter)
{
    decor::TileBackground(painter, size(), decor::stoneTile(), picture1_->size());
    decor::DrawShadowBox(painter, text1_->geometry(), 2, 8, Qt::black);
    decor::DrawShadowBox(painter, command1_->geometry(), 2, 5, Qt::black);

    // The focus on a question: a dotted mark around its text, a pixel clear of
    // the letters, in the text's white.
    for (FormLabel* question : questions_) {
        if (!question->hasFocus())
            continue;
        const int flags = static_cast<int>(question->alignment()) | Qt::TextWordWrap;
        const QRect text = question->fontMetrics().boundingRect(question->contentsRect(), flags, question->text());
        QStyleOptionFocusRect focus;
        focus.initFrom(question);
        focus.rect = text.translated(question->pos()).adjusted(-1, -1, 1, 1);
        focus.backgroundColor = Qt::black;
        decor::paintAtOne(painter, focus.rect, [&](QPainter& p) {
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, question);
        });
    }
}

} // namespace kestrune::windows
