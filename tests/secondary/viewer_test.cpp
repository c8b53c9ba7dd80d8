// The viewer of the game's sw.cfg: read once per game folder, shown as it
// stands, never written.

#include "window_checks.h"

#include "app/program.h"
#include "decor/geometry.h"
#include "windows/secondary/config_viewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace kestrune::windows;

using kestrune::testing::focusOrder;

namespace {

// The colour of the text from the time a file is shown until the box is clicked, when it turns
// black.
const QColor kGrey(128, 128, 128);

// Opening for writing empties a file that is already there, so a second call replaces the content.
// The file is closed on return, and so the bytes are on disk before the viewer reads them. A
// failed ASSERT ends this function, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// googletest makes a new object for each test, so every one starts with an empty folder and a
// viewer that has read nothing.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test's body from running.
        ASSERT_TRUE(dir_.isValid());
        gamePath_ = folder();
    }

    // The slash at the end belongs to it: the tests add a file name directly, and the viewer is
    // given its folder in this form.
    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    QColor textColour() const { return form_.text1()->palette().color(QPalette::Text); }
    QString shown() const { return form_.text1()->toPlainText(); }
    // Reads the file as "View sw.cfg" does and waits for the outcome.
    QString prepare()
    {
        // The spy has to exist before prepare() is called, or an answer given at once would be
        // lost. For the same reason isEmpty() is asked first: wait() looks out for a new signal
        // and would miss one that has already come.
        QSignalSpy done(&form_, &Form2::prepared);
        form_.prepare(kestrune::NativePath(gamePath_.toStdString()), kestrune::NativePath(gameProgram_.toStdString()));
        if (done.isEmpty() && !done.wait(20000))
            return QStringLiteral("(no answer)");
        // The signal carries one string: empty when the file is ready to be shown, else the
        // message about what went wrong.
        return done.takeFirst().at(0).toString();
    }

    // Members are destroyed in reverse order, so the viewer goes before the folder it read from is
    // removed.
    QTemporaryDir dir_;
    // The game folder and program that the main window would give.
    QString gamePath_;
    // Empty unless a test picks a program, as the Setup page would.
    QString gameProgram_;
    Form2 form_;
};

struct Content {
    const char* name;
    QByteArray bytes;
    QString shown; // as toPlainText gives it: every line break a '\n'
};

void PrintTo(const Content& c, std::ostream* os) { *os << c.name; }

// Joins the viewer's fixture with a parameter, so the cases can use folder(), prepare() and
// shown() as the plain tests do.
class ViewerContent : public Viewer, public ::testing::WithParamInterface<Content> {};

// 40000 lines from "Key0 = 0" to "Key39999 = 279993". Each differs from the others, so a line lost
// or out of place shows up.
QByteArray manyLines()
{
    QByteArray bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += "Key" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "\r\n";
    return bytes;
}

} // namespace

TEST_P(ViewerContent, TheFileIsShownAsItStands)
{
    const Content& c = GetParam();
    writeFile(folder() + "sw.cfg", c.bytes);
    ASSERT_EQ(prepare(), QString());
    EXPECT_EQ(shown(), c.shown);
}

