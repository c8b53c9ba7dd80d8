#include "windows/secondary/config_viewer.h"

#include "core/config_text.h"
#include "core/game_programs.h"
#include "core/launch_command.h"
#include "decor/classic_face.h"
#include "decor/drawing.h"
#include "decor/geometry.h"
#include "platform/helper_process.h"
#include "platform/toolkit.h"
#include "windows/secondary/tile_holder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <memory>
#include <string>

namespace kestrune::windows {

namespace {

const QColor kGrey(128, 128, 128); // &H00808080&

decor::FramedWindow::Style viewerStyle()
{
    decor::FramedWindow::Style s;
    s.widthTwips = 4605;
    s.heightTwips = 6255;
    s.frame = 3;
    s.taskBarButton = false;
    return s;
}

// Documents let go are freed here, away from the window's thread. What the
// box showed of one was laid out on the window's thread, with its fonts; those
// go when the application ends, so every document is freed before then: the
// viewer's end waits for this pool (a few hundred milliseconds at most for the
// largest file, and no file system is involved).
QThreadPool& disposal()
{
    static QThreadPool* const pool = new QThreadPool; // never deleted, as the file systems' pool
    return *pool;
}

void dispose(QTextDocument* document)
{
    if (document)
        disposal().start([document] { delete document; });
}

} // namespace

decor::FramedWindow::Style Form2::frameStyle() { return viewerStyle(); }

QString Form2::shownText(const QByteArray& bytes)
{
    const std::u16string text = kestrune::configText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

Form2::Read Form2::readConfig(const kestrune::NativePath& folder, const kestrune::NativePath& program,
                              const kestrune::NativePath& shown, const Look& look,
                              const std::function<bool()>& stop)
{
    using kestrune::platform::GameConfigRead;
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<QTextCursor> cursor;
    std::unique_ptr<kestrune::ConfigTextSplitter> splitter;
    std::u16string text;
    kestrune::platform::GameConfigPieces pieces;
    // The text goes into the document piece by piece as the helper sends the
    // file, so the whole file is never held beside its text.
    pieces.begin = [&](std::size_t breaks) {
        document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        // The box's settings, given before there is any text: given afterwards,
        // each would have the layout visit every paragraph again.
        document->setDefaultFont(look.font);
        document->setDefaultTextOption(look.option);
        document->setDocumentMargin(look.margin);
        cursor = std::make_unique<QTextCursor>(document.get());
        splitter = std::make_unique<kestrune::ConfigTextSplitter>(breaks);
    };
    pieces.piece = [&](std::string_view bytes, bool last) {
        text.clear();
        splitter->feed(bytes, last, text);
        cursor->insertText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    };
    const GameConfigRead got = kestrune::platform::readGameConfigApart(
        folder.bytes(), program.bytes(), shown.bytes(), static_cast<std::uint64_t>(kMostBytes),
        pieces, stop);

    Read read;
    read.file = kestrune::NativePath(got.file);
    const QString shownFile = QString::fromStdString(read.file.shown());
    const QString why = QString::fromStdString(got.why);
    auto problem = [&](const QString& reason) {
        return tr("The game's configuration file %1 can not be read: %2.").arg(shownFile, reason);
    };
    switch (got.outcome) {
    case GameConfigRead::Read:
        if (!splitter) // a file without its count: none is ever sent so
            return read;
        cursor.reset();
        // The box's layout, and each paragraph's, made here: the box, given the
        // document, only counts each paragraph's lines anew, which for 100 MB is
        // a few milliseconds on the window's thread instead of some twenty.
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            block.layout();
        document->moveToThread(QCoreApplication::instance()->thread());
        read.document = document.release();
        return read;
    case GameConfigRead::Unchanged:
        read.unchanged = true;
        return read;
    case GameConfigRead::Stopped:
        return read;
    case GameConfigRead::CannotOpen:
    case GameConfigRead::CannotRead:
        read.problem = problem(why);
        break;
    case GameConfigRead::NotRegular:
        read.problem = tr("%1: it is not a regular file").arg(shownFile);
        return read;
    case GameConfigRead::TooLarge:
        read.problem = tr("The game's configuration file %1 is too large to show: it is %2 bytes, and the "
                          "viewer shows files of up to %3 MB.")
                           .arg(shownFile, QString::number(got.size), QString::number(kMostBytes / (1024 * 1024)));
        return read;
    case GameConfigRead::NoAnswer:
        read.problem = read.file.empty()
            ? tr("The game folder %1 can not be read: %2.").arg(QString::fromStdString(folder.shown()), why)
            : problem(why);
        return read;
    }
    if (!got.other.empty())
        read.problem += tr(" The game program's own settings file %1 is not there either.")
                            .arg(QString::fromStdString(kestrune::NativePath(got.other).shown()));
    return read;
}

Form2::Form2() : SecondaryWindow(viewerStyle())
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
    label1_->setFont(decor::captionFont(big));
    decor::setTextColour(label1_, QColor(255, 0, 0));
    decor::place(label1_, 0, 0, 4575, 375);
    label1_->hide();

    text1_ = new QPlainTextEdit(c);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setTabChangesFocus(true);
    text1_->setTabStopDistance(8 * text1_->fontMetrics().averageCharWidth());
    decor::place(text1_, 240, 480, 4095, 5055);
    setTextColour(kGrey);
    text1_->installEventFilter(this);
    text1_->viewport()->installEventFilter(this);

    command1_ = new QPushButton(QStringLiteral("Ok"), c);
    command1_->setObjectName(QStringLiteral("Command1"));
    setOkButton(command1_);
    decor::place(command1_, 1320, 5760, 975, 375);

    command2_ = new QPushButton(QStringLiteral("Save"), c);
    command2_->setObjectName(QStringLiteral("Command2"));
    decor::place(command2_, 2280, 5760, 975, 375);
    command2_->setEnabled(false); // the changes are never saved

    setTabOrder(command1_, command2_);
    setTabOrder(command2_, picture1_);
    setTabOrder(picture1_, text1_);
    command1_->setFocus();
    connect(&reading_, &QFutureWatcherBase::finished, this, &Form2::readDone);

    decor::centreOnScreen(this);

    // The box places its viewport when it gets its size, which a hidden box
    // gets only at its first showing; a document given before then would be
    // laid out again at that showing, all of it, for the width its viewport
    // then reports. So the box, in its style, and its viewport get their
    // sizes now, while the text is empty.
    ensurePolished();
    for (QWidget* w : {static_cast<QWidget*>(text1_), text1_->viewport()}) {
        QResizeEvent sized(w->size(), w->size());
        QCoreApplication::sendEvent(w, &sized);
        w->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

Form2::~Form2()
{
    // A read still under way is not waited for: it is told to stop (its
    // helper is killed), and its text is dropped should any come.
    if (unwanted_)
        *unwanted_ = true;
    if (reading_.isFinished()) {
        // Read but never shown; a document shown goes with the box.
        if (reading_.future().resultCount() > 0 && reading_.result().document != text1_->document())
            dispose(reading_.result().document);
    } else {
        // Made on a worker and never laid out here: it holds no font of the
        // window's thread, and may go whenever its read ends.
        reading_.future().then([](const Read& unwanted) { delete unwanted.document; });
    }
    disposal().waitForDone();
}

void Form2::prepare(const kestrune::NativePath& folder, const kestrune::NativePath& program)
{
    const std::string key = folder.bytes() + '\0' + program.bytes();
    if (isPreparing() && readingFrom_ == key)
        return;
    if (isPreparing()) { // for another folder: its text is not wanted any more
        *unwanted_ = true;
        reading_.future().then(QCoreApplication::instance(), [](const Read& unwanted) { dispose(unwanted.document); });
    }
    readingFrom_ = key;
    unwanted_ = std::make_shared<std::atomic<bool>>(false);
    const kestrune::NativePath shown = loaded_ ? loadedFrom_ : kestrune::NativePath();
    const auto stop = [unwanted = unwanted_] { return unwanted->load(); };
    const QTextDocument* box = text1_->document();
    const Look look {box->defaultFont(), box->defaultTextOption(), box->documentMargin()};
    reading_.setFuture(QtConcurrent::run(kestrune::platform::fileSystemPool(), [folder, program, shown, look, stop] {
        return readConfig(folder, program, shown, look, stop);
    }));
}

void Form2::readDone()
{
    Read read = reading_.result();
    if (read.unchanged) {
        emit prepared({});
        return;
    }
    if (!read.problem.isEmpty()) {
        emit prepared(read.problem);
        return;
    }
    if (!read.document)
        return; // stopped: never comes here, as a read is stopped only once it is not wanted
    // The new document was made with the box's settings and its layout.
    const QPointer<QTextDocument> old = text1_->document(); // the box's own goes with it
    read.document->setParent(text1_);
    text1_->setDocument(read.document);
    if (old && old->parent() == text1_ && old != read.document) {
        // One read before. Freeing a large text takes some tens of
        // milliseconds: a worker does it, the document first cut off from
        // everything here.
        QTextDocument* const going = old.data();
        going->disconnect();
        going->documentLayout()->disconnect();
        going->setParent(nullptr);
        going->moveToThread(nullptr);
        dispose(going);
    }
    text1_->setUndoRedoEnabled(true);
    // A newly read file starts as the window did: grey and unmodified.
    setTextColour(kGrey);
    label1_->hide();
    loaded_ = true;
    loadedFrom_ = read.file;
    // The box's first showing lays out the paragraph at the cursor and the
    // last ones (for the scroll bar); with paragraphs of some thousand
    // characters, each is done in a turn of its own first.
    QMetaObject::invokeMethod(this, [this, box = QPointer<QTextDocument>(read.document)] {
        if (box)
            box->documentLayout()->blockBoundingRect(box->firstBlock());
        QMetaObject::invokeMethod(this, [this, box] {
            if (box)
                box->documentLayout()->blockBoundingRect(box->lastBlock());
            emit prepared({});
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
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
    decor::TileBackground(painter, size(), decor::stoneTile(), picture1_->size());
    decor::DrawShadowBox(painter, text1_->geometry(), 2, 8, Qt::black);
    decor::DrawShadowBox(painter, command1_->geometry(), 2, 5, Qt::black);
    decor::DrawShadowBox(painter, command2_->geometry(), 2, 5, Qt::black);
}

} // namespace kestrune::windows
