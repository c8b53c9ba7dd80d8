// The add-ons in the map list and through "here": files of the add-ons'
// sizes whose CRC32 the test makes (sparse, so no game file is needed), one
// byte off, renamed, in the addons folder of the GOG copy VoidSW finds; each
// port started its way.
// Real files, real child processes, the real window.

#include "ports_fixture.h"

#include "forced_crc.h"

#include <QCheckBox>

using namespace kestrune::windows;
using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

struct Made {
    const char* name; // under the game folder
    std::uint64_t size;
    std::uint32_t crc;
};

const Made kWanton {"WT.GRP", 48698128, 0xA9AAA7B7};
const Made kTwin {"TD.GRP", 12499012, 0xA1A65BE8};
const Made kTwinOld {"TD.GRP", 6235578, 0xACC8DCDE};

class AddonTest : public FullGameTest {
protected:
    // VoidSW plays add-ons only from the addons folders of the Steam and GOG
    // copies it finds: "addons/…" is made in the GOG copy's.
    fs::path voidswAddons() const { return home_ / "GOG Games/Shadow Warrior Classic Redux/game/addons"; }

    void make(const Made& file)
    {
        const std::string name = file.name;
        const fs::path path = name.starts_with("addons/") ? voidswAddons() / name.substr(7) : game_ / name;
        fs::create_directories(path.parent_path());
        writeFileWithCrc(path, file.size, file.crc);
    }

    // The add-on for VoidSW too, in its addons folder.
    void makeEverywhere(const Made& file)
    {
        make(file);
        make({(std::string("addons/") + file.name).c_str(), file.size, file.crc});
    }

    // The map list once the program is known and the add-ons are told apart.
    QStringList mapList()
    {
        EXPECT_TRUE(listsSettle(form()));
        return itemTexts(child<QAbstractItemView>("Mapper"));
    }

    void chooseMap(const QString& name)
    {
        if (!child<QCheckBox>("usemap")->isChecked())
            QTest::mouseClick(child<QCheckBox>("usemap"), Qt::LeftButton, {}, QPoint(5, 8));
        doubleClickItem(child<QAbstractItemView>("Mapper"), name);
        EXPECT_EQ(child<QCheckBox>("usemap")->text(), name);
    }
};

} // namespace