// CR LF, a lone LF and a lone CR are each one line break, also when mixed in one file. Bytes above
// 127 are read as Latin-1, one character to a byte: E9 becomes "é". An empty file is no error; it
// gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewerContent,
    ::testing::Values(
        Content{"CrLf", "[Setup]\r\nSetupVersion = \"1.2\"\r\n", "[Setup]\nSetupVersion = \"1.2\"\n"},
        Content{"Lf", "a\nb\n\nc", "a\nb\n\nc"},
        Content{"LoneCr", "a\rb\r", "a\nb\n"},
        Content{"Mixed", "a\r\n\r\nb\nc\rd", "a\n\nb\nc\nd"},
        Content{"Latin1", "Name = \"Lo Wang \xE9\xFC\xDF\"\r\n\tTab", QString::fromUtf8("Name = \"Lo Wang éüß\"\n\tTab")},
        Content{"Empty", "", ""},
        Content{"ManyLines", manyLines(), QString::fromLatin1(manyLines()).replace("\r\n", "\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Viewer, TheFileIsReadOnceUntilTheGameFolderChanges)
{
    writeFile(folder() + "sw.cfg", "first\r\n");
    ASSERT_EQ(prepare(), QString());
    // Neither this new content nor the click and key below may matter to the next prepare(): for
    // the same folder it keeps the text, the black colour and the visible label.
    writeFile(folder() + "sw.cfg", "changed on disk\r\n");
    // A text box gets its mouse events through its viewport, so the click is sent there and not to
    // the box itself.
    QTest::mouseClick(form_.text1()->viewport(), Qt::LeftButton);
    QTest::keyClick(form_.text1(), Qt::Key_X);
    ASSERT_EQ(prepare(), QString());
    EXPECT_TRUE(shown().contains("first")) << shown().toStdString();
    EXPECT_FALSE(shown().contains("changed"));
    EXPECT_EQ(textColour(), QColor(Qt::black));
    EXPECT_FALSE(form_.label1()->isHidden());

    QTemporaryDir other;
    writeFile(other.path() + "/sw.cfg", "other folder\r\n");
    // A new folder is read afresh and also puts the marks back: the text is grey again and the
    // label hidden.
    gamePath_ = other.path() + QLatin1Char('/');
    ASSERT_EQ(prepare(), QString());
    EXPECT_EQ(shown(), QStringLiteral("other folder\n"));
    EXPECT_EQ(textColour(), kGrey);
    EXPECT_TRUE(form_.label1()->isHidden());
}

// Where file names are case-sensitive, "sw.cfg" does not exist in this folder, so the viewer has
// to find the other spelling.
TEST_F(Viewer, UpperCaseSwCfgIsFound)
{
    writeFile(folder() + "SW.CFG", "upper\r\n");
    EXPECT_EQ(prepare(), QString());
    EXPECT_EQ(shown(), QStringLiteral("upper\n"));
}

TEST_F(Viewer, AMissingFileIsAMessageNamingIt)
{
    const QString problem = prepare();
    EXPECT_TRUE(problem.contains(folder() + "sw.cfg")) << problem.toStdString();
    EXPECT_TRUE(problem.contains("No such file")) << problem.toStdString();

    // When the folder itself is missing, the message still names the full path of the file.
    gamePath_ = folder() + "no such folder/";
    EXPECT_TRUE(prepare().contains(gamePath_ + "sw.cfg"));

    // A directory with the file's name exists but cannot be shown, so it has to give a message
    // too.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("sw.cfg"));
    gamePath_ = folder();
    EXPECT_TRUE(prepare().contains(folder() + "sw.cfg"));
}

// A port keeps its settings in a file of its own; the game folder's sw.cfg,
// the 1997 game's, comes first.
TEST_F(Viewer, APortsOwnSettingsFileIsShownWhenTheFolderHasNoSwCfg)
{
    // The variables set below hold for the whole process, so HOME is kept and put back at the end
    // for the tests that follow.
    const QByteArray savedHome = qgetenv("HOME");
    const QString config = dir_.path() + "/config";
    const QString home = dir_.path() + "/home";
    gamePath_ = dir_.path() + "/game/";
    ASSERT_TRUE(QDir().mkpath(gamePath_) && QDir().mkpath(config + "/voidsw") && QDir().mkpath(home + "/.jfsw"));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("HOME", home.toUtf8());
    // Writes a one-line script and makes it executable. Which of these programs the folder holds
    // decides whose settings file is looked for.
    auto program = [this](const QString& name) {
        writeFile(gamePath_ + name, "#!/bin/sh\n");
        QFile::setPermissions(gamePath_ + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };

    // VoidSW keeps its settings under $HOME/.config whatever XDG_CONFIG_HOME
    // says: one there is not looked at.
    program("voidsw");
    writeFile(config + "/voidsw/voidsw.cfg", "[elsewhere]\r\n");
    // The message names both places that were tried, the game folder first and then the port's own
    // file.
    const QString none = prepare();
    EXPECT_TRUE(none.contains(gamePath_ + "sw.cfg")) << none.toStdString();
    EXPECT_TRUE(none.contains(home + "/.config/voidsw/voidsw.cfg")) << none.toStdString();

    ASSERT_TRUE(QDir().mkpath(home + "/.config/voidsw"));
    writeFile(home + "/.config/voidsw/voidsw.cfg", "[voidsw]\r\n");
    // The folder and program are those of the failed call above. A failure is not remembered, so
    // the file made since is found.
    EXPECT_EQ(prepare(), QString());
    EXPECT_EQ(shown(), QStringLiteral("[voidsw]\n"));

    // jfsw, chosen on the Setup page: its own file.
    program("sw");
    writeFile(home + "/.jfsw/sw.cfg", "[jfsw]\r\n");
    // Both programs are in the folder now; the chosen one decides. The folder is the same as
    // before, yet another file has to be read.
    gameProgram_ = QStringLiteral("sw");
    EXPECT_EQ(prepare(), QString());
    EXPECT_EQ(shown(), QStringLiteral("[jfsw]\n"));

    writeFile(gamePath_ + "sw.cfg", "[folder]\r\n");
    // Again neither folder nor program has changed, but the folder's own sw.cfg now comes before
    // the port's file, so it is read in its place.
    EXPECT_EQ(prepare(), QString());
    EXPECT_EQ(shown(), QStringLiteral("[folder]\n"));

    gameProgram_.clear();
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", savedHome);
}

// This goes through the whole program, which has a viewer of its own; the fixture's is not used.
TEST_F(Viewer, TheProgramShowsTheProblemAndKeepsTheViewerClosed)
{
    kestrune::app::Program program;
    program.openViewer();
    ASSERT_NE(program.viewer(), nullptr);
    QMessageBox* box = nullptr;
    // The message comes some time after openViewer() returns, so events are processed until a
    // visible window with that object name turns up, for at most ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "problem" && w->isVisible())
                box = qobject_cast<QMessageBox*>(w);
        return box != nullptr;
    }, 10000));
    EXPECT_FALSE(program.viewer()->isVisible());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("sw.cfg"));
    box->close();
}

