#include "windows/secondary/config_viewer.h"

#include "core/config_text.h"
#include "core/game_programs.h"
#include "core/launch_command.h"
#include "decor/classic_face.h"
#include "decor/drawing.h"
#include "decor/geometry.h"
#include "platform/toolkit.h"
#include "windows/secondary/tile_holder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

} // namespace

QString Form2::shownText(const QByteArray& bytes)
{
    const std::u16string text = kestrune::configText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

Form2::Choice Form2::configFile(const kestrune::NativePath& folder, const QString& program)
{
    using kestrune::NativePath;
    const std::string& path = folder.bytes();
    const std::vector<std::string> files = kestrune::gameConfigFiles(
        path, kestrune::findProgram(path, program.toStdString(), kestrune::findPortsOnPath()).path);
    for (const std::string& candidate : files) {
        std::error_code ec;
        if (std::filesystem::exists(NativePath(candidate).path(), ec))
            return {NativePath(candidate), {}};
    }
    return {NativePath(files.front()), files.size() > 1 ? NativePath(files.back()) : NativePath()};
}

Form2::Read Form2::readConfig(const kestrune::NativePath& native)
{
    const QString path = QString::fromStdString(native.shown());
    Read read;
    auto problem = [&](const QString& why) {
        read.problem = tr("The game's configuration file %1 can not be read: %2.").arg(path, why);
        return read;
    };
    QFile file;
#ifdef Q_OS_UNIX
    // Opened without waiting (a FIFO in its place would wait for a writer),
    // and read only when it is a regular file.
    const int fd = ::open(native.bytes().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return problem(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        read.problem = tr("%1: it is not a regular file").arg(path);
        return read;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return problem(file.errorString());
    }
#else
    // Here the file system's form is UTF-8: the text names the file itself.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        read.problem = tr("%1: it is not a regular file").arg(path);
        return read;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return problem(file.errorString());
#endif
    const qint64 size = file.size();
    if (size > kMostBytes) {
        read.problem = tr("The game's configuration file %1 is too large to show: it is %2 bytes, and the "
                          "viewer shows files of up to %3 MB.")
                           .arg(path, QString::number(size), QString::number(kMostBytes / (1024 * 1024)));
        return read;
    }

    // Two passes of pieces: the line breaks are counted first, then the text
    // goes into the document piece by piece. So the whole file is never held
    // beside its text.
    constexpr qint64 kPiece = 1 << 20;
    QByteArray piece(kPiece, Qt::Uninitialized);
    kestrune::LineBreakCounter counter;
    for (qint64 n; (n = file.read(piece.data(), kPiece)) > 0;)
        counter.feed(std::string_view(piece.constData(), static_cast<std::size_t>(n)));
    if (file.error() != QFileDevice::NoError || !file.seek(0))
        return problem(file.errorString());

    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    kestrune::ConfigTextSplitter splitter(counter.count());
    std::u16string text;
    for (qint64 done = 0;;) {
        const qint64 n = file.read(piece.data(), kPiece);
        if (n < 0)
            return problem(file.errorString());
        done += n;
        text.clear();
        splitter.feed(std::string_view(piece.constData(), static_cast<std::size_t>(n)), n == 0 || done >= size, text);
        cursor.insertText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
        if (n == 0 || done >= size)
            break;
    }
    document->moveToThread(QCoreApplication::instance()->thread());
    read.document = document.release();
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
    label1_->setFont(Decor::captionFont(big));
    Decor::setTextColour(label1_, QColor(255, 0, 0));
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
    setOkButton(command1_);
    Decor::place(command1_, 1320, 5760, 975, 375);

    command2_ = new QPushButton(QStringLiteral("Save"), c);
    command2_->setObjectName(QStringLiteral("Command2"));
    Decor::place(command2_, 2280, 5760, 975, 375);
    command2_->setEnabled(false); // the changes are never saved

    setTabOrder(command1_, command2_);
    setTabOrder(command2_, picture1_);
    setTabOrder(picture1_, text1_);
    command1_->setFocus();
    connect(&reading_, &QFutureWatcherBase::finished, this, &Form2::readDone);

    Decor::centreOnScreen(this);
}

Form2::~Form2()
{
    // A read still under way is not waited for (its file system may never
    // answer); its text is dropped when it comes.
    if (reading_.isFinished()) {
        if (reading_.future().resultCount() > 0)
            delete reading_.result().document; // read but never shown
    } else {
        reading_.future().then([](const Read& unwanted) { delete unwanted.document; });
    }
}

void Form2::prepare(const kestrune::NativePath& folder, const QString& program)
{
    const std::string key = folder.bytes() + '\0' + program.toStdString();
    if (isPreparing() && readingFrom_ == key)
        return;
    if (isPreparing()) // for another folder: its text is not wanted any more
        reading_.future().then(QCoreApplication::instance(), [](const Read& unwanted) { delete unwanted.document; });
    readingFrom_ = key;
    const kestrune::NativePath shown = loaded_ ? loadedFrom_ : kestrune::NativePath();
    // Which file it is is found on the worker too: finding a name whatever its
    // case lists the folder, which may hold a million maps.
    reading_.setFuture(QtConcurrent::run(kestrune::platform::fileSystemPool(), [folder, program, shown] {
        const Choice choice = configFile(folder, program);
        Read read;
        if (choice.file == shown) {
            read.unchanged = true;
        } else {
            read = readConfig(choice.file);
            if (!read.problem.isEmpty() && !choice.other.empty())
                read.problem += tr(" The game program's own settings file %1 is not there either.")
                                    .arg(QString::fromStdString(choice.other.shown()));
        }
        read.file = choice.file;
        return read;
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
    // The new document takes on the box's settings of the old one.
    const QPointer<QTextDocument> old = text1_->document();
    read.document->setDefaultFont(old->defaultFont());
    read.document->setDefaultTextOption(old->defaultTextOption());
    read.document->setDocumentMargin(old->documentMargin());
    read.document->setDocumentLayout(new QPlainTextDocumentLayout(read.document));
    read.document->setParent(text1_);
    text1_->setDocument(read.document);
    if (old && old->parent() == text1_) // one read before (the box's own goes with it)
        delete old.data();
    text1_->setUndoRedoEnabled(true);
    // A newly read file starts as the window did: grey and unmodified.
    setTextColour(kGrey);
    label1_->hide();
    loaded_ = true;
    loadedFrom_ = read.file;
    emit prepared({});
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


