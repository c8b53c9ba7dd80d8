// The names the map, file and folder lists show, read from a real folder with
// links, hidden entries and names that differ only in case.

#include "standin_run.h"
#include "core/game_programs.h"
#include "platform/folder_names.h"
#include "windows/main/folder_list.h"
#include "windows/main/name_list_model.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using kestrune::platform::FolderListing;
using kestrune::platform::FolderNames;
using kestrune::isGameProgramName;
using kestrune::platform::isMapName;
using kestrune::platform::listFolder;
using kestrune::platform::readFolderNames;

namespace fs = std::filesystem;

namespace {

// The names are given in the order in which they have to be listed, since the comparison covers
// order as well as content.
struct Case {
    FolderListing::Kind kind;
    const char* pattern;
    QStringList names;
};

void PrintTo(const Case& c, std::ostream* os) { *os << (c.kind == FolderListing::Files ? "files " : "folders ") << c.pattern; }

// The tests only read the folder, so it is made once for a suite and not for each test. A test
// that changed it would disturb the others.
class FolderListingTest : public ::testing::TestWithParam<Case> {
protected:
    // The TEST_P cases and the TEST_F below form two suites with different names, so this runs
    // once for each. Each run makes a fresh folder and sets dir_ to it.
    static void SetUpTestSuite()
    {
        dir_ = kestrune::testing::makeTempDir("kestrune-listing");
        // "SW.EXE" beside "sw.exe" needs a file system that tells case apart. "notes.txt" and
        // "map" are there to be left out: "*.map" asks for the dot.
        for (const char* file : {"A.MAP", "b.map", "c.Map", "notes.txt", "map", ".hidden.map", "SW.EXE", "sw.exe",
                                 "\xc3\xa9t\xc3\xa9.map", "\xc3\x89T\xc3\x89.MAP"})
            std::ofstream(dir_ / fs::u8path(file)) << "x";
        // "folder.map" fits the pattern for maps but is a folder, so it may appear among the
        // folders alone.
        for (const char* folder : {"folder.map", ".hidden", "Zeta", "alpha"})
            fs::create_directory(dir_ / folder);
        fs::create_symlink(dir_ / "b.map", dir_ / "linked.map");
        // The target is never made, so this link leads nowhere. The next one leads to a folder and
        // has to be listed as one in spite of its ".map" name.
        fs::create_symlink(dir_ / "gone", dir_ / "broken.map");
        fs::create_directory_symlink(dir_ / "alpha", dir_ / "beta.map");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    static fs::path dir_;
};
fs::path FolderListingTest::dir_;

} // namespace

TEST_P(FolderListingTest, ListsTheMatchingNamesWithoutRegardToCase)
{
    const Case& c = GetParam();
    const FolderListing listing =
        listFolder(QString::fromStdString(dir_.string()), c.kind, QString::fromLatin1(c.pattern));
    EXPECT_TRUE(listing.error.isEmpty()) << listing.error.toStdString();
    EXPECT_EQ(listing.names, c.names);
}

// The order disregards case: "Zeta" comes last among the folders, though its capital would put it
// before "alpha" by bytes. Accented names follow the ASCII ones, and of two that differ only in
// case the smaller bytes come first: \xc3\x89 before \xc3\xa9.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FolderListingTest,
    ::testing::Values(
        // Links count as what they lead to; a broken one is a file.
        Case{FolderListing::Files, "*.map",
             {".hidden.map", "A.MAP", "b.map", "broken.map", "c.Map", "linked.map", QString::fromUtf8("\xc3\x89T\xc3\x89.MAP"),
              QString::fromUtf8("\xc3\xa9t\xc3\xa9.map")}},
        Case{FolderListing::Files, "sw.exe", {"SW.EXE", "sw.exe"}},
        Case{FolderListing::Folders, "", {".hidden", "alpha", "beta.map", "folder.map", "Zeta"}}));

TEST(FolderListing, AFolderThatCannotBeReadIsNamedWithTheReason)
{
    const fs::path dir = kestrune::testing::makeTempDir("kestrune-listing-gone");
    std::ofstream(dir / "sw.exe") << "x";
    // Both mistakes are tried with and without a closing slash, because the system may report a
    // path such as "sw.exe/" differently while the reason shown has to stay the same.
    const struct {
        std::string folder;
        const char* reason;
    } cases[] = {
        {(dir / "nowhere").string(), "it does not exist"},
        {(dir / "nowhere").string() + "/", "it does not exist"},
        // A file given as the game folder, as a hand-written Kestrune.cfg may.
        {(dir / "sw.exe").string(), "it is not a folder"},
        {(dir / "sw.exe").string() + "/", "it is not a folder"},
    };
    for (const auto& c : cases) {
        const FolderListing listing = listFolder(QString::fromStdString(c.folder), FolderListing::Files, "*.map");
        EXPECT_TRUE(listing.names.isEmpty());
        // The message has to name the folder as it was given, closing slash included, so that the
        // user can find it in the config.
        EXPECT_TRUE(listing.error.contains(QDir::toNativeSeparators(QString::fromStdString(c.folder))));
        EXPECT_TRUE(listing.error.contains(c.reason)) << listing.error.toStdString();
    }
    fs::remove_all(dir);
}

