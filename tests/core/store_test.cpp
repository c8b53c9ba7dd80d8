/*
 * Checks that the folder setting survives the trip between memory and Kestrune.cfg, byte for byte.
 * Parsing is tested first on strings alone, then reading from disk, then storing followed by a
 * fresh read, so a failure in an early test often explains the later ones. Errors come back as
 * text: an empty string means success, and the failure tests search the message for a path or a
 * reason. Each test that touches the disk works in its own TempDir, so the tests can run in any
 * order. Within a test the order of the stores does matter, because later checks look at what an
 * earlier store left behind.
 */
#include "core/game_folder_store.h"
#include "core/utf8.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "tests/support/normal_user.h"
#endif

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::readBytes;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

namespace {

// One row of the parser table: bytes is the whole content of a config file, expected the exact
// bytes of the folder read from it. The name appears only in the failure message.
struct ParseCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

} // namespace

TEST(GameFolderStore, ReadsTheFirstField)
{
    // Literals such as "\xC3\xBC" "ber/" are split on purpose: a hex escape takes in as many hex
    // digits as follow, and b and e are hex digits, so an unsplit literal would not give the
    // intended bytes. Blanks count only outside quotes: "/games/sw/   " unquoted loses its tail,
    // while the same blanks between quotes are part of the name.
    const ParseCase cases[] = {
        {"quoted", "\"C:\\GAMES\\SW\\\"\r\n", "C:\\GAMES\\SW\\"},
        {"unquoted", "C:\\GAMES\\SW\\\r\n", "C:\\GAMES\\SW\\"},
        {"quoted then comma and more", "\"C:\\GAMES\\SW\\\",other,\"x\"\r\n", "C:\\GAMES\\SW\\"},
        {"unquoted stops at comma", "C:\\GAMES\\SW\\,more\r\n", "C:\\GAMES\\SW\\"},
        {"empty quotes", "\"\"\r\n", ""},
        {"leading blanks", "   \t\"/home/me/sw/\"\r\n", "/home/me/sw/"},
        {"only blanks", "    \r\n", ""},
        {"empty file", "", ""},
        {"no closing quote ends at the line end", "\"/games/sw/\r\nnext line\r\n", "/games/sw/"},
        {"quoted keeps its blanks", "\"  /my games/sw/  \"\r\n", "  /my games/sw/  "},
        {"unquoted trailing blanks dropped", "/games/sw/   \r\n", "/games/sw/"},
        {"LF only", "\"/games/sw/\"\n", "/games/sw/"},
        {"CR only", "/games/sw/\r\"ignored\"\r", "/games/sw/"},
        {"only the first line", "/games/sw/\n/other/\n", "/games/sw/"},
        {"byte-order mark", "\xEF\xBB\xBF\"/spiele/\xC3\xBC" "ber/\"\r\n", "/spiele/\xC3\xBC" "ber/"},
#ifdef _WIN32
        // Windows names files in UTF-16: the classic program's ANSI bytes are read as Latin-1.
        {"Latin-1 bytes", "\"C:\\SPIELE\\\xFC" "BER\\\"\r\n", "C:\\SPIELE\\\xC3\xBC" "BER\\"},
#else
        // Here a name is bytes: the field's are the folder's own.
        {"bytes that are not UTF-8", "\"/spiele/\xFC" "ber/\"\r\n", "/spiele/\xFC" "ber/"},
#endif
        {"no line end", "\"D:\\\"", "D:\\"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails, and c.name tells
    // which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(parseGameFolder(c.bytes).bytes(), c.expected) << c.name;
}

TEST(GameFolderStore, ReadsFilesAndReportsWhatCannotBeRead)
{
    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;

    // A first run has no file: no folder and nothing to complain about.
    FolderRead missing = readGameFolder(cfg);
    EXPECT_EQ(missing.gamePath.bytes(), "");
    EXPECT_EQ(missing.error, "");

    writeBytes(cfg, "\"/games/sw/\"\r\n");
    FolderRead fine = readGameFolder(cfg);
    EXPECT_EQ(fine.gamePath.bytes(), "/games/sw/");
    EXPECT_EQ(fine.error, "");

    // A directory bearing the config file's name exists but cannot be read as a file. Unlike the
    // missing file above, this has to be reported and not taken for a first run.
    const fs::path folder = dir.path() / "folder" / kConfigFileName;
    fs::create_directories(folder);
    FolderRead isFolder = readGameFolder(folder);
    EXPECT_EQ(isFolder.gamePath.bytes(), "");
    EXPECT_NE(isFolder.error.find("Kestrune.cfg"), std::string::npos) << isFolder.error;
    EXPECT_NE(isFolder.error.find("folder"), std::string::npos) << isFolder.error;
}

TEST(GameFolderStore, ReportsAFileWithoutReadPermission)
{
    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;
    writeBytes(cfg, "\"/games/sw/\"\r\n");
    // The control for this test: if this file could not be read either, the failure on cfg would
    // prove nothing about the permissions of cfg itself.
    const fs::path other = dir.path() / "other.cfg"; // beside it, readable
    writeBytes(other, "\"/games/sw/\"\r\n");
#ifdef _WIN32
    // No Unix permissions to take away here: another program holding the file
    // open for itself alone keeps it from being read.
    const HANDLE held = CreateFileW(cfg.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Both reads must come before CloseHandle. The share mode of 0 blocks other opens only while
    // this handle is open.
    const FolderRead denied = readGameFolder(cfg);
    const FolderRead beside = readGameFolder(other);
    CloseHandle(held);
#else
    // Read as a normal user even when the tests run as root, who reads anything.
    fs::permissions(cfg, fs::perms::none);
    // The exec bits on a directory let other users reach files in it by name. Without them the
    // normal user could fail on the directory itself, and the control read would fail as well. The
    // add option keeps the bits already set.
    fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    // The result comes back as one string, so the two reads are packed into four lines: control
    // folder, control error, denied folder, denied error. The getline calls below must take them
    // in that same order, and a line break inside one of the values would shift those after it.
    const kestrune::testing::NormalUserRun run = kestrune::testing::runAsNormalUser([&] {
        const FolderRead read = readGameFolder(cfg);
        const FolderRead control = readGameFolder(other);
        return control.gamePath.bytes() + "\n" + control.error + "\n" + read.gamePath.bytes() + "\n" + read.error;
    });
    ASSERT_EQ(run.error, "");
    std::istringstream lines(run.result);
    // These have the same names as the results of the Windows branch, so the checks after the
    // #endif serve both platforms.
    FolderRead beside, denied;
    std::string besideFolder, deniedFolder;
    std::getline(lines, besideFolder);
    std::getline(lines, beside.error);
    std::getline(lines, deniedFolder);
    std::getline(lines, denied.error);
    beside.gamePath = NativePath(besideFolder);
    denied.gamePath = NativePath(deniedFolder);
#endif
    EXPECT_EQ(beside.gamePath.bytes(), "/games/sw/") << beside.error; // the folder itself is open to the reader
    EXPECT_EQ(denied.gamePath.bytes(), "");
    EXPECT_NE(denied.error.find("Permission denied"), std::string::npos) << denied.error;
    EXPECT_NE(denied.error.find(pathToUtf8(cfg)), std::string::npos) << denied.error;
}

TEST(GameFolderStore, StoresWhatItReadsBack)
{
    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;
    const std::string folders[] = {
        "C:\\GAMES\\SW\\", "D:\\", "/", "/home/me/My Games/Shadow Warrior/",
        "/home/j\xC3\xBCrgen/\xE5\xBD\xB1/", "",
    };
    for (const std::string& folder : folders) {
        ASSERT_EQ(storeGameFolder(cfg, NativePath(folder)), "") << folder;
        EXPECT_EQ(readBytes(cfg), "\"" + folder + "\"\r\n");
        const FolderRead back = readGameFolder(cfg);
        EXPECT_EQ(back.gamePath.bytes(), folder);
        EXPECT_EQ(back.error, "");
    }
    // Two quotes plus CR and LF: an empty folder is still written as a quoted field, not as an
    // empty file.
    EXPECT_EQ(readBytes(cfg).size(), 2u + 2u); // the last one stored is the empty folder
    // Nothing is left beside it.
    std::vector<std::string> names;
    // After all these stores the directory may hold the config file and nothing else, so any
    // helper file a store makes has to be gone by the time it returns.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(pathToUtf8(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string> {"Kestrune.cfg"});
}

#ifndef _WIN32
namespace {

// One case of the parameterized test. An empty program means that no second line is expected in
// the file, and shown is the folder's display form, in which U+FFFD (bytes EF BF BD) stands for
// what is not valid UTF-8.
struct NotUtf8 {
    // Also becomes the suffix of the test's name, so it must be unique among the cases and keep to
    // letters and digits, as GoogleTest requires.
    const char* name;
    std::string folder;
    std::string program;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NotUtf8. Without it the parameter would be printed as a dump of the object's raw bytes.
void PrintTo(const NotUtf8& c, std::ostream* out) { *out << c.name; }

class StoredBytes : public ::testing::TestWithParam<NotUtf8> {};

} // namespace

// A folder's name need not be UTF-8 here: the file keeps its bytes, a fresh
// read gives them back, and only the shown form has replacement marks.
TEST_P(StoredBytes, AFolderWhoseNameIsNotUtf8KeepsItsBytes)
{
    const NotUtf8& c = GetParam();
    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath(c.folder), c.program), "");
    const std::string line = "\"" + c.folder + "\"\r\n";
    EXPECT_EQ(readBytes(cfg), c.program.empty() ? line : line + "\"" + c.program + "\"\r\n");
    const FolderRead back = readGameFolder(cfg);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.gamePath.bytes(), c.folder);
    EXPECT_EQ(back.program, c.program);
    EXPECT_EQ(back.gamePath.shown(), c.shown);
}

// A cut-off sequence gives one mark, not one per byte: E5 BD lacks its third byte and is shown as
// a single EF BF BD. In the last case EF BB BF is valid UTF-8 inside the name and stays, so only
// the FF after it is replaced.
INSTANTIATE_TEST_SUITE_P(
    Folders, StoredBytes,
    ::testing::Values(
        NotUtf8 {"Latin1", "/games/caf\xE9/", "", "/games/caf\xEF\xBF\xBD/"},
        NotUtf8 {"Latin1WithAPort", "/games/caf\xE9/", "voidsw.exe", "/games/caf\xEF\xBF\xBD/"},
        NotUtf8 {"ALoneContinuationByte", "/x\x80y/", "", "/x\xEF\xBF\xBDy/"},
        NotUtf8 {"ACutOffCharacter", "/\xE5\xBD/", "", "/\xEF\xBF\xBD/"},
        NotUtf8 {"Utf8BesideLatin1", "/j\xC3\xBCrgen/m\xFCller/", "", "/j\xC3\xBCrgen/m\xEF\xBF\xBDller/"},
        NotUtf8 {"AByteOrderMarksBytesInside", "/a\xEF\xBB\xBF\xFF/", "", "/a\xEF\xBB\xBF\xEF\xBF\xBD/"}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes beyond comparing bytes: the path read back must open the real directory on disk, which a
// folder stored in its shown form, with replacement marks, would not.
TEST(GameFolderStore, AFolderWhoseNameIsNotUtf8IsFoundAgainByWhatWasRead)
{
    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;
    // From a std::string the path takes the byte E9 as it is on this platform. On a file system
    // that refuses such names, create_directory throws and the test fails there.
    const fs::path cafe = dir.path() / std::string("caf\xE9");
    fs::create_directory(cafe);
    ASSERT_EQ(storeGameFolder(cfg, NativePath(NativePath::of(cafe).bytes() + "/")), "");
    const FolderRead back = readGameFolder(cfg);
    EXPECT_TRUE(fs::is_directory(back.gamePath.path())) << back.gamePath.shown();
    EXPECT_EQ(back.gamePath.bytes(), cafe.native() + "/");
}
#endif

TEST(GameFolderStore, AFailedStoreLeavesTheOldFile)
{
    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/games/sw/")), "");

    // A folder under the name the temporary file once had is no obstacle.
    fs::create_directories(dir.path() / "Kestrune.cfg.new");
    EXPECT_EQ(storeGameFolder(cfg, NativePath("/elsewhere/")), "");
    EXPECT_EQ(readGameFolder(cfg).gamePath.bytes(), "/elsewhere/");
    EXPECT_TRUE(fs::is_directory(dir.path() / "Kestrune.cfg.new"));

    // The reason is a piece of the expected message, so each case also checks why the folder was
    // refused.
    struct Refused {
        const char* name;
        std::string folder;
        const char* reason;
    };
    // A line feed shows the need: stored as it is, "/odd" and "name/" would land on two lines, and
    // the reader, which ends an unclosed quote at the line end, would return /odd. The last case
    // holds both a quote and line breaks, and the quote is the reason expected in the message.
    const Refused refused[] = {
        // They could not be read back as they are.
        {"a quote", "/odd\"name/", "double quote"},
        {"a line feed", "/odd\nname/", "line break"},
        {"a carriage return", "/odd\rname/", "line break"},
        {"CR LF", "/odd\r\n\"/x/\"\r\n", "double quote"},
    };
    for (const Refused& r : refused) {
        const std::string error = storeGameFolder(cfg, NativePath(r.folder));
        EXPECT_NE(error.find(pathToUtf8(fs::absolute(cfg))), std::string::npos) << r.name << ": " << error;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.name << ": " << error;
        // The content is still that of the last successful store above, so a refusal must neither
        // empty nor rewrite the file.
        EXPECT_EQ(readBytes(cfg), "\"/elsewhere/\"\r\n") << r.name;
    }

    // A config path in a folder that does not exist.
    EXPECT_NE(storeGameFolder(dir.path() / "missing" / kConfigFileName, NativePath("/x/")), "");
    // A store does not create missing parent folders; it fails and leaves the disk as it was.
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));

    // A folder in place of the file is named as what it is, and stays.
    const fs::path folder = dir.path() / "sub" / kConfigFileName;
    fs::create_directories(folder);
    const std::string error = storeGameFolder(folder, NativePath("/x/"));
    EXPECT_NE(error.find("it is a folder, not a file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(GameFolderStore, TheGameProgramIsAnOptionalSecondLine)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string folder;
        std::string program;
    };
    // A vector rather than an array, so that the cases for other platforms can be appended below.
    // A second line that is not accepted leaves the program empty without spoiling the folder. An
    // empty second line still counts as the second, so the voidsw.exe on the third line is not
    // picked up.
    std::vector<Case> cases = {
        {"classic file, no second line", "\"/games/sw/\"\r\n", "/games/sw/", ""},
        {"a port", "\"/games/sw/\"\r\n\"voidsw.exe\"\r\n", "/games/sw/", "voidsw.exe"},
        {"by hand, unquoted, LF", "/games/sw/\nvoidsw.exe\n", "/games/sw/", "voidsw.exe"},
        {"any case of an .exe", "\"C:\\SW\\\"\r\n\"VOIDSW.EXE\"\r\n", "C:\\SW\\", "VOIDSW.EXE"},
        {"no line end", "\"/g/\"\r\n\"voidsw.exe\"", "/g/", "voidsw.exe"},
        {"rest of the first line skipped", "\"/g/\",x,\"y\"\r\n\"sw.exe\"\r\n", "/g/", "sw.exe"},
        {"not a game program", "\"/g/\"\r\n\"/bin/sh\"\r\n", "/g/", ""},
        {"a port's name in the wrong case", "\"/g/\"\r\n\"VOIDSW\"\r\n", "/g/", ""},
        {"an empty second line", "\"/g/\"\r\n\r\n\"voidsw.exe\"\r\n", "/g/", ""},
    };
#ifndef _WIN32
    // Names without .exe are expected to be accepted only off Windows, and in exact case: VOIDSW
    // is refused in the table above, while VOIDSW.EXE passes.
    cases.push_back({"a native port", "\"/games/sw/\"\r\n\"voidsw\"\r\n", "/games/sw/", "voidsw"});
    cases.push_back({"jfsw, by hand", "/games/sw/\nsw\n", "/games/sw/", "sw"});
#endif
    for (const Case& c : cases) {
        const GameSetting setting = parseGameSetting(c.bytes);
        EXPECT_EQ(setting.folder.bytes(), c.folder) << c.name;
        EXPECT_EQ(setting.program, c.program) << c.name;
        EXPECT_EQ(parseGameFolder(c.bytes).bytes(), c.folder) << c.name << ": the first line alone, as before";
    }

    TempDir dir;
    const fs::path cfg = dir.path() / kConfigFileName;
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/home/me/My Games/SW/"), "voidsw.exe"), "");
    EXPECT_EQ(readBytes(cfg), "\"/home/me/My Games/SW/\"\r\n\"voidsw.exe\"\r\n");
    FolderRead back = readGameFolder(cfg);
    EXPECT_EQ(back.gamePath.bytes(), "/home/me/My Games/SW/");
    EXPECT_EQ(back.program, "voidsw.exe");
    EXPECT_EQ(back.error, "");

    // Leaving out the program removes the second line written by the store before; the old choice
    // is not carried over.
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/home/me/My Games/SW/")), "");
    EXPECT_EQ(readBytes(cfg), "\"/home/me/My Games/SW/\"\r\n");
    EXPECT_EQ(readGameFolder(cfg).program, "");

    // Only a game program's name is stored; the old file stays.
    const std::string refused = storeGameFolder(cfg, NativePath("/g/"), "evil\"\r\n");
    // The name holds a quote and a line break too, but the message must say that it is not a game
    // program. The folder /g/ is valid, yet it is not stored either: the two are written together
    // or not at all.
    EXPECT_NE(refused.find("is not a game program"), std::string::npos) << refused;
    EXPECT_EQ(readBytes(cfg), "\"/home/me/My Games/SW/\"\r\n");
}
