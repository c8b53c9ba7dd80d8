#pragma once
// The "Options" page: the start options that the launch command reads, and
// the button that opens the viewer of the game's sw.cfg.

#include "core/launch_command.h"
#include "core/native_path.h"
#include "platform/folder_names.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrune::windows {

class FolderReader;
class NameListView;

class OptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit OptionsPage(QWidget* parent = nullptr);

    // Lists the maps (*.map, any case) of folder, read on a worker thread; a
    // folder that cannot be read gives an empty list and a message. Until the
    // folder has been read the list shows what it showed.
    void setMapFolder(const kestrune::NativePath& folder);
    // Shows maps that have been read already (those of the stored folder, as
    // the Setup page read them).
    void setMaps(const kestrune::platform::Names& maps);
    bool mapsPending() const;

    // The controls' state at this moment, as the launch command takes it.
    kestrune::LaunchOptions launchOptions() const;

    QWidget* firstInFocusOrder() const;
    QWidget* lastInFocusOrder() const;

signals:
    void viewConfigRequested();

private:
    void chooseMap(const QString& name);

    QPushButton* command4_;
    QCheckBox* monst_;
    QCheckBox* nodemo_;
    QCheckBox* nopred_;
    QCheckBox* nometers_;
    NameListView* mapper_;
    QCheckBox* usemap_;
    QLabel* label8_;
    QLineEdit* skills_;
    QCheckBox* useSkillLevel_;
    QLabel* label7_;
    QLineEdit* level_;
    QString chosenMap_;
    FolderReader* reader_;
};

} // namespace kestrune::windows