// TEST_F on a parameterised fixture is allowed as long as the test does not call GetParam(), which
// has no value here.
TEST_F(FolderListingTest, OnePassGivesTheFoldersAndTheFilesOfEachFilter)
{
    const QString folder = QString::fromStdString(dir_.string());
    // The result holds one file list for each filter, in the order of the filters: files[0] has
    // the maps and files[1] the game programs. The folders come from the same read because the
    // second argument asks for them.
    const FolderNames read = readFolderNames(QFile::encodeName(folder), true, {isMapName, isGameProgramName});
    EXPECT_TRUE(read.error.isEmpty());
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.folders->names(), listFolder(folder, FolderListing::Folders).names);
    EXPECT_EQ(read.files[0]->names(), listFolder(folder, FolderListing::Files, QStringLiteral("*.map")).names);
    EXPECT_EQ(read.files[1]->names(), (QStringList{"SW.EXE", "sw.exe"}));
}

TEST(FolderListing, ANameThatIsNotUtf8KeepsItsBytes)
{
    const fs::path dir = kestrune::testing::makeTempDir("kestrune-listing-bytes");
    // A lone \xe9 is "é" in Latin-1 but broken UTF-8. The bytes have to stay as they are, since
    // the shown name, with its replacement mark, no longer leads to the folder on disk.
    const std::string odd = "caf\xe9";
    fs::create_directory(dir / odd);
    const FolderNames read = readFolderNames(QFile::encodeName(QString::fromStdString(dir.string())), true, {});
    ASSERT_EQ(read.folders->size(), 1);
    EXPECT_EQ(read.folders->bytesAt(0), odd);
    EXPECT_EQ(read.folders->nameAt(0), QString::fromUtf8("caf\xef\xbf\xbd")); // a replacement mark
    fs::remove_all(dir);
}

TEST(FolderListing, AReadThatIsToldToStopGivesNothing)
{
    const fs::path dir = kestrune::testing::makeTempDir("kestrune-listing-stop");
    for (int i = 0; i < 5000; ++i)
        std::ofstream(dir / ("m" + std::to_string(i) + ".map")) << "";
    // The callback says stop from its first call. An uncancelled read gives one list for each
    // filter, even an empty one, so an empty files vector shows that no partial list was handed
    // out.
    const FolderNames read =
        readFolderNames(QFile::encodeName(QString::fromStdString(dir.string())), true, {isMapName}, [] { return true; });
    EXPECT_TRUE(read.cancelled);
    EXPECT_TRUE(read.files.empty());
    fs::remove_all(dir);
}

// A list of 20,000 names outgrows the allocator's blocks: its names, their
// starts and the records it sorts get pages of their own, grown on the way.
TEST(FolderListing, AListPastItsOwnPagesKeepsEveryNameInOrder)
{
    const fs::path dir = kestrune::testing::makeTempDir("kestrune-listing-many");
    constexpr int kCount = 20000;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        // 7919 and 20000 have no common factor, so each number below 20000 turns up exactly once,
        // in a mixed order: 0, 7919, 15838, 3757 and so on. The files are thus made out of order,
        // and the sorting has real work to do.
        std::snprintf(name, sizeof name, "m%07d.%s", (i * 7919) % kCount, i % 2 ? "MAP" : "map");
        names.emplace_back(name);
        std::ofstream(dir / name) << "";
    }
    const FolderNames read = readFolderNames(QByteArray::fromStdString(dir.string()), false, {isMapName});
    // Removed before the checks, so that a failed ASSERT leaves no 20,000 files behind. The names
    // have to come from memory from here on.
    fs::remove_all(dir);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.files.size(), 1u);
    const kestrune::platform::NameList& list = *read.files[0];
    ASSERT_EQ(list.size(), kCount);
    std::sort(names.begin(), names.end()); // the same without regard to case: only the end's case differs
    for (qsizetype i = 0; i < list.size(); ++i)
        ASSERT_EQ(list.bytesAt(i), names[static_cast<std::size_t>(i)]) << "row " << i;
    // Each name is 12 bytes long, as in "m0007919.MAP". With the other 5 bytes counted for each
    // name, the list has to report at least 340,000 bytes held.
    EXPECT_GE(list.heldBytes(), static_cast<qsizetype>(kCount * (12 + 1 + 4)));
}

