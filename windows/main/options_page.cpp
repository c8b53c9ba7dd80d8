/*
 * Turns the page's check boxes, text boxes and map list into a LaunchOptions and can set them
 * again from a stored one. The map list is built in up to three parts: the folder's own maps from
 * reader_, then packed_, then addons_, the last two filled by searches off the window's thread. A
 * new folder or port starts both searches again, and a counter for each drops answers that a newer
 * search has overtaken. A remembered map therefore waits in wantedMap_ until mapsPending() is
 * false, and chooseWanted then looks for it among the rows.
 */
#include "windows/main/options_page.h"

#include "decor/classic_face.h"
#include "decor/geometry.h"
#include "decor/message_box.h"
#include "core/grp_identity.h"
#include "core/ports.h"
#include "core/utf8.h"
#include "platform/addon_search.h"
#include "platform/folder_names.h"
#include "platform/map_packs.h"
#include "platform/off_thread.h"
#include "windows/main/name_list_model.h"
#include "windows/main/wrapping_check_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>

namespace kestrune::windows {

using kestrune::platform::FolderNames;
using kestrune::platform::NameList;
using kestrune::platform::Names;
using kestrune::platform::isMapName;

// The controls are children of the page, which deletes them with itself. Their first texts are set
// before the connections below exist, so making the page emits no changed().
OptionsPage::OptionsPage(QWidget* parent)
    : QWidget(parent)
    , command4_(decor::named(new QPushButton(QStringLiteral("View sw.cfg"), this), "Command4"))
    , monst_(decor::named(new QCheckBox(QStringLiteral("No Monsters"), this), "monst"))
    , nodemo_(decor::named(new QCheckBox(QStringLiteral("No demos on game startup"), this), "nodemo"))
    , nopred_(decor::named(new QCheckBox(QStringLiteral("Disable Net Prediction Method"), this), "nopred"))
    , nometers_(decor::named(new WrappingCheckBox(QStringLiteral("Don't show air or boss meter bars in game"), this), "nometers"))
    , mapper_(decor::named(new NameListView(this), "Mapper"))
    , usemap_(decor::named(new QCheckBox(QStringLiteral("Use map"), this), "usemap"))
    , label8_(decor::named(new QLabel(QStringLiteral("Skill level        (1-4)"), this), "Label8"))
    , skills_(decor::named(new QLineEdit(QStringLiteral("1"), this), "Skills"))
    , useSkillLevel_(decor::named(new QCheckBox(QStringLiteral("Enable Skill Level"), this), "UseSkillLevel"))
    , label7_(decor::named(new QLabel(QStringLiteral("Start at level:") + QString(99, QLatin1Char(' '))
                                   + QStringLiteral("(1-4 shareware : 1-28 Full version)"),
                               this),
                    "Label7"))
    , level_(decor::named(new QLineEdit(QStringLiteral("1"), this), "Level"))
    , reader_(new FolderReader(this))
{
    // Left, top, width and height, with no layout behind them. Controls may overlap on purpose:
    // Label7 spans 2880 to 5655 and Level 3840 to 4215 at the same top, so the box sits inside its
    // label's text.
    decor::place(command4_, 240, 630, 1095, 375);
    decor::place(monst_, 240, 1110, 1335, 255);
    decor::place(nodemo_, 240, 1350, 2295, 255);
    decor::place(nopred_, 240, 1590, 2535, 255);
    decor::place(nometers_, 240, 1830, 2055, 615);
    decor::place(mapper_, 1680, 630, 2295, 645);
    decor::place(usemap_, 4080, 630, 1575, 255);
    decor::place(label8_, 2880, 1350, 1695, 375);
    decor::place(skills_, 3600, 1350, 255, 285);
    decor::place(useSkillLevel_, 4320, 1350, 1575, 255);
    decor::place(label7_, 2880, 1830, 2775, 615);
    decor::place(level_, 3840, 1830, 375, 285);

    for (QLabel* label : {label7_, label8_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The blanks were counted for the classic font's wider blank; widened
        // to match in the stand-in, the text after them clears the box laid
        // over them.
        if (!decor::classicFaceLoaded()) {
            QFont font = label->font();
            font.setWordSpacing(1);
            label->setFont(font);
        }
    }
    // The text boxes lie over the blanks that the labels leave for them.
    skills_->raise();
    level_->raise();

    // What a screen reader names them by: the list by what it holds, the
    // boxes by the labels they sit in.
    mapper_->setAccessibleName(QStringLiteral("Maps"));
    level_->setAccessibleName(QStringLiteral("Start level"));
    skills_->setAccessibleName(QStringLiteral("Skill level"));

    // chooseMap refuses to act while the list is disabled, so no map can be chosen before "Use
    // map" is ticked.
    mapper_->setEnabled(false);
    // files[0] and files[1] answer the two filters in the order setMapFolder passes them, maps
    // first and then *.grp names; change both places together. A failed reading still goes through
    // setMaps, with null lists, so that the old folder's maps do not stay on show.
    connect(reader_, &FolderReader::done, this, [this](const QByteArray& folder, const FolderNames& read) {
        setMaps(kestrune::NativePath(folder.toStdString()), read.error.isEmpty() ? read.files[0] : Names(),
                read.error.isEmpty() ? read.files[1] : Names());
        // With an empty folder name the list just stays empty, without a message.
        if (!read.error.isEmpty() && !folder.isEmpty())
            decor::showProblem(window(), read.error);
    });

    connect(command4_, &QPushButton::clicked, this, &OptionsPage::viewConfigRequested);
    // clicked comes from the user or from click(), not from setChecked(). restore and chooseWanted
    // rely on this: they call click() when this handler must run and setChecked() when it must
    // not.
    connect(usemap_, &QCheckBox::clicked, this, [this](bool checked) {
        mapper_->setEnabled(checked);
        if (!checked) {
            usemap_->setText(QStringLiteral("Use Map"));
            chosenMap_ = {};
            chosenPack_.clear();
            emit changed();
        }
    });
    // A double-click or Enter on a map chooses it.
    connect(mapper_, &QListView::activated, this, &OptionsPage::chooseMap);
    // toggled, unlike clicked, also fires for setChecked(), so restore reports its changes through
    // here too.
    for (QCheckBox* box : {monst_, nodemo_, nopred_, static_cast<QCheckBox*>(nometers_), usemap_, useSkillLevel_})
        connect(box, &QCheckBox::toggled, this, &OptionsPage::changed);
    for (QLineEdit* box : {level_, skills_})
        connect(box, &QLineEdit::textChanged, this, &OptionsPage::changed);

    // The chain goes from command4_ to useSkillLevel_, the two ends that firstInFocusOrder and
    // lastInFocusOrder give out; a control added at either end must change those as well.
    setTabOrder(command4_, monst_);
    setTabOrder(monst_, nodemo_);
    setTabOrder(nodemo_, nometers_);
    setTabOrder(nometers_, nopred_);
    setTabOrder(nopred_, mapper_);
    setTabOrder(mapper_, usemap_);
    setTabOrder(usemap_, level_);
    setTabOrder(level_, skills_);
    setTabOrder(skills_, useSkillLevel_);
}

QWidget* OptionsPage::firstInFocusOrder() const { return command4_; }
QWidget* OptionsPage::lastInFocusOrder() const { return useSkillLevel_; }

// Finds which part of the list a row falls in by taking off the length of each part before it.
// With 3 maps, 2 packed maps and some add-ons, row 4 gives at = 1, the second packed map, and row
// 5 gives at = 2, past packed_, so addon = 0. Each branch sets the map, the add-on and the pack
// together, so nothing is left over from an earlier choice.
void OptionsPage::chooseMap(const QModelIndex& index)
{
    if (!mapper_->isEnabled() || !index.isValid())
        return;
    // The rows are the maps, then those in sub-folders and packs, then the
    // add-ons (showTrailing).
    const qsizetype row = index.row();
    const qsizetype maps = mapper_->nameCount();
    if (row < maps) {
        chosenMap_ = kestrune::NativePath(std::string(mapper_->names()->bytesAt(row)));
        chosenAddon_ = nullptr;
        chosenPack_.clear();
        usemap_->setText(mapper_->names()->nameAt(row));
    } else if (const auto at = static_cast<std::size_t>(row - maps); at < packed_.size()) {
        chosenMap_ = kestrune::NativePath(packed_[at].name);
        chosenAddon_ = nullptr;
        chosenPack_ = packed_[at].pack;
        usemap_->setText(packed_[at].shown);
    } else if (const std::size_t addon = at - packed_.size(); addon < addons_.size()) {
        chosenMap_ = addons_[addon].file;
        chosenAddon_ = addons_[addon].known;
        chosenPack_.clear();
        usemap_->setText(addons_[addon].name);
    }
    // A new map changes only the box's caption, which does not fire toggled, so the change is
    // announced here.
    emit changed();
}

void OptionsPage::setMapFolder(const kestrune::NativePath& folder)
{
    reader_->read(QByteArray::fromStdString(folder.bytes()), false, {isMapName, kestrune::platform::isGrpName});
}

// Also the way a finished reading comes in. folder_ and grps_ must be set before the two searches
// start, because both read folder_ and findAddons reads grps_. A null maps becomes an empty list.
void OptionsPage::setMaps(const kestrune::NativePath& folder, const Names& maps, const Names& grps)
{
    reader_->cancel();
    mapper_->setNames(maps ? maps : std::make_shared<const NameList>());
    folder_ = folder;
    grps_ = grps;
    findPackedMaps();
    findAddons();
}

void OptionsPage::setPort(kestrune::Port port)
{
    // The same port again would only repeat both searches over the same folder.
    if (port == port_)
        return;
    port_ = port;
    findPackedMaps();
    findAddons();
}

namespace {

// What a search for add-ons found, and why it gave up, if it did.
struct FoundAddons {
    std::vector<OptionsPage::Addon> addons;
    QString problem;
};

// The add-on files among names in folder and, for VoidSW, in its addons
// folder, looked for in a helper: each read for its size and CRC32.
FoundAddons addonsIn(const std::filesystem::path& folder, const std::vector<std::string>& names, kestrune::Port port)
{
    const kestrune::platform::AddonSearch search = kestrune::platform::addonsInApart(folder, names, port);
    FoundAddons found;
    for (const kestrune::platform::FoundAddon& addon : search.addons)
        found.addons.push_back({addon.file, QString::fromStdString(addon.file.shown()), addon.known});
    found.problem = QString::fromStdString(search.problem);
    return found;
}

} // namespace

void OptionsPage::findAddons()
{
    // Counted up even when no search follows, so that one still running is dropped when it
    // answers.
    const int search = ++addonSearch_;
    // VoidSW is searched even without any *.grp names, since its addons folder may hold some.
    if (!kestrune::playsAddons(port_) || (!grps_ && port_ != kestrune::Port::VoidSW)) {
        // The overtaken search returns before it clears this flag, so it is cleared here;
        // otherwise mapsPending() would stay true.
        findingAddons_ = false;
        addons_.clear();
        chosenAddon_ = nullptr;
        showTrailing();
        return;
    }
    findingAddons_ = true;
    std::vector<std::string> names;
    for (qsizetype i = 0; grps_ && i < grps_->size(); ++i)
        names.emplace_back(grps_->bytesAt(i));
    std::error_code ec;
    // An empty folder stands for the current one. With ec a failure gives an empty path instead of
    // an exception.
    const std::filesystem::path folder = folder_.empty() ? std::filesystem::current_path(ec) : folder_.path();
    const kestrune::Port port = port_;
    kestrune::platform::whenReady(this, kestrune::platform::offThread<FoundAddons>([folder, names, port] {
                                      return addonsIn(folder, names, port);
                                  }),
                                  [this, search](const FoundAddons& found) {
                                      // If search 1 is still running when search 2 starts, answer
                                      // 1 finds the counter at 2 and changes nothing, and the flag
                                      // stays set until answer 2 comes.
                                      if (search != addonSearch_)
                                          return;
                                      findingAddons_ = false;
                                      addons_ = found.addons;
                                      // A choice made before stands for what its file is now.
                                      chosenAddon_ = nullptr;
                                      // The add-on is matched again by file name. A map from a
                                      // pack is left out, as its name inside the pack could equal
                                      // an add-on's file name.
                                      for (const Addon& addon : addons_)
                                          if (chosenPack_.empty() && addon.file == chosenMap_)
                                              chosenAddon_ = addon.known;
                                      showTrailing();
                                      // As a folder the map list cannot read; the list
                                      // is searched again at each change, the place
                                      // named once.
                                      if (!found.problem.isEmpty() && !addonProblemsTold_.contains(found.problem)) {
                                          addonProblemsTold_ << found.problem;
                                          decor::showProblem(window(), found.problem);
                                      }
                                  });
}

// Works as findAddons does, with a counter and a flag of its own, so either search can finish
// first.
void OptionsPage::findPackedMaps()
{
    const int search = ++packSearch_;
    const kestrune::PortRow& row = kestrune::portRow(port_);
    if (!row.subfolderMaps && row.pack == kestrune::PackWay::None) {
        findingPacks_ = false;
        packed_.clear();
        showTrailing();
        return;
    }
    findingPacks_ = true;
    std::error_code ec;
    const std::filesystem::path folder = folder_.empty() ? std::filesystem::current_path(ec) : folder_.path();
    const kestrune::Port port = port_;
    kestrune::platform::whenReady(
        this, kestrune::platform::offThread<kestrune::platform::PackedMapSearch>([folder, port] {
            return kestrune::platform::packedMapsApart(folder, port);
        }),
        [this, search](const kestrune::platform::PackedMapSearch& found) {
            if (search != packSearch_)
                return;
            findingPacks_ = false;
            packed_.clear();
            for (const kestrune::platform::PackedMap& map : found.maps) {
                const QString name = QString::fromStdString(kestrune::showableUtf8(map.name));
                const QString pack = QString::fromStdString(kestrune::showableUtf8(map.pack));
                // The raw names are kept for the launch command and for comparing; only the shown
                // text is made readable.
                packed_.push_back({map.pack, map.name, map.pack.empty() ? name : pack + QStringLiteral(": ") + name});
            }
            showTrailing();
            const QString problem = QString::fromStdString(found.problem);
            if (!problem.isEmpty() && !addonProblemsTold_.contains(problem)) {
                addonProblemsTold_ << problem;
                decor::showProblem(window(), problem);
            }
        });
}

// The order here must be the one chooseMap counts by. Call it after every change to packed_ or
// addons_, or a row would lead to a different entry than the one it shows.
void OptionsPage::showTrailing()
{
    QStringList shown;
    for (const PackedMap& map : packed_)
        shown << map.shown;
    for (const Addon& addon : addons_)
        shown << addon.name;
    mapper_->setTrailing(shown);
}

bool OptionsPage::mapsPending() const { return reader_->isReading() || findingAddons_ || findingPacks_; }

// Level and skill are passed on as typed, with no range check. useMap can be true while map is
// empty, when the box is ticked and no map has been chosen.
kestrune::LaunchOptions OptionsPage::launchOptions() const
{
    kestrune::LaunchOptions o;
    o.level = level_->text().toStdString();
    o.noPrediction = nopred_->checkState() == Qt::Checked;
    o.noMonsters = monst_->checkState() == Qt::Checked;
    o.noDemos = nodemo_->checkState() == Qt::Checked;
    o.noMeters = nometers_->checkState() == Qt::Checked;
    o.useSkill = useSkillLevel_->checkState() == Qt::Checked;
    o.skill = skills_->text().toStdString();
    o.useMap = usemap_->checkState() == Qt::Checked;
    o.map = chosenMap_.bytes();
    o.mapPack = chosenPack_;
    o.addon = chosenAddon_;
    return o;
}

// changed() may be emitted several times on the way, while the controls are only partly set.
void OptionsPage::restore(const kestrune::LaunchOptions& o)
{
    level_->setText(QString::fromStdString(o.level));
    skills_->setText(QString::fromStdString(o.skill));
    useSkillLevel_->setChecked(o.useSkill);
    nopred_->setChecked(o.noPrediction);
    monst_->setChecked(o.noMonsters);
    nodemo_->setChecked(o.noDemos);
    nometers_->setChecked(o.noMeters);
    // Whatever was chosen is forgotten, as unticking "Use map" forgets it;
    // the caption stays.
    const QString caption = usemap_->text();
    // click() flips the box, so it must be ticked first for the click to untick it and run the
    // handler that clears the map.
    if (!usemap_->isChecked())
        usemap_->setChecked(true);
    usemap_->click();
    usemap_->setText(caption);
    // Drops the wish of an earlier restore, so a call of chooseWanted still queued for it finds
    // nothing to do.
    wantedMap_.reset();
    if (o.useMap && o.map.empty()) {
        usemap_->click(); // ticked before a map was chosen
        usemap_->setText(caption);
    } else if (o.useMap) {
        wantedMap_.emplace(o.map, o.mapPack);
        // Each new reading of the list resets its model: a turn later the
        // searches it starts are under way, and mapsPending() says so.
        connect(mapper_->model(), &QAbstractItemModel::modelReset, this, &OptionsPage::chooseWanted,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        // Covers a list that is already complete, for which no further reset may come. If a search
        // is still running, chooseWanted leaves wantedMap_ in place for a later reset.
        QMetaObject::invokeMethod(this, &OptionsPage::chooseWanted, Qt::QueuedConnection);
    }
}

// While a restored map is waiting, "Use map" is still unticked, and launchOptions() alone would
// make the folder forget its map.
kestrune::LaunchOptions OptionsPage::optionsToRemember() const
{
    kestrune::LaunchOptions o = launchOptions();
    if (wantedMap_) {
        o.useMap = true;
        o.map = wantedMap_->first;
        o.mapPack = wantedMap_->second;
        o.addon = nullptr;
    }
    return o;
}

void OptionsPage::chooseWanted()
{
    if (!wantedMap_ || mapsPending())
        return;
    // Emptied before the search through the rows, so each restore is answered once, whether the
    // map is found or not.
    const auto [map, pack] = *std::exchange(wantedMap_, std::nullopt);
    const QString caption = usemap_->text();
    bool found = false;
    {
        // Each row is chosen as a double-click chooses it, until the one
        // asked for: the rows' order and kinds are chooseMap's alone.
        const QSignalBlocker quiet(this);
        // setChecked() does not run the clicked handler, so the list has to be enabled by hand, or
        // chooseMap would refuse every row.
        usemap_->setChecked(true);
        mapper_->setEnabled(true);
        const QAbstractItemModel* model = mapper_->model();
        for (int row = 0; row < model->rowCount() && !found; ++row) {
            chooseMap(model->index(row, 0));
            const kestrune::LaunchOptions chosen = launchOptions();
            // Both must match, since two packs may hold a map of the same name. The row that
            // matches is already chosen when the loop ends.
            found = chosen.map == map && chosen.mapPack == pack;
        }
        // The last row tried is still chosen at this point, and the click clears it.
        if (!found) {
            usemap_->click(); // gone since: nothing chosen, "Use map" unticked
            usemap_->setText(caption);
        }
    }
    emit changed();
}

} // namespace kestrune::windows
