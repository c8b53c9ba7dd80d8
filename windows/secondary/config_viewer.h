#pragma once
// The viewer of the game's own configuration file sw.cfg: shown as it stands
// on disk, typing is possible but nothing is ever written back.

#include "windows/secondary/secondary_window.h"

#include "core/native_path.h"

#include <QFont>
#include <QFutureWatcher>
#include <QTextOption>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QTextDocument;
class QPlainTextEdit;
class QPushButton;

namespace kestrune::windows {

class Form2 : public SecondaryWindow {
    Q_OBJECT
public:
    // The size, frame and colours the window is made with.
    static Style frameStyle();

    Form2();
    ~Form2() override;

    // Files larger than this are not shown (a real sw.cfg is a few kB).
    static constexpr qint64 kMostBytes = 128 * 1024 * 1024;

    // Reads the game's settings file (folder + sw.cfg, else the own file of
    // the port that program names, see gameConfigFiles) from the game folder
    // (its trailing separator included) the first time and after that file changed, on a
    // worker thread; the window's text changes only once the file has been
    // read. prepared follows: with an empty text when the window can be
    // shown, otherwise the problem. A call while a read is under way for the
    // same folder only waits for it.
    void prepare(const kestrune::NativePath& folder, const kestrune::NativePath& program);
    bool isPreparing() const { return reading_.isRunning(); }

    QPlainTextEdit* text1() const { return text1_; }
    QPushButton* command1() const { return command1_; }
    QPushButton* command2() const { return command2_; }
    QLabel* label1() const { return label1_; }

    // The text of sw.cfg as the box shows it: each line break of the file
    // (CR LF, a lone CR or a lone LF) becomes one paragraph or line separator;
    // a line of more than 4096 characters is shown in pieces.
    static QString shownText(const QByteArray& bytes);

    // What the box's document sets for its text: the new document is made so.
    struct Look {
        QFont font;
        QTextOption option;
        qreal margin = 0;
    };

    // The loaded text, or the problem; document lives on the window's thread.
    struct Read {
        QTextDocument* document = nullptr;
        QString problem;
        kestrune::NativePath file; // the file read
        bool unchanged = false; // it is the one shown already: nothing was read
    };
    // Reads the settings file of the game folder folder as the box shows it,
    // in pieces, in a helper process (on any thread but the window's); shown
    // is the file shown already, which is not read again. Ends early with
    // nothing once stop says yes.
    static Read readConfig(const kestrune::NativePath& folder, const kestrune::NativePath& program,
                           const kestrune::NativePath& shown, const Look& look,
                           const std::function<bool()>& stop = {});

signals:
    void prepared(const QString& problem);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintDecoration(QPainter& painter) override;

private:
    void readDone();
    void setTextColour(const QColor& colour);

    QPlainTextEdit* text1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QLabel* label1_ = nullptr;
    QWidget* picture1_ = nullptr;

    bool loaded_ = false;
    kestrune::NativePath loadedFrom_; // the file the text was read from
    std::string readingFrom_; // the folder and program of the read under way
    QFutureWatcher<Read> reading_;
    std::shared_ptr<std::atomic<bool>> unwanted_; // set when the read under way is not wanted any more
};

} // namespace kestrune::windows
