// The ports as packages install them: found on the PATH, told apart by their
// files, given -nosetup; the edition of the game's data read from its GRP;
// where each port looks for the data; jfsw's own folder. Real files in
// temporary folders.

#include "core/game_data.h"
#include "core/game_folder_store.h"
#include "core/game_programs.h"
#include "core/launch_command.h"
#include "core/utf8.h"
#include "tests/support/grp_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/normal_user.h"

#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::grpBytes;
using kestrune::testing::kFullGameLumps;
using kestrune::testing::kSharewareLumps;
using kestrune::testing::readBytes;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

#ifndef _WIN32
namespace {

// "voidsw", "raze", "sw" (a sw that is jfsw), "sw?" (a sw of some other program),
// "name-" (not executable), "name/" (a folder), "SW.GRP" (the data).
void add(const fs::path& folder, std::string entry)
{
    // Made first, so that a case can name a folder that does not exist yet.
    fs::create_directories(folder);
    // back() needs at least one character, so an entry must not be empty.
    if (entry.back() == '/') {
        fs::create_directories(folder / entry);
        return;
    }
    // The dash is only a marker and is cut off before the name is used: "sw.exe-" becomes a file
    // sw.exe without the right to execute.
    bool executable = entry.back() != '-';
    if (!executable)
        entry.pop_back();
    // Written as two literals because E is a hexadecimal digit: joined, the escape would swallow
    // it.
    std::string bytes = "\x7f"
                        "ELF a program";
    // The else keeps the two apart: "sw?" becomes sw here and must not then get the mark that
    // makes a sw count as jfsw.
    if (entry == "sw?")
        entry = "sw";
    else if (entry == "sw")
        bytes += " ... " + std::string(kJfswMark) + " ...";
    // The data gets a real GRP directory and loses the right to execute, without needing a dash.
    if (entry == "SW.GRP" || entry == "sw.grp") {
        bytes = grpBytes(kFullGameLumps);
        executable = false;
    }
    writeBytes(folder / entry, bytes);
    // Replaces the permissions as a whole, so the result does not depend on the umask.
    fs::permissions(folder / entry, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// The system's own games folder is always looked in; a port there would
// change what these cases find.
bool portsInUsrGames() { return !findPortsOnPath("").empty(); }

// One file under a game program's name, with the mark of jfsw or without:
// what "here" starts it as in the game folder, as the player is shown it, and
// whether it is a port found on the PATH.
struct NamedFile {
    const char* name;
    const char* file;
    bool jfswMark;
    // Compared with portName's answer for both places. "the game" is what it gives for a program
    // that is none of the ports.
    const char* startedAs; // empty: not started at all
    bool onPath;
};

void PrintTo(const NamedFile& c, std::ostream* out) { *out << c.name; }

class PortFile : public ::testing::TestWithParam<NamedFile> {};

} // namespace

TEST_P(PortFile, IsTakenForWhatItsNameAndContentSay)
{
    const NamedFile& c = GetParam();
    TempDir dir;
    const fs::path game = dir.path() / "game";
    const fs::path bin = dir.path() / "bin";
    // The same file goes into both folders, so any difference between the two answers comes from
    // where it was looked for.
    for (const fs::path& folder : {game, bin}) {
        fs::create_directories(folder);
        writeBytes(folder / c.file, "\x7f" "ELF a program" + (c.jfswMark ? " ... " + std::string(kJfswMark) : ""));
        fs::permissions(folder / c.file, fs::perms::owner_all);
    }
    // No stored program and no ports from the PATH are given, so only the game folder can supply
    // an answer.
    const FoundProgram here = findProgram(game.string() + "/", "", {});
    EXPECT_EQ(here.empty() ? "" : portName(here.port), std::string(c.startedAs));
    if (!here.empty()) {
        EXPECT_EQ(here.path, game.string() + "/" + c.file);
        EXPECT_TRUE(here.inGameFolder);
    }

    // The second argument is given as an empty path here, while TheFirstOfEachPortOnThePath leaves
    // it at its default and has to skip when /usr/games holds a port.
    const std::vector<FoundProgram> ports = findPortsOnPath(bin.string(), fs::path());
    if (!c.onPath) {
        // The message is only put together when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(ports.empty()) << ports.front().path;
        return;
    }
    // An ASSERT, since front() below needs an element.
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports.front().path, (bin / c.file).string());
    EXPECT_EQ(portName(ports.front().port), std::string(c.startedAs));
    EXPECT_FALSE(ports.front().inGameFolder);
}

// A sw is told by its mark: with it jfsw, without it the game, which is not taken from the PATH.
// Names ending in .exe can start in the game folder but are not looked for on the PATH, and
// raze.exe counts in neither place.
INSTANTIATE_TEST_SUITE_P(
    Names, PortFile,
    ::testing::Values(NamedFile {"Voidsw", "voidsw", false, "VoidSW", true},
                      NamedFile {"JfswsSw", "sw", true, "jfsw", true},
                      NamedFile {"AnotherProgramsSw", "sw", false, "the game", false},
                      NamedFile {"Raze", "raze", false, "Raze", true},
                      NamedFile {"JfswsSwExe", "sw.exe", true, "jfsw", false},
                      NamedFile {"The1997GamesSwExe", "SW.EXE", false, "the game", false},
                      NamedFile {"VoidswExe", "voidsw.exe", false, "VoidSW", false},
                      NamedFile {"RazeExeIsNoNameHere", "raze.exe", false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ports, TheFirstOfEachPortOnThePath)
{
    // A port there would join the results of every case, and the lists below are compared whole.
    if (portsInUsrGames())
        GTEST_SKIP() << "skipped: /usr/games holds a port";
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> folders; // the PATH's folders, in order, and what each holds
        std::vector<std::string> found; // "folder number/name", in the order found
    };
    // The order of the results is VoidSW, jfsw, Raze, whatever the order of the folders: raze in
    // folder 0, sw in 1 and voidsw in 2 give 2, 1, 0. Within one port the first folder wins. A
    // file that does not qualify doesn't end the search, so a foreign sw in folder 0 still lets
    // the jfsw in folder 1 be found.
    const Case cases[] = {
        {"nothing", {{}, {"readme"}}, {}},
        {"voidsw", {{}, {"voidsw"}}, {"1/voidsw"}},
        {"jfsw's sw", {{"sw"}}, {"0/sw"}},
        {"both, VoidSW first", {{"sw"}, {"voidsw"}}, {"1/voidsw", "0/sw"}},
        {"raze", {{}, {"raze"}}, {"1/raze"}},
        {"all three, Raze last", {{"raze"}, {"sw"}, {"voidsw"}}, {"2/voidsw", "1/sw", "0/raze"}},
        {"a sw that is not jfsw", {{"sw?"}}, {}},
        {"jfsw behind another sw", {{"sw?"}, {"sw"}}, {"1/sw"}},
        {"the first voidsw", {{"voidsw"}, {"voidsw"}}, {"0/voidsw"}},
        {"not executable", {{"voidsw-", "sw-"}}, {}},
        {"folders under the names", {{"voidsw/", "sw/"}}, {}},
        {"no Windows names on POSIX", {{"voidsw.exe", "sw.exe", "raze.exe"}}, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A relative folder heads every PATH, and the expected lists have no entry for it.
        std::string path = "relative/bin";
        for (std::size_t i = 0; i < c.folders.size(); ++i) {
            const fs::path folder = dir.path() / std::to_string(i);
            fs::create_directories(folder);
            for (const std::string& entry : c.folders[i])
                add(folder, entry);
            path += ":" + folder.string();
        }
        std::vector<std::string> found;
        for (const FoundProgram& port : findPortsOnPath(path)) {
            EXPECT_FALSE(port.inGameFolder);
            EXPECT_TRUE(port.native);
            EXPECT_EQ(port.port, port.name == "voidsw" ? Port::VoidSW : port.name == "raze" ? Port::Raze : Port::Jfsw);
            // Taking the path relative to the temporary folder leaves the folder's number and the
            // name, such as "1/voidsw", which is the form the table uses.
            found.push_back(fs::relative(port.path, dir.path()).string());
        }
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(Ports, WhatHereStartsInAGameFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> folder;
        std::vector<std::string> path; // one PATH folder
        // The PATH folder is a fresh temporary one for each case, so its full path can't be
        // written in the table.
        const char* stored; // "@" stands for the PATH folder
        const char* starts; // "game/…" or "path/…"; empty for none
        Port port;
    };
    // The cases fix an order of choice. A stored full path comes first if the file is there; if it
    // is gone, the search goes on as if nothing were stored. Then come the game folder's own
    // programs, with raze after voidsw but before sw.exe. Ports on the PATH come last, and only
    // when the folder holds the data as a file. The folder's own raze or sw needs no data beside
    // it. An .exe counts even without the right to execute.
    const Case cases[] = {
        {"data only, voidsw on the PATH", {"SW.GRP"}, {"voidsw"}, "", "path/voidsw", Port::VoidSW},
        {"data in another case", {"sw.grp"}, {"voidsw"}, "", "path/voidsw", Port::VoidSW},
        {"data only, jfsw on the PATH", {"SW.GRP"}, {"sw"}, "", "path/sw", Port::Jfsw},
        {"data only, both", {"SW.GRP"}, {"sw", "voidsw"}, "", "path/voidsw", Port::VoidSW},
        {"data only, a sw that is not jfsw", {"SW.GRP"}, {"sw?"}, "", "", Port::None},
        {"no data: no port", {"readme"}, {"voidsw"}, "", "", Port::None},
        {"a folder named SW.GRP is no data", {"SW.GRP/"}, {"voidsw"}, "", "", Port::None},
        {"the folder's sw.exe first", {"SW.GRP", "sw.exe-"}, {"voidsw"}, "", "game/sw.exe", Port::None},
        {"the folder's jfsw", {"SW.GRP", "sw"}, {"voidsw"}, "", "game/sw", Port::Jfsw},
        {"the folder's sw of another program", {"sw?"}, {"voidsw"}, "", "game/sw", Port::None},
        {"a stored full path", {"SW.GRP", "sw.exe-"}, {"voidsw", "sw"}, "@/sw", "path/sw", Port::Jfsw},
        {"a stored full path that is gone", {"SW.GRP"}, {"sw"}, "@/voidsw", "path/sw", Port::Jfsw},
        {"a stored full path, gone, beside a program", {"sw.exe-"}, {"sw"}, "@/voidsw", "game/sw.exe", Port::None},
        {"data only, Raze on the PATH", {"SW.GRP"}, {"raze"}, "", "path/raze", Port::Raze},
        {"data only, VoidSW before Raze", {"SW.GRP"}, {"raze", "voidsw"}, "", "path/voidsw", Port::VoidSW},
        {"Raze stored", {"sw.grp"}, {"raze", "voidsw"}, "@/raze", "path/raze", Port::Raze},
        {"the folder's raze", {"SW.GRP", "raze"}, {"voidsw"}, "", "game/raze", Port::Raze},
        {"raze in the folder and on the PATH", {"SW.GRP", "raze"}, {"raze"}, "", "game/raze", Port::Raze},
        {"the folder's raze after its voidsw", {"SW.GRP", "raze", "voidsw"}, {}, "", "game/voidsw", Port::VoidSW},
        {"the folder's raze before its sw.exe", {"sw.grp", "sw.exe-", "raze"}, {}, "", "game/raze", Port::Raze},
        {"the folder's raze without data", {"raze"}, {}, "", "game/raze", Port::Raze},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path game = dir.path() / "game";
        const fs::path bin = dir.path() / "path";
        fs::create_directories(game);
        fs::create_directories(bin);
        for (const std::string& entry : c.folder)
            add(game, entry);
        for (const std::string& entry : c.path)
            add(bin, entry);
        std::string stored = c.stored;
        // rfind with position 0 only tests the start of the text. "@/sw" then becomes the PATH
        // folder's path followed by "/sw".
        if (stored.rfind('@', 0) == 0)
            stored = bin.string() + stored.substr(1);
        const FoundProgram found = findProgram(game.string() + "/", stored, findPortsOnPath(bin.string()));
        // An empty text means that nothing may be found, and the fields compared further down then
        // have no expected values.
        if (!*c.starts) {
            EXPECT_TRUE(found.empty()) << c.name << ": " << found.path;
            continue;
        }
        const std::string starts = c.starts;
        const bool inGame = starts.rfind("game/", 0) == 0;
        // substr(5) drops "game/". Paths in the game folder are compared as joined text, because
        // findProgram was given the folder as text with a closing slash.
        EXPECT_EQ(found.path, (inGame ? game.string() + "/" + starts.substr(5) : (dir.path() / starts).string()))
            << c.name;
        EXPECT_EQ(found.inGameFolder, inGame) << c.name;
        EXPECT_EQ(found.port, c.port) << c.name;
        // Raze is told the data's name as it stands in the folder.
        std::string data;
        // Only entries that are exactly one of the two names count, so "SW.GRP/", the folder,
        // leaves data empty.
        for (const std::string& entry : c.folder)
            if (entry == "SW.GRP" || entry == "sw.grp")
                data = entry;
        // For the other ports the name must stay empty even when the folder has the data; for Raze
        // it is empty when there is none.
        EXPECT_EQ(found.data, c.port == Port::Raze ? data : "") << c.name;
    }
}

TEST(Ports, KestruneCfgTakesAPortsFullPath)
{
    // Three forms are taken: a known program name alone, a full path ending in a port's name, and
    // one particular Flatpak name. Blanks in the folders of a path do no harm.
    for (const char* taken : {"voidsw", "sw", "SW.EXE", "raze", "/usr/bin/voidsw", "/usr/games/sw",
                              "/opt/my games/voidsw", "/usr/bin/raze", "flatpak:org.zdoom.Raze"})
        EXPECT_TRUE(isStorableProgram(taken)) << taken;
    // Among the refused are a relative path, full paths ending in .exe, a path that ends in a
    // slash and one holding a double quote, the sign that encloses both lines of Kestrune.cfg.
    for (const char* ignored : {"", "bin/voidsw", "/usr/bin/sh", "/usr/bin/voidsw.exe", "/games/sw.exe", "/usr/bin/",
                                "/usr/bin/voidsw/", "/a\"b/voidsw", "flatpak:", "flatpak:org.zdoom.Raze2",
                                "flatpak:com.example.Game", "org.zdoom.Raze", "/usr/bin/flatpak"})
        EXPECT_FALSE(isStorableProgram(ignored)) << ignored;

    TempDir dir;
    const fs::path cfg = dir.path() / "Kestrune.cfg";
    ASSERT_EQ(storeGameFolder(cfg, NativePath("/games/sw/"), "/usr/games/sw"), "");
    // The folder is the first line and the program the second, each in double quotes and ended by
    // CR LF.
    EXPECT_EQ(readBytes(cfg), "\"/games/sw/\"\r\n\"/usr/games/sw\"\r\n");
    EXPECT_EQ(readGameFolder(cfg).program, "/usr/games/sw");
    // Written past storeGameFolder, which would refuse it, to show that reading applies the rule
    // again to a file changed by hand.
    writeBytes(cfg, "\"/games/sw/\"\r\n\"/usr/bin/rm\"\r\n");
    EXPECT_EQ(readGameFolder(cfg).program, "") << "anything else is ignored";
    EXPECT_NE(storeGameFolder(cfg, NativePath("/games/sw/"), "/usr/bin/rm"), "");
    // A program outside the game folder keeps its full path, because its name alone would not lead
    // back to it.
    EXPECT_EQ(programToStore("/nowhere/", "/usr/bin/voidsw"), "/usr/bin/voidsw");
}

namespace {

struct StartedProgram {
    const char* name;
    FoundProgram program;
    // The whole list in order, so an argument too many fails as well as a missing one.
    std::vector<std::string> arguments;
};

void PrintTo(const StartedProgram& c, std::ostream* out) { *out << c.name; }

class PortCommand : public ::testing::TestWithParam<StartedProgram> {};

LaunchOptions level3NoMonsters()
{
    // The level becomes -level3 and noMonsters becomes -monst, so each command has options that
    // -nosetup must come before.
    LaunchOptions options;
    options.level = "3";
    options.noMonsters = true;
    return options;
}

} // namespace

TEST_P(PortCommand, EveryPortGetsNosetupFirstAndThe1997GameItsOwnLine)
{
    const StartedProgram& c = GetParam();
    // No files are created for these paths: the command is built from the FoundProgram's fields
    // alone.
    const LaunchBuild built = buildLaunchCommand(NativePath("/games/sw/"), c.program, level3NoMonsters());
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(built.command.program, c.program.path);
    EXPECT_EQ(built.command.workingFolder, "/games/sw/") << "the game folder, wherever the program is";
    EXPECT_EQ(built.command.arguments, c.arguments);
}

// The fields are filled by position: path, name, port, then native and inGameFolder. The last two
// are both bool, so swapping them would still compile.
INSTANTIATE_TEST_SUITE_P(
    Programs, PortCommand,
    ::testing::Values(
        StartedProgram {"VoidswOnThePath", {"/usr/bin/voidsw", "voidsw", Port::VoidSW, true, false, {}, {}, {}},
                        {"-nosetup", "-level3", "-monst"}},
        StartedProgram {"JfswOnThePath", {"/usr/games/sw", "sw", Port::Jfsw, true, false, {}, {}, {}},
                        {"-nosetup", "-level3", "-monst"}},
        StartedProgram {"VoidswExeInTheGameFolder",
                        {"/games/sw/voidsw.exe", "voidsw.exe", Port::VoidSW, false, true, {}, {}, {}},
                        {"-nosetup", "-level3", "-monst"}},
        StartedProgram {"The1997Game", {"/games/sw/SW.EXE", "SW.EXE", Port::None, false, true, {}, {}, {}},
                        {"-level3", "-monst"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ports, AProgramGivenByItsNameAloneGetsThe1997GamesLine)
{
    // With only a name there is no FoundProgram and so no port to recognise, and -nosetup is left
    // out.
    EXPECT_EQ(buildLaunchCommand(NativePath("/games/sw/"), "SW.EXE", level3NoMonsters()).command.arguments,
              (std::vector<std::string> {"-level3", "-monst"}));
}

#endif

TEST(GrpFiles, TheEditionIsReadFromTheDirectory)
{
    struct Case {
        const char* name;
        std::string bytes;
        GrpEdition edition;
        bool error;
    };
    // Each directory entry takes 16 bytes, 12 for the name and 4 for the size, so this count
    // claims 16 MiB while the file ends after its 16-byte header.
    std::string hugeCount = "KenSilverman" + kestrune::testing::littleEndian32(1u << 20);
    std::string truncated = grpBytes(kSharewareLumps);
    // Leaves the header and two entries, 48 bytes, while the count in the header still promises
    // every lump.
    truncated.resize(16 + 16 * 2); // the directory cut short
    // Unknown comes in two kinds. A sound directory that names neither edition, even one without
    // lumps, gives no error; a wrong signature or a directory that doesn't fit in the file does.
    // Names match in either case but only as a whole, so SHADSW.BINX is not SHADSW.BIN, and
    // SWREG.BIN decides when both are there.
    const Case cases[] = {
        {"shareware", grpBytes(kSharewareLumps), GrpEdition::Shareware, false},
        {"full", grpBytes(kFullGameLumps), GrpEdition::Full, false},
        {"lower-case names", grpBytes({"tiles000.art", "shadsw.bin"}), GrpEdition::Shareware, false},
        {"both: the full game", grpBytes({"SHADSW.BIN", "SWREG.BIN"}), GrpEdition::Full, false},
        {"neither", grpBytes({"PALETTE.DAT"}), GrpEdition::Unknown, false},
        {"no lumps", grpBytes({}), GrpEdition::Unknown, false},
        {"a name that only starts like one", grpBytes({"SHADSW.BINX"}), GrpEdition::Unknown, false},
        {"not a GRP", "PK\x03\x04 a zip", GrpEdition::Unknown, true},
        {"empty", "", GrpEdition::Unknown, true},
        {"a count larger than the file", hugeCount, GrpEdition::Unknown, true},
        {"the directory cut short", truncated, GrpEdition::Unknown, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Each case writes over the file of the one before, under the same name.
        writeBytes(dir.path() / "SW.GRP", c.bytes);
        const GrpRead read = readGrpEdition(dir.path() / "SW.GRP");
        EXPECT_EQ(read.edition, c.edition) << c.name;
        EXPECT_EQ(!read.error.empty(), c.error) << c.name << ": " << read.error;
    }
    EXPECT_FALSE(readGrpEdition(dir.path() / "missing.grp").error.empty());
    EXPECT_FALSE(readGrpEdition(dir.path()).error.empty()) << "a folder";
}

#ifndef _WIN32
TEST(GrpFiles, OnlyTheHeaderAndTheDirectoryAreRead)
{
    // A lump's content that is not there at all: a sparse file whose
    // directory is all that holds bytes. Reading it through would take long.
    TempDir dir;
    const fs::path grp = dir.path() / "SW.GRP";
    writeBytes(grp, grpBytes(kSharewareLumps));
    // 64 GiB of logical size. The braces make the shift 64 bits wide; as a plain int, 64 << 30
    // would overflow.
    fs::resize_file(grp, std::uintmax_t {64} << 30);
    EXPECT_EQ(readGrpEdition(grp).edition, GrpEdition::Shareware);
}

TEST(JfswFolder, ItsOwnFoldersNeedNoQuestion)
{
    TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path game = dir.path() / "game";
    const fs::path bin = dir.path() / "bin";
    // add writes this sw with the mark, so it is jfsw's own program.
    add(bin, "sw");
    fs::create_directories(home / ".jfsw");
    fs::create_directories(game);
    // The game folder is neither the program's folder nor ~/.jfsw and holds no marker, so the
    // player has to be asked.
    EXPECT_TRUE(jfswFolder(bin / "sw", game, home).needsQuestion());
    EXPECT_FALSE(jfswFolder(bin / "sw", bin, home).needsQuestion()) << "its program's folder";
    EXPECT_FALSE(jfswFolder(bin / "sw", home / ".jfsw", home).needsQuestion()) << "~/.jfsw";
    // Needing no question is not the same as using the game folder: here the first holds without
    // the second.
    EXPECT_FALSE(jfswFolder(bin / "sw", home / ".jfsw", home).usesGameFolder());
    EXPECT_FALSE(jfswFolder(bin / "sw", game, home).hasConfig);
    writeBytes(game / "SW.CFG", "[Setup]\r\n");
    EXPECT_FALSE(jfswFolder(bin / "sw", game, home).hasConfig) << "only the exact name sw.cfg";
    // Comes after the checks that expect a question, because from here on the marker settles it
    // for this folder. An empty file is enough.
    writeBytes(game / "user_profiles_disabled", "");
    EXPECT_FALSE(jfswFolder(bin / "sw", game, home).needsQuestion());
    EXPECT_TRUE(jfswFolder(bin / "sw", game, home).usesGameFolder());
}

TEST(JfswFolder, YesMarksTheFolderAndKeepsTheFirstSwCfg)
{
    TempDir dir;
    writeBytes(dir.path() / "sw.cfg", "first");
    // An empty string means success, as with storeGameFolder; otherwise the text is the reason.
    ASSERT_EQ(letJfswUseFolder(dir.path()), "");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "user_profiles_disabled"));
    EXPECT_EQ(fs::file_size(dir.path() / "user_profiles_disabled"), 0u);
    EXPECT_EQ(readBytes(dir.path() / "sw.cfg.kestrune-backup"), "first");
    writeBytes(dir.path() / "sw.cfg", "rewritten by jfsw");
    // Without the marker the folder looks as if it had never been allowed, so the second call has
    // to create it again and meets the copy that is already there.
    fs::remove(dir.path() / "user_profiles_disabled");
    ASSERT_EQ(letJfswUseFolder(dir.path()), "");
    EXPECT_EQ(readBytes(dir.path() / "sw.cfg.kestrune-backup"), "first") << "the first copy is kept";
    // The call neither puts the first copy back nor touches the current file.
    EXPECT_EQ(readBytes(dir.path() / "sw.cfg"), "rewritten by jfsw");

    TempDir bare;
    ASSERT_EQ(letJfswUseFolder(bare.path()), "");
    EXPECT_FALSE(fs::exists(bare.path() / "sw.cfg.kestrune-backup")) << "no sw.cfg, no copy";
}

TEST(JfswFolder, AFolderThatMayNotBeWrittenIsAReason)
{
    TempDir dir;
    const fs::path game = dir.path() / "game";
    fs::create_directories(game);
    writeBytes(game / "sw.cfg", "[Setup]\r\n");
    // Others may enter and read, nobody may write.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((game / "sw.cfg").c_str(), 0644);
    ::chmod(game.c_str(), 0555);
    // Run as a normal user because root may write whatever the permission bits say, and the
    // refusal would never come.
    const auto run = kestrune::testing::runAsNormalUser([&] { return letJfswUseFolder(game); });
    // error tells whether the run itself worked; what letJfswUseFolder returned is in result.
    ASSERT_EQ(run.error, "");
    // Neither the copy nor the marker can be written here, and the copy is what gets reported.
    EXPECT_NE(run.result.find("could not keep a copy of sw.cfg"), std::string::npos) << run.result;
    ::chmod(game.c_str(), 0755);
    // Deleting a file needs write permission on its folder, hence the change of mode before and
    // after. With no sw.cfg there is nothing to copy, so the second run gets as far as the marker.
    fs::remove(game / "sw.cfg");
    ::chmod(game.c_str(), 0555);
    const auto second = kestrune::testing::runAsNormalUser([&] { return letJfswUseFolder(game); });
    ASSERT_EQ(second.error, "");
    EXPECT_NE(second.result.find("could not create the file user_profiles_disabled: Permission denied"),
              std::string::npos)
        << second.result;
    // A refused attempt must leave no marker, since its mere presence would count as a yes the
    // next time.
    EXPECT_FALSE(fs::exists(game / "user_profiles_disabled"));
}
#endif