// Letting go of a large layout gives each list a new one: the lists look and
// act as before.
TEST(FolderListing, TheListsLookTheSameOnceTheyLetGoOfALargeLayout)
{
    const fs::path dir = kestrune::testing::makeTempDir("kestrune-listing-look");
    for (const char* folder : {"Alpha", "beta", "Gamma"})
        fs::create_directory(dir / folder);
    for (const char* file : {"a.map", "B.MAP", "sw.exe"})
        std::ofstream(dir / file) << "x";
    kestrune::windows::FolderList folders;
    folders.setFileFilters({[](std::string_view, std::string_view name) { return isMapName(name); }});
    kestrune::windows::NameListView files;
    // Both lists are shown at a small fixed size, so that the pictures taken before and after can
    // be compared.
    for (QWidget* list : std::initializer_list<QWidget*> {&folders, &files}) {
        list->resize(150, 90);
        list->show();
    }
    folders.setPath(QString::fromStdString(dir.string()));
    // The folder is read in the background. Two files are expected, since "sw.exe" does not pass
    // the map filter.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folders.isReading() && folders.files(0)->size() == 2; }, 10000));
    files.setNames(folders.files(0));
    // A current row other than the first makes it visible if the new layout loses the selection or
    // the place.
    files.setCurrentIndex(files.model()->index(1, 0));
    QTest::qWait(50);
    fs::remove_all(dir);
    for (QListView* list : std::initializer_list<QListView*> {&folders, &files}) {
        const QImage before = list->grab().toImage();
        const QSize icons = list->iconSize();
        // The size passed, 1,048,576, stands in for a list that was once large, so the few rows
        // here are enough to have the layout replaced.
        kestrune::windows::letGoOfLargeLayout(list, 1 << 20);
        QTest::qWait(50);
        EXPECT_EQ(list->viewMode(), QListView::ListMode);
        EXPECT_EQ(list->iconSize(), icons);
        EXPECT_TRUE(list->uniformItemSizes());
        EXPECT_FALSE(list->isWrapping());
        EXPECT_FALSE(list->dragEnabled());
        // The folder has three subfolders, so count() - 4 is the row just above the last three;
        // with 7 rows that would be row 3. The file list has to keep the row 1 set above.
        EXPECT_EQ(list->currentIndex().row(), list == &files ? 1 : folders.count() - 4);
        EXPECT_EQ(list->grab().toImage(), before) << list->metaObject()->className();
    }
}

namespace {

// The same names twice: as they are created and as they have to be listed. The name also serves as
// the name of the test.
struct SortCase {
    const char* name;
    std::vector<std::string> names;
    std::vector<std::string> sorted;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class FolderListingOrder : public ::testing::TestWithParam<SortCase> {};

} // namespace

// Order and bytes of the listed names: ASCII, letters that fold, names whose
// folded keys are the same, and names that are not UTF-8 at all (whose key is
// made from their shown form). A list of files of each kind in one folder.
TEST_P(FolderListingOrder, SortsEveryKindOfNameAndKeepsItsBytes)
{
    const SortCase& c = GetParam();
    const fs::path dir = kestrune::testing::makeTempDir("kestrune-listing-order");
    for (const std::string& name : c.names)
        std::ofstream(dir / name) << "x";
    const FolderNames read = readFolderNames(QByteArray::fromStdString(dir.string()), false, {isMapName});
    fs::remove_all(dir);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.files.size(), 1u);
    // The bytes are compared and not the shown names: two names that are not UTF-8 can look alike
    // once the replacement mark is put in.
    std::vector<std::string> listed;
    for (qsizetype i = 0; i < read.files[0]->size(); ++i)
        listed.emplace_back(read.files[0]->bytesAt(i));
    EXPECT_EQ(listed, c.sorted);
}

// In "Ascii", "A.map" comes before "a1.map" because the dot sorts before the digit 1. In "NotUtf8"
// both odd names are shown as "caf" and a mark when case is ignored, so their keys are equal and
// their bytes decide: "C" before "c".
INSTANTIATE_TEST_SUITE_P(
    Names, FolderListingOrder,
    ::testing::Values(
        SortCase {"Ascii", {"b.map", "A.map", "c.MAP", "a1.map"}, {"A.map", "a1.map", "b.map", "c.MAP"}},
        // Ä folds to ä, whose UTF-8 sorts after every ASCII letter.
        SortCase {"LettersThatFold", {"Zebra.map", "\xc3\x84rger.map", "apfel.map", "\xc3\xa4rger2.map"},
                  {"apfel.map", "Zebra.map", "\xc3\x84rger.map", "\xc3\xa4rger2.map"}},
        // The same key: the names' own bytes settle the order.
        SortCase {"TheSameFoldedKey", {"\xc3\xa9t\xc3\xa9.map", "\xc3\x89T\xc3\x89.map", "\xc3\x89t\xc3\xa9.map"},
                  {"\xc3\x89T\xc3\x89.map", "\xc3\x89t\xc3\xa9.map", "\xc3\xa9t\xc3\xa9.map"}},
        // Latin-1 bytes: shown with a replacement mark, which sorts after ASCII.
        SortCase {"NotUtf8", {"caf\xe9.map", "cafe.map", "CAF\xc9.map", "cafz.map"},
                  {"cafe.map", "cafz.map", "CAF\xc9.map", "caf\xe9.map"}}),
    [](const auto& info) { return std::string(info.param.name); });
