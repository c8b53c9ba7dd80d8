#pragma once
// The "Options" page: the start options that the launch command reads, and
// the button that opens the viewer of the game's sw.cfg.

#include "core/game_programs.h"
#include "core/launch_command.h"
#include "core/native_path.h"
#include "platform/folder_names.h"

#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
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
    // the Setup page read them), with the folder's *.grp names among which
    // the add-ons are looked for.
    void setMaps(const kestrune::NativePath& folder, const kestrune::platform::Names& maps,
                 const kestrune::platform::Names& grps);
    // The port "here" starts (Port::None for the 1997 game). When it plays
    // add-ons, the add-on files of the game folder (for VoidSW also of its
    // addons folder) are listed after the maps, by their file names, told by
    // their size and CRC32 off the window's thread.
    //
    // A map or an add-on chosen is kept by its file name's bytes, as the
    // folder gave them, and reaches the game so; the list and the "Use map"
    // box show it readably (see NativePath).
    void setPort(kestrune::Port port);
    // When the port takes them (ports.h), the maps in the game folder's
    // sub-folders ("maps/deep.map") and in its packs ("pack.zip: inside.map")
    // follow the folder's own maps, before the add-ons; a double-click
    // chooses one as any map, and the port is given its pack.
    //
    // The maps or the add-ons are still being read.
    bool mapsPending() const;

    // The controls' state at this moment, as the launch command takes it.
    kestrune::LaunchOptions launchOptions() const;
    // Sets the controls as options say (the options remembered for the game
    // folder). The map or add-on is chosen again once the map list has been
    // read and only when it is there still, shown as the list shows it now;
    // one gone since leaves "Use map" unticked.
    void restore(const kestrune::LaunchOptions& options);
    // launchOptions(), but with the map restore() asked for while the list is
    // still being read.
    kestrune::LaunchOptions optionsToRemember() const;

    QWidget* firstInFocusOrder() const;
    QWidget* lastInFocusOrder() const;

signals:
    void viewConfigRequested();
    // What launchOptions() gives has changed: a box ticked, a text typed, a
    // map chosen.
    void changed();

public:
    // An add-on file the map list shows: its file name, that name as the
    // list shows it, and which file it is.
    struct Addon {
        kestrune::NativePath file;
        QString name;
        const kestrune::KnownGrp* known;
    };

    // A map in a sub-folder or a pack that the map list shows: the pack's
    // file name (empty for a sub-folder's map), the map's name inside or
    // below the folder, and how the list shows them.
    struct PackedMap {
        std::string pack;
        std::string name;
        QString shown;
    };

private:
    void chooseMap(const QModelIndex& index);
    void chooseWanted(); // the map restore() asked for, once the list is whole
    void findAddons();
    void findPackedMaps();
    void showTrailing(); // the packed maps, then the add-ons, after the folder's maps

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
    kestrune::NativePath chosenMap_; // the file name; empty while none is chosen
    const kestrune::KnownGrp* chosenAddon_ = nullptr;
    FolderReader* reader_;
    kestrune::NativePath folder_;
    kestrune::platform::Names grps_;
    kestrune::Port port_ = kestrune::Port::None;
    std::vector<Addon> addons_;
    int addonSearch_ = 0; // the newest search; older answers are dropped
    bool findingAddons_ = false;
    QStringList addonProblemsTold_; // each told once, not again at the next search
    std::optional<std::pair<std::string, std::string>> wantedMap_; // the map and its pack restore() asked for
    std::string chosenPack_; // the chosen map's pack; empty for a map not in one
    std::vector<PackedMap> packed_;
    int packSearch_ = 0;
    bool findingPacks_ = false;
};

} // namespace kestrune::windows