// Which files the map list shows after the maps, for each program.
TEST_F(AddonTest, TheMapListShowsTheAddonFilesThePortCanPlay)
{
    make(kWanton);
    make(kTwin);
    make({"wanton copy.grp", 48698128, 0xA9AAA7B7}); // renamed: found by its size and CRC32
    make({"broken.grp", 48698128, 0xA9AAA7B7 ^ 0x01000000}); // one byte off
    make({"addons/TD OLD.GRP", 6235578, 0xACC8DCDE}); // as the GOG copy keeps them
    make({"addons/WT.GRP", 48698128, 0xA9AAA7B7});
    struct Case {
        const char* program; // in the game folder, or "bin/…" on the PATH
        QStringList after; // what follows the maps
    };
    const Case cases[] = {
        {"sw.exe", {}},
        {"bin/voidsw", {"TD OLD.GRP", "WT.GRP"}}, // those of its addons folders alone
        {"bin/sw", {"TD.GRP", "wanton copy.grp", "WT.GRP"}},
        {"bin/raze", {"TD.GRP", "wanton copy.grp", "WT.GRP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        onlyProgram(c.program);
        EXPECT_EQ(mapList(), QStringList({"A.MAP", "b.map", "c.Map"}) + c.after);
    }
}

namespace {

struct AddonStart {
    const char* name;
    const char* port;
    const char* addon;
    const char* level;
    std::vector<std::string> arguments; // empty: a message
    const char* swgrp; // SWGRP as the game had it
    const char* message;
};

void PrintTo(const AddonStart& c, std::ostream* out) { *out << c.name; }

class AddonStartTest : public AddonTest, public ::testing::WithParamInterface<AddonStart> {};

} // namespace

// "here" with an add-on chosen: each port its way, the add-on's levels, the
// full game's data where the port looks.
TEST_P(AddonStartTest, HereStartsTheAddonTheWayEachPortTakesIt)
{
    const AddonStart& c = GetParam();
    makeEverywhere(kWanton);
    makeEverywhere(kTwin);
    std::ofstream(game_ / "user_profiles_disabled").flush(); // jfsw may use the game folder
    installPort(bin_, c.port);
    ASSERT_TRUE(listsSettle(form()));
    chooseMap(c.addon);
    type("Level", c.level);
    forget();
    fs::remove(environment_);
    clickHere();
    const QStringList problems = startProblems();
    if (c.arguments.empty()) {
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].startsWith(c.message)) << problems[0].toStdString();
        EXPECT_TRUE(nothingStarted());
        return;
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.record.arguments, c.arguments);
    ASSERT_TRUE(waitFor([&] { return fs::exists(environment_); }));
    EXPECT_EQ(startedWith("SWGRP"), c.swgrp);
    if (*c.swgrp) {
        EXPECT_TRUE(shownCommand().startsWith(QString("SWGRP=") + c.swgrp + " ")) << shownCommand().toStdString();
    }
    EXPECT_TRUE(gamesEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Addons, AddonStartTest,
    ::testing::Values(
        AddonStart {"VoidswWantonLevel5", "voidsw", "WT.GRP", "5", {"-nosetup", "-level5", "-addon1"}, "", ""},
        AddonStart {"VoidswTwinLevel20", "voidsw", "TD.GRP", "20", {"-nosetup", "-level20", "-addon2"}, "", ""},
        AddonStart {"JfswTwinLevel7", "sw", "TD.GRP", "7", {"-nosetup", "-level7"}, "TD.GRP", ""},
        AddonStart {"RazeWantonLevel27", "raze", "WT.GRP", "27",
                    {"-nosetup", "-gamegrp", "Shadow Warrior/WT.GRP", "+wait 10;levelstart 27"}, "", ""},
        AddonStart {"VoidswWantonLevel1", "voidsw", "WT.GRP", "1", {}, "",
                    "Wanton Destruction (WT.GRP) cannot start on level 1: Wanton Destruction has"},
        AddonStart {"RazeTwinLevel16", "raze", "TD.GRP", "16", {}, "", "Twin Dragon (TD.GRP) cannot start on level 16"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct AddonData {
    const char* name;
    const char* port;
    const char* addon;
    std::uint64_t size; // SW.GRP's
    std::uint32_t crc;
    const char* message; // empty: it starts
};

void PrintTo(const AddonData& c, std::ostream* out) { *out << c.name; }

class AddonDataTest : public AddonTest, public ::testing::WithParamInterface<AddonData> {};

} // namespace

TEST_P(AddonDataTest, AnAddonWithoutTheFullGameOrOfAVersionThePortLacksIsAMessage)
{
    const AddonData& c = GetParam();
    makeEverywhere(kWanton);
    makeEverywhere(kTwinOld);
    std::ofstream(game_ / "user_profiles_disabled").flush();
    writeFileWithCrc(game_ / "SW.GRP", c.size, c.crc);
    installPort(bin_, c.port);
    ASSERT_TRUE(listsSettle(form()));
    chooseMap(c.addon);
    type("Level", "5");
    forget();
    clickHere();
    const QStringList problems = startProblems();
    if (!*c.message) {
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        Start start;
        EXPECT_TRUE(waitForStart(start));
        EXPECT_TRUE(gamesEnded());
        return;
    }
    ASSERT_EQ(problems.size(), 1);
    const QString& text = problems[0];
    EXPECT_TRUE(text.startsWith(c.message)) << text.toStdString();
    if (std::string(c.addon) == "WT.GRP") {
        EXPECT_TRUE(text.contains("SW.GRP of the full game 1.2 (47,536,148 bytes, CRC32 0x7545319F)"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString((game_ / "SW.GRP").string()))) << text.toStdString();
    } else {
        EXPECT_TRUE(text.contains("it is Twin Dragon (older version), and VoidSW plays Twin Dragon 1.2 (12,499,012 bytes) only."))
            << text.toStdString();
    }
    EXPECT_TRUE(nothingStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Addons, AddonDataTest,
    ::testing::Values(
        AddonData {"VoidswWantonOverTheFullGameForEurope", "voidsw", "WT.GRP", 47536148, 0xD4A1E153,
                   "Wanton Destruction (WT.GRP) needs the full game's data where VoidSW ("},
        AddonData {"RazeWantonOverTheShareware", "raze", "WT.GRP", 26056769, 0x08A7FA1F,
                   "Wanton Destruction (WT.GRP) needs the full game's data where Raze ("},
        // jfsw plays Wanton Destruction alone, even beside the shareware data.
        AddonData {"JfswWantonOverTheFullGameForTheMac", "sw", "WT.GRP", 47536148, 0xD54A99C9, ""},
        AddonData {"JfswWantonOverTheShareware", "sw", "WT.GRP", 26056769, 0x08A7FA1F, ""},
        AddonData {"VoidswOlderTwin", "voidsw", "TD.GRP", 47536148, 0x7545319F, "VoidSW ("},
        // Raze plays the older Twin Dragon.
        AddonData {"RazeOlderTwin", "raze", "TD.GRP", 47536148, 0x7545319F, ""}),
    [](const auto& info) { return std::string(info.param.name); });
