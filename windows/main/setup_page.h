#pragma once
// The "Setup" page: shows the stored game folder and, after "Make changes",
// lets the user browse to sw.exe and store its folder.

#include "core/game_programs.h"
#include "core/native_path.h"
#include "platform/folder_store.h"
#include "platform/folder_names.h"

#include <QFutureWatcher>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;

namespace kestrune::windows {

class FolderLabel;
class FolderList;
class NameListView;

class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(QWidget* parent = nullptr);

    // Puts the lists on the first drive, disabled, and shows gamePath.
    void initialise(const kestrune::NativePath& gamePath);

    // What "Save changes" does with the folder shown, for any folder: stores
    // it in Kestrune.cfg, in a helper, and goes back to viewing once it is
    // stored (saveFinished follows). A failure is shown and changes nothing.
    // program, when given, is stored as the program in place of the one
    // chosen in the list. Nothing while a save is under way.
    void storeFolder(const kestrune::NativePath& folder, std::optional<std::string> program = std::nullopt);
    // A save is under way: the page shows it busy, "Save changes" disabled.
    bool saving() const { return saving_; }

    // The ports on the PATH are being looked up for the file list.
    bool portsPending() const { return portsPending_; }
    FolderList* folderList() const { return dir1_; }
    QWidget* firstInFocusOrder() const;
    QWidget* lastInFocusOrder() const;

signals:
    // The folder was stored in Kestrune.cfg, with program (empty when none is
    // stored). maps are its maps as the folder list read them, or null when
    // they were not read with it.
    void folderStored(const kestrune::NativePath& folder, const kestrune::NativePath& program,
                      const kestrune::platform::Names& maps, const kestrune::platform::Names& grps);
    // A save has ended: stored is whether the folder was.
    void saveFinished(bool stored);

private:
    void saved(const kestrune::NativePath& folder, const kestrune::platform::FolderStored& stored);
    void makeChanges();
    void driveChosen(int index);
    void folderOpened(const QString& path);
    void programChosen(const QModelIndex& index);
    void saveChanges();
    void setTestPath(const kestrune::NativePath& folder);
    void lookUpPorts();
    void portsAnswered();

    QLabel* label6_;
    QComboBox* drive1_;
    QPushButton* command5_;
    QPushButton* command8_;
    FolderList* dir1_;
    NameListView* file1_;
    QLabel* label5_;
    FolderLabel* testPath_;
    kestrune::NativePath testPathNative_; // what TestPath shows
    std::string chosen_; // the program double-clicked: a name in the folder, or a port's full path
    bool saving_ = false;
    QFutureWatcher<std::vector<kestrune::FoundProgram>> portSearch_;
    std::vector<kestrune::FoundProgram> ports_; // listed after the folder's own programs
    bool portsPending_ = false;
};

} // namespace kestrune::windows
