#pragma once
// The "Setup" page: shows the stored game folder and, after "Make changes",
// lets the user browse to sw.exe and store its folder.

#include <QWidget>

class FolderList;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(QWidget* parent = nullptr);

    // The roots of the mounted file systems that hold files, "/" first.
    static QStringList drives();

    // Puts the lists on the first drive, disabled, and shows gamePath.
    void initialise(const QString& gamePath);

    // What "Save changes" does with the folder shown, for any folder: stores
    // it in Kestrune.cfg and goes back to viewing. A failure is shown and
    // changes nothing. Returns whether the folder was stored.
    bool storeFolder(const QString& folder);

    QComboBox* driveList() const { return drive1_; }
    FolderList* folderList() const { return dir1_; }
    QListWidget* fileList() const { return file1_; }
    QPushButton* saveButton() const { return command5_; }
    QPushButton* changeButton() const { return command8_; }
    // The program last double-clicked in the file list.
    QString chosenProgram() const { return chosen_; }
    QLabel* testPath() const { return testPath_; }
    QWidget* firstInFocusOrder() const;
    QWidget* lastInFocusOrder() const;

signals:
    // The folder was stored in Kestrune.cfg.
    void folderStored();

private:
    void makeChanges();
    void driveChosen(int index);
    void folderChanged(const QString& path);
    void programChosen(QListWidgetItem* item);
    void saveChanges();
    void setTestPath(const QString& text);

    QLabel* label6_;
    QComboBox* drive1_;
    QPushButton* command5_;
    QPushButton* command8_;
    FolderList* dir1_;
    QListWidget* file1_;
    QLabel* label5_;
    QLabel* testPath_;
    QString chosen_;
};