TEST_F(Viewer, AClickTurnsTheTextBlackAndAKeyShowsModifiedForGood)
{
    writeFile(folder() + "sw.cfg", "ScreenMode = 1\r\n");
    ASSERT_EQ(prepare(), QString());
    form_.show();
    EXPECT_EQ(textColour(), kGrey);
    EXPECT_TRUE(form_.label1()->isHidden());
    EXPECT_FALSE(form_.command2()->isEnabled());

    QTest::mouseClick(form_.text1()->viewport(), Qt::LeftButton);
    EXPECT_EQ(textColour(), QColor(Qt::black));
    EXPECT_TRUE(form_.label1()->isHidden()) << "a click alone is no change";

    form_.text1()->setFocus();
    QTest::keyClick(form_.text1(), Qt::Key_Shift);
    EXPECT_TRUE(form_.label1()->isHidden()) << "a modifier alone is no key";
    // End moves the cursor and changes no text, and yet the label appears: it is the key that
    // counts, not a difference in the text.
    QTest::keyClick(form_.text1(), Qt::Key_End);
    EXPECT_FALSE(form_.label1()->isHidden());

    // Hidden and shown again, everything stays as it was.
    QTest::mouseClick(form_.command1(), Qt::LeftButton);
    // The same folder once more: nothing is read, and the marks set by the click and the key have
    // to last.
    ASSERT_EQ(prepare(), QString());
    form_.show();
    EXPECT_EQ(textColour(), QColor(Qt::black));
    EXPECT_FALSE(form_.label1()->isHidden());
    EXPECT_FALSE(form_.command2()->isEnabled());
}

TEST_F(Viewer, NothingIsEverWritten)
{
    const QString path = folder() + "sw.cfg";
    const QByteArray bytes = "[Sound Setup]\r\nFXVolume = 220\r\n";
    writeFile(path, bytes);
    // Comparing the bytes alone would miss a file written back with the same content; the time of
    // the last change shows that too.
    const auto time = std::filesystem::last_write_time(path.toStdString());
    ASSERT_EQ(prepare(), QString());
    form_.show();

    QTest::mouseClick(form_.text1()->viewport(), Qt::LeftButton);
    QTest::keyClicks(form_.text1(), "typed");
    QTest::keyClick(form_.text1(), Qt::Key_Return);
    QTest::mouseClick(form_.command2(), Qt::LeftButton); // disabled: does nothing
    QTest::mouseClick(form_.command1(), Qt::LeftButton);
    ASSERT_EQ(prepare(), QString());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(path.toStdString()), time);
    // Hidden files are listed as well, so that a backup or a temporary file left in the folder
    // would be noticed.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"sw.cfg"}));
}

