// Maps in the game folder's sub-folders and in its packs: a real game folder
// with maps/deep.map, pack.zip holding inside.map (made with libzip) and
// maps.grp holding grpmap.map; the map list for each program, and "here"
// starting the stand-in with the pack each port's way.
// Real files, real child processes, the real window.

#include "ports_fixture.h"

#include "forced_crc.h"

#include <QCheckBox>

#if KESTRUNE_TEST_LIBZIP
#include <zip.h>
#endif

using namespace kestrune::windows;
using namespace kestrune::testing;
namespace fs = std::filesystem;

namespace {

// A zip holding each name, its content the name; an error text, or empty.
std::string writeZip([[maybe_unused]] const fs::path& file, [[maybe_unused]] const std::vector<std::string>& names)
{
#if KESTRUNE_TEST_LIBZIP
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return "zip_open failed: " + std::to_string(error);
    for (const std::string& name : names) {
        zip_source_t* source = zip_source_buffer(archive, name.data(), name.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return "zip_file_add failed";
        }
    }
    return zip_close(archive) == 0 ? std::string() : std::string("zip_close failed");
#else
    return "skipped: libzip is not installed (libzip-dev), so the test cannot make a zip";
#endif
}

class MapPackTest : public FullGameTest {
protected:
    void SetUp() override
    {
        FullGameTest::SetUp();
#if !KESTRUNE_TEST_LIBZIP
        GTEST_SKIP() << "skipped: libzip is not installed (libzip-dev), so the test cannot make a zip";
#endif
        fs::create_directories(game_ / "maps");
        std::ofstream(game_ / "maps" / "deep.map") << "deep";
        fs::create_directories(game_ / ".hidden");
        std::ofstream(game_ / ".hidden" / "unseen.map") << "unseen";
        ASSERT_EQ(writeZip(game_ / "pack.zip", {"inside.map", "readme.txt"}), "");
        writeGrp(game_ / "maps.grp", {"GRPMAP.MAP", "TILES020.ART"});
        // An add-on's file is no pack, though it holds maps.
        writeFileWithCrc(game_ / "WT.GRP", 48698128, 0xA9AAA7B7);
        std::ofstream(game_ / "user_profiles_disabled").flush(); // jfsw may use the game folder
    }

    QStringList mapList()
    {
        EXPECT_TRUE(listsSettle(form()));
        return itemTexts(child<QAbstractItemView>("Mapper"));
    }
};

} // namespace

TEST_F(MapPackTest, TheMapListShowsSubfolderAndPackedMapsForEachPortButNotTheGame)
{
    const QStringList packed {"maps/deep.map", "maps.grp: GRPMAP.MAP", "pack.zip: inside.map"};
    struct Case {
        const char* program; // in the game folder, or "bin/…" on the PATH
        QStringList after; // what follows the game folder's own maps
    };
    const Case cases[] = {
        {"sw.exe", {}},
        {"bin/voidsw", packed}, // its add-ons only from the addons folders it finds
        {"bin/sw", packed + QStringList {"WT.GRP"}},
        {"bin/raze", packed + QStringList {"WT.GRP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        onlyProgram(c.program);
        EXPECT_EQ(mapList(), QStringList({"A.MAP", "b.map", "c.Map"}) + c.after);
    }
}

namespace {

struct PackStart {
    const char* name;
    const char* port;
    const char* map; // as the list shows it
    const char* level;
    std::vector<std::string> arguments;
};

void PrintTo(const PackStart& c, std::ostream* out) { *out << c.name; }

class PackStartTest : public MapPackTest, public ::testing::WithParamInterface<PackStart> { };

} // namespace

TEST_P(PackStartTest, HereGivesThePortThePackItsWay)
{
    const PackStart& c = GetParam();
    installPort(bin_, c.port);
    ASSERT_TRUE(listsSettle(form()));
    QTest::mouseClick(child<QCheckBox>("usemap"), Qt::LeftButton, {}, QPoint(5, 8));
    doubleClickItem(child<QAbstractItemView>("Mapper"), c.map);
    EXPECT_EQ(child<QCheckBox>("usemap")->text(), c.map);
    type("Level", c.level);
    ASSERT_TRUE(listsSettle(form()));
    // The tooltip shows the command as it will start.
    std::string expected;
    for (const std::string& argument : c.arguments)
        expected += " " + (argument.find(' ') != std::string::npos ? "'" + argument + "'" : argument);
    EXPECT_TRUE(shownCommand().endsWith(QString::fromStdString(expected))) << shownCommand().toStdString();
    forget();
    clickHere();
    const QStringList problems = startProblems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    Start start;
    ASSERT_TRUE(waitForStart(start));
    EXPECT_EQ(start.record.arguments, c.arguments);
    EXPECT_TRUE(gamesEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Packs, PackStartTest,
    ::testing::Values(
        PackStart {"VoidswSubfolder", "voidsw", "maps/deep.map", "1", {"-nosetup", "-level1", "-map", "maps/deep.map"}},
        PackStart {"VoidswZip",
                   "voidsw",
                   "pack.zip: inside.map",
                   "1",
                   {"-nosetup", "-level1", "-gpack.zip", "-map", "inside.map"}},
        PackStart {"VoidswGrp",
                   "voidsw",
                   "maps.grp: GRPMAP.MAP",
                   "1",
                   {"-nosetup", "-level1", "-gmaps.grp", "-map", "GRPMAP.MAP"}},
        PackStart {"JfswSubfolder", "sw", "maps/deep.map", "2", {"-nosetup", "-level2", "-map", "maps/deep.map"}},
        PackStart {
            "JfswZip", "sw", "pack.zip: inside.map", "1", {"-nosetup", "-level1", "-gpack.zip", "-map", "inside.map"}},
        PackStart {
            "JfswGrp", "sw", "maps.grp: GRPMAP.MAP", "1", {"-nosetup", "-level1", "-gmaps.grp", "-map", "GRPMAP.MAP"}},
        PackStart {"RazeSubfolder",
                   "raze",
                   "maps/deep.map",
                   "",
                   {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "-map", "maps/deep.map"}},
        PackStart {"RazeZip",
                   "raze",
                   "pack.zip: inside.map",
                   "",
                   {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "-file", "pack.zip", "-map", "inside.map"}},
        PackStart {"RazeGrp",
                   "raze",
                   "maps.grp: GRPMAP.MAP",
                   "",
                   {"-nosetup", "-gamegrp", "Shadow Warrior/SW.GRP", "-file", "maps.grp", "-map", "GRPMAP.MAP"}}),
    [](const auto& info) { return std::string(info.param.name); });
