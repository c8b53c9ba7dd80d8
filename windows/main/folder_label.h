#pragma once
// A label that shows a folder on one line: one too long for the label is
// shortened in the middle ("C:\Program Files…\common\Shadow Warrior\"), its
// last folders kept whole where they fit. The whole folder stays its
// accessible name, and its tooltip when shortened: shown in as many lines as
// it takes to stay within the screen.

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

class QScreen;

namespace kestrune::windows {

class FolderLabel : public QLabel {
    Q_OBJECT
public:
    explicit FolderLabel(QWidget* parent = nullptr);

    void setFolder(const QString& folder);
    const QString& folder() const { return folder_; }
    // Whether the label shows less than the whole folder.
    bool isShortened() const { return text() != folder_; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFolder();

    QString folder_;
};

// folder as it fits width in metrics: whole, or with its middle left out.
QString shortenedFolder(const QString& folder, const QFontMetrics& metrics, int width);

// folder in lines of no more than width in metrics, each broken after a
// separator where one fits, else within a name (between two characters).
QStringList folderLines(const QString& folder, const QFontMetrics& metrics, int width);

// The tooltip that shows folder on screen: its lines as rich text, which the
// tooltip shows as they are (a folder's name is never taken for markup).
QString folderToolTip(const QString& folder, const QScreen* screen);

} // namespace kestrune::windows