TEST_F(Viewer, LayoutAndFocus)
{
    EXPECT_EQ(form_.size(), QSize(kestrune::decor::px(4605), kestrune::decor::px(6255)));
    EXPECT_EQ(form_.windowType(), Qt::Tool);
    EXPECT_EQ(form_.text1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(focusOrder(&form_), QStringList({"Command1", "Command2", "Picture1", "Text1"}));
    ASSERT_NE(form_.focusWidget(), nullptr);
    EXPECT_EQ(form_.focusWidget(), form_.command1());
    // The label that a key press brings up: bold, 18 points, red.
    const QFont modified = form_.label1()->font();
    EXPECT_EQ(modified.pointSize(), 18);
    EXPECT_TRUE(modified.bold());
    EXPECT_EQ(form_.label1()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(Viewer, AnOverlongLineIsShownInPiecesCutAfterBlanks)
{
    QByteArray words;
    // "Word " is five bytes, so this makes 4000 words in exactly 20000 bytes, all on one line.
    while (words.size() < 20000)
        words += "Word ";
    // A run without a single blank, where there is no good place to cut; it still has to be split
    // to keep within the limit.
    const QByteArray solid(9000, 'x');
    writeFile(folder() + "sw.cfg", words + "\r\n" + solid);
    ASSERT_EQ(prepare(), QString());
    const QStringList pieces = shown().split('\n');
    // The file has two lines, so more than two pieces means that a line was cut.
    ASSERT_GT(pieces.size(), 2);
    for (const QString& piece : pieces)
        EXPECT_LE(piece.size(), 4096);
    // 4096 is no multiple of five, so a cut after a blank comes at 4095 characters at the latest,
    // after 819 words.
    EXPECT_TRUE(pieces.front().endsWith("Word "));
    // With the breaks taken out the text must be the file's again: cutting adds line breaks but
    // neither drops nor repeats a character.
    EXPECT_EQ(shown().remove('\n'), QString::fromLatin1(words + solid));
}

TEST_F(Viewer, ASpecialFileOrAnOversizedOneIsAMessageAndNothingWaits)
{
    const QString path = folder() + "sw.cfg";
#ifdef Q_OS_UNIX
    // Opening a FIFO for reading in the plain way waits until somebody opens it for writing, and
    // nobody does here. The viewer has to notice what it is and answer at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(prepare(), path + ": it is not a regular file");
    // The next file takes the same name, so the FIFO has to go first.
    QFile::remove(path);
#endif
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte over the limit. The message below gives the size as 134217729 bytes, which puts
        // the limit itself at 134217728, or 128 MiB.
        ASSERT_TRUE(big.resize(Form2::kMostBytes + 1)); // sparse: takes no room on the disk
    }
    const QString problem = prepare();
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    EXPECT_TRUE(problem.contains("134217729 bytes")) << problem.toStdString();
    EXPECT_FALSE(form_.isVisible());
}

TEST_F(Viewer, AFileReadInPiecesIsShownAsReadWhole)
{
    // Lines across the 1 MiB pieces, a CR LF split between two, a long line.
    QByteArray bytes;
    while (bytes.size() < (1 << 20) - 1)
        bytes += "Key = \"value\"\r\n";
    bytes.truncate((1 << 20) - 1);
    // The text so far is one byte short of 1 MiB, so the CR is the last byte of the first piece
    // and the LF the first of the second. Taken separately they would make two breaks in place of
    // one. The 3 MiB that follow have no break, so that line runs through whole pieces, and a lone
    // CR ends it.
    bytes += "\r\n" + QByteArray(3 << 20, 'w') + "\rend";
    writeFile(folder() + "sw.cfg", bytes);
    ASSERT_EQ(prepare(), QString());
    // toRawText() keeps the document's own separators, which toPlainText() would turn into '\n'.
    // The text put together from pieces is so compared, character for character, with the one
    // shownText() makes of all the bytes at once.
    EXPECT_EQ(form_.text1()->document()->toRawText(), Form2::shownText(bytes));
}

TEST_F(Viewer, ALargeFileReplacingAnotherIsShownWholeGreyAndUnmodifiedInTheBoxsFont)
{
    // Some thousands of paragraphs, as sw.cfg files of some megabytes give.
    auto large = [](const char* key) {
        QByteArray bytes;
        for (int section = 0; bytes.size() < (6 << 20); ++section) {
            bytes += "[Section" + QByteArray::number(section) + "]\r\n";
            for (int k = 0; k < 40; ++k)
                bytes += key + QByteArray::number(k) + " = \"value " + QByteArray::number(section * 40 + k) + "\"\r\n";
        }
        return bytes;
    };
    // The font and the margin are noted before any file is read. A document that takes the place
    // of another brings its own defaults, and the box must look the same afterwards.
    const QFont font = form_.text1()->document()->defaultFont();
    const qreal margin = form_.text1()->document()->documentMargin();
    const QByteArray first = large("Key");
    writeFile(folder() + "sw.cfg", first);
    form_.show();
    ASSERT_EQ(prepare(), QString());
    EXPECT_EQ(form_.text1()->document()->toRawText(), Form2::shownText(first));
    EXPECT_GT(form_.text1()->document()->blockCount(), 1000);
    // The click and the key set the marks, so that the second file has something to reset.
    QTest::mouseClick(form_.text1()->viewport(), Qt::LeftButton);
    QTest::keyClick(form_.text1(), Qt::Key_End);
    ASSERT_FALSE(form_.label1()->isHidden());

    // Another folder's file takes its place, as read.
    QTemporaryDir other;
    const QByteArray second = large("Other");
    writeFile(other.path() + "/SW.CFG", second);
    gamePath_ = other.path() + QLatin1Char('/');
    ASSERT_EQ(prepare(), QString());
    // The document is asked for anew after prepare(), since the box may hold another one by now
    // and a pointer from before could be stale.
    QTextDocument* shownDocument = form_.text1()->document();
    EXPECT_EQ(shownDocument->toRawText(), Form2::shownText(second));
    EXPECT_EQ(textColour(), kGrey);
    EXPECT_TRUE(form_.label1()->isHidden());
    EXPECT_EQ(shownDocument->defaultFont(), font);
    EXPECT_EQ(shownDocument->documentMargin(), margin);
    // QPlainTextEdit works only with a document that has this kind of layout.
    EXPECT_NE(qobject_cast<QPlainTextDocumentLayout*>(shownDocument->documentLayout()), nullptr);
    // Typing works on it as on any text, and can be undone.
    form_.text1()->setFocus();
    form_.text1()->moveCursor(QTextCursor::Start);
    QTest::keyClick(form_.text1(), Qt::Key_Z);
    EXPECT_TRUE(form_.text1()->toPlainText().startsWith("z[Section0]"));
    // A single undo takes back the typed letter and nothing else: the file's text must not itself
    // be a step that can be undone.
    form_.text1()->undo();
    EXPECT_TRUE(form_.text1()->toPlainText().startsWith("[Section0]"));
}

// The window's thread lays out what it shows of a file; the fonts those
// layouts hold belong to it and go when the application ends. A document let
// go when the next folder's file was shown must be gone by then, or the end of
// the process frees those fonts twice. So this runs the program's end, in a
// child process of its own, right after a second folder's file was shown; the
// first file is large enough that freeing it takes a while.
TEST(ViewerEnd, TheProcessEndsCleanlyRightAfterASecondFolderIsShown)
{
    // The test plays two parts. With this variable set it is the child, which shows two folders'
    // files and ends; without it, it is the parent, which starts the children further down.
    if (qEnvironmentVariableIsSet("KESTRUNE_VIEWER_END_CHILD")) {
        QTemporaryDir first, second;
        QByteArray big;
        for (int i = 0; big.size() < 8 * 1024 * 1024; ++i)
            big += "Key" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "\r\n";
        writeFile(first.path() + "/sw.cfg", big);
        writeFile(second.path() + "/sw.cfg", "second\r\n");
        Form2 form;
        // The large file comes first, so that its document is the one let go when the small file
        // takes its place.
        for (const QTemporaryDir* dir : {&first, &second}) {
            QSignalSpy done(&form, &Form2::prepared);
            form.prepare(kestrune::NativePath((dir->path() + QLatin1Char('/')).toStdString()), kestrune::NativePath());
            // wait() sees only signals that come after it is called, so this also relies on
            // prepare() returning before it reports.
            ASSERT_TRUE(done.wait(20000));
            ASSERT_EQ(done.takeFirst().at(0).toString(), QString());
        }
        return; // the form goes, then the application
    }
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    // The child is this same program, limited to this one test by its full name.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the variable each child would take the parent's part and start children of its own.
    environment.insert(QStringLiteral("KESTRUNE_VIEWER_END_CHILD"), QStringLiteral("1"));
    // Whether the end of the process overtakes the freeing is a matter of timing, so one good run
    // would say little.
    for (int run = 0; run < 8; ++run) {
        QProcess child;
        child.setProcessEnvironment(environment);
        // Errors and normal output come as one stream, so a failure can show everything the child
        // had to say.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {filter});
        ASSERT_TRUE(child.waitForFinished(60000)) << "run " << run << " never ended";
        const std::string output = child.readAll().toStdString();
        // A crash shows in the exit status and a failed check inside the child in the exit code,
        // so both are looked at.
        ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << "run " << run << " ended with " << child.exitCode() << ":\n" << output;
    }
}
