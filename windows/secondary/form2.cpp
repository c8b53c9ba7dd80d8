#include "windows/secondary/form2.h"

#include "core/game_programs.h"
#include "core/launch_command.h"
#include "decor/decor.h"
#include "windows/secondary/tile_holder.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

const QColor kGrey(128, 128, 128); // &H00808080&

Decor::FramedWindow::Style viewerStyle()
{
    Decor::FramedWindow::Style s;
    s.widthTwips = 4605;
    s.heightTwips = 6255;
    s.frame = 3;
    s.taskBarButton = false;
    return s;
}

// The box lays a paragraph out whole as soon as any of it shows, and its
// document pays for every paragraph it holds. So the file's lines are shown
// in paragraphs of several lines joined by line separators (both look the same:
// one line break), a paragraph ends once it is kParagraphChars long, and a line
// longer than that is cut into pieces, after a blank where it has one.
constexpr qsizetype kMostParagraphs = 8192;
constexpr qsizetype kParagraphChars = 4096;

bool isBreak(char c) { return c == '\r' || c == '\n'; }

} // namespace

QString Form2::shownText(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();

    qsizetype breaks = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
            ++breaks;
    }
    const qsizetype linesPerParagraph = breaks / kMostParagraphs + 1;

    // Two pieces in a row hold at least kParagraphChars characters, so the cuts
    // add at most one character for every half of that.
    QString text(bytes.size() + bytes.size() / (kParagraphChars / 2) + 2, Qt::Uninitialized);
    QChar* out = text.data();
    qsizetype lines = 0;
    qsizetype chars = 0;
    auto separate = [&] {
        const bool paragraphEnds = ++lines >= linesPerParagraph || chars >= kParagraphChars;
        *out++ = paragraphEnds ? QChar(QChar::ParagraphSeparator) : QChar(QChar::LineSeparator);
        if (paragraphEnds)
            lines = chars = 0;
    };
    // Latin-1: every byte is the character of the same number.
    auto copy = [&](const char* from, const char* to) {
        for (const char* p = from; p < to; ++p)
            *out++ = QChar(static_cast<uchar>(*p));
        chars += to - from;
    };

    for (const char* line = begin; line < end;) {
        const char* lineEnd = std::find_if(line, end, isBreak);
        while (lineEnd - line > kParagraphChars) {
            const char* cut = line + kParagraphChars;
            const char* blank = cut;
            while (blank > line && *(blank - 1) != ' ' && *(blank - 1) != '\t')
                --blank;
            if (blank > line)
                cut = blank;
            copy(line, cut);
            separate();
            line = cut;
        }
        copy(line, lineEnd);
        if (lineEnd == end)
            break;
        line = lineEnd + (*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1);
        separate();
    }
    text.truncate(out - text.constData());
    return text;
}

Form2::Form2() : FramedWindow(viewerStyle())
{
    setObjectName(QStringLiteral("Form2"));
    QWidget* c = client();

    // The tile holder, beyond the right edge.
    picture1_ = makeTileHolder(c, "Picture1", QPoint(width(), 0), HolderBorder::None);

    label1_ = new QLabel(QStringLiteral("Modified"), c);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont big = label1_->font();
    big.setPointSize(18);
    big.setBold(true);
    label1_->setFont(big);
    QPalette red = label1_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label1_->setPalette(red);
    Decor::place(label1_, 0, 0, 4575, 375);
    label1_->hide();

    text1_ = new QPlainTextEdit(c);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setTabChangesFocus(true);
    text1_->setTabStopDistance(8 * text1_->fontMetrics().averageCharWidth());
    Decor::place(text1_, 240, 480, 4095, 5055);
    setTextColour(kGrey);
    text1_->installEventFilter(this);
    text1_->viewport()->installEventFilter(this);

    command1_ = new QPushButton(QStringLiteral("Ok"), c);
    command1_->setObjectName(QStringLiteral("Command1"));
    setEscapeButton(command1_); // Escape is "Ok"
    Decor::place(command1_, 1320, 5760, 975, 375);
    connect(command1_, &QPushButton::clicked, this, &Form2::command1Click);

    command2_ = new QPushButton(QStringLiteral("Save"), c);
    command2_->setObjectName(QStringLiteral("Command2"));
    Decor::place(command2_, 2280, 5760, 975, 375);
    command2_->setEnabled(false); // the changes are never saved

    setTabOrder(command1_, command2_);
    setTabOrder(command2_, picture1_);
    setTabOrder(picture1_, text1_);
    command1_->setFocus();

    Decor::centreOnScreen(this);
}

QString Form2::prepare()
{
    const std::string folder = Decor::GamePath.toStdString();
    const std::vector<std::string> files = kestrune::gameConfigFiles(
        folder, kestrune::findGameProgram(folder, Decor::GameProgram.toStdString()));
    // The first that exists; the folder's own file when none does.
    QString name = QString::fromStdString(files.front());
    for (const std::string& candidate : files)
        if (QFileInfo::exists(QString::fromStdString(candidate))) {
            name = QString::fromStdString(candidate);
            break;
        }
    if (loaded_ && loadedFrom_ == name)
        return {};

    QFile file(name);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        QString problem = tr("The game's configuration file %1 can not be read: %2.").arg(file.fileName(), file.errorString());
        if (files.size() > 1 && name == QString::fromStdString(files.front()))
            problem += tr(" The game program's own settings file %1 is not there either.").arg(QString::fromStdString(files.back()));
        return problem;
    }
    file.close();

    text1_->setPlainText(shownText(bytes));
    // A newly read file starts as the window did: grey and unmodified.
    setTextColour(kGrey);
    label1_->hide();
    loaded_ = true;
    loadedFrom_ = name;
    return {};
}

void Form2::setTextColour(const QColor& colour)
{
    QPalette pal = text1_->palette();
    pal.setColor(QPalette::Active, QPalette::Text, colour);
    pal.setColor(QPalette::Inactive, QPalette::Text, colour);
    text1_->setPalette(pal);
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text1_->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setTextColour(Qt::black);
    } else if (watched == text1_ && event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab only leave the box; a modifier alone is no key yet.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
            break;
        default:
            label1_->show();
        }
    }
    return FramedWindow::eventFilter(watched, event);
}

void Form2::paintDecoration(QPainter& painter)
{
    Decor::TileBackground(painter, size(), Decor::stoneTile(), picture1_->size());
    Decor::DrawShadowBox(painter, text1_->geometry(), 2, 8, Qt::black);
    Decor::DrawShadowBox(painter, command1_->geometry(), 2, 5, Qt::black);
    Decor::DrawShadowBox(painter, command2_->geometry(), 2, 5, Qt::black);
}

void Form2::command1Click()
{
    hide();
    emit okClicked();
}

void Form2::closeEvent(QCloseEvent* event)
{
    event->ignore();
    command1Click();
}
