// Which game program "here" starts in a game folder, and what the Setup page
// lists and stores, on real files in a temporary folder.

#include "core/game_programs.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace kestrune;

namespace {

// Each object owns one directory and deletes it, with all its content, at the end of its scope, so
// a test starts from an empty folder. Use it in place: a copy would hold the same path and delete
// the directory as well.
class Folder {
public:
    Folder()
    {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("kestrune-programs-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~Folder()
    {
        // With an error_code, remove_all reports a failure here instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string text() const { return pathToUtf8(path_) + "/"; }

    // "name" an executable file, "name-" one that is not, "name/" a folder.
    void add(std::string entry, const std::string& content = "program")
    {
        if (entry.back() == '/') {
            fs::create_directories(path_ / entry);
            return;
        }
        const bool executable = entry.back() != '-';
        if (!executable)
            entry.pop_back();
        // The unnamed stream closes at the end of this statement, so the content is written out
        // before the permissions change and before the code under test reads it.
        std::ofstream(path_ / entry) << content;
        // This sets the whole mode, so the execute bit does not hang on the umask of whoever runs
        // the tests.
        fs::permissions(path_ / entry,
                        executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }

private:
    fs::path path_;
};

} // namespace

// A folder that holds every game program: what "here" starts, then what it
// starts once that one is gone, and so on until none is left. The message on
// finding none ("Kestrune looks for ...") names them in that order.
TEST(GamePrograms, HereTriesThemInTheOrderItsMessageNamesThem)
{
    struct Program {
        const char* file;
        std::string content;
    };
#ifdef _WIN32
    const Program programs[] = {
        {"raze.exe", "program"},
        {"sw.exe", "program"},
        {"voidsw.exe", "program"},
    };
    // The port as the player is shown it, and the file.
    const std::vector<std::string> order {"VoidSW voidsw.exe", "the game sw.exe", "Raze raze.exe"};
#else
    const std::string jfsw = "program " + std::string(kJfswMark);
    // The files are made in the reverse of the expected order, so a lookup that took them as
    // created would fail.
    const Program programs[] = {
        {"voidsw.exe", "program"},
        {"sw.exe", "program"},
        {"raze", "program"},
        {"sw", jfsw},
        {"voidsw", "program"},
    };
    // The port as the player is shown it, and the file.
    const std::vector<std::string> order {"VoidSW voidsw", "jfsw sw", "Raze raze", "the game sw.exe",
                                          "VoidSW voidsw.exe"};
#endif
    Folder folder;
    for (const Program& program : programs)
        folder.add(program.file, program.content);

    std::vector<std::string> started;
    std::vector<std::string> names;
    // Each turn removes the program just found, so the next one shows what stands behind it:
    // outside Windows voidsw goes first, then sw is found, then raze. The empty last argument
    // passes no installed ports, which leaves the folder's own files.
    for (std::size_t left = std::size(programs); left > 0; --left) {
        const FoundProgram found = findProgram(folder.text(), "", {});
        if (found.empty())
            break;
        started.push_back(std::string(portName(found.port)) + " " + found.name);
        names.push_back(found.name);
        ASSERT_TRUE(fs::remove(pathFromUtf8(found.path))) << found.path;
    }
    EXPECT_EQ(started, order);
    EXPECT_TRUE(findProgram(folder.text(), "", {}).empty());

    // The list reads like "a, b or c". Turning the last " or ", four characters, into ", " leaves
    // one separator to split at.
    std::string sentence = gameProgramNameList();
    const std::size_t last = sentence.rfind(" or ");
    ASSERT_NE(last, std::string::npos) << sentence;
    sentence.replace(last, 4, ", ");
    std::vector<std::string> named;
    for (std::size_t start = 0;;) {
        const std::size_t end = sentence.find(", ", start);
        // On the last name end is npos, and substr cuts the oversized length at the end of the
        // string. With "voidsw, sw" the first turn takes 6 characters and sets start to 8, the
        // second takes "sw" and stops.
        named.push_back(sentence.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    EXPECT_EQ(named, names) << gameProgramNameList();
}

// The Setup page's file list: the DOS and Windows names whatever their case,
// and nothing that only looks like them.
TEST(GamePrograms, TheSetupListShowsTheExeNamesInAnyCase)
{
    Folder folder;
    for (const char* entry : {"Sw.Exe", "VOIDSW.EXE", "sw.exe.bak", "xsw.exe", "sw.bat", "sw.cfg"})
        folder.add(entry);
    for (const char* shown : {"Sw.Exe", "VOIDSW.EXE"})
        EXPECT_TRUE(isGameProgramFile(folder.text(), shown)) << shown;
    // add made all of these executable, so it is the name that keeps them out, not the
    // permissions.
    for (const char* hidden : {"sw.exe.bak", "xsw.exe", "sw.bat", "sw.cfg"})
        EXPECT_FALSE(isGameProgramFile(folder.text(), hidden)) << hidden;
}

#ifndef _WIN32
TEST(GamePrograms, HereStartsTheStoredOneElseTheFirstPresent)
{
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        const char* stored;
        const char* starts; // empty: none
    };
    // A .exe name counts in any case and without the execute bit, a port's name only in small
    // letters and with it. The order goes by program before spelling, so SW.EXE wins over an exact
    // voidsw.exe. A stored name wins if it is there as a program; otherwise the usual order
    // applies: with voidsw stored but only sw.exe and sw present, sw starts.
    const Case cases[] = {
        {"sw.exe alone", {"sw.exe"}, "", "sw.exe"},
        {"SW.EXE alone", {"SW.EXE"}, "", "SW.EXE"},
        {"voidsw alone", {"voidsw"}, "", "voidsw"},
        {"sw alone", {"sw"}, "", "sw"},
        {"voidsw.exe alone", {"voidsw.exe"}, "", "voidsw.exe"},
        {"VOIDSW.EXE alone", {"VOIDSW.EXE"}, "", "VOIDSW.EXE"},
        {"every one: the native port first", {"sw.exe", "voidsw.exe", "sw", "voidsw"}, "", "voidsw"},
        {"jfsw before the 1997 game", {"sw.exe", "sw", "voidsw.exe"}, "", "sw"},
        {"sw.exe before voidsw.exe", {"voidsw.exe", "sw.exe"}, "", "sw.exe"},
        {"SW.EXE before an exact voidsw.exe", {"voidsw.exe", "SW.EXE"}, "", "SW.EXE"},
        {"the stored one", {"sw.exe", "voidsw", "voidsw.exe"}, "voidsw.exe", "voidsw.exe"},
        {"the stored one whatever its case", {"sw.exe", "voidsw", "VoidSW.exe"}, "voidsw.exe", "VoidSW.exe"},
        {"a stored sw.exe beside a port", {"sw.exe", "voidsw"}, "sw.exe", "sw.exe"},
        {"the stored one is gone", {"sw.exe", "sw"}, "voidsw", "sw"},
        {"a folder named voidsw", {"voidsw/", "sw.exe"}, "", "sw.exe"},
        {"a folder named voidsw, stored", {"voidsw/", "sw.exe"}, "voidsw", "sw.exe"},
        {"a folder named sw.exe", {"sw.exe/"}, "", ""},
        {"sw that is not executable", {"sw-", "voidsw.exe"}, "", "voidsw.exe"},
        {"a port's name in capitals is no port", {"VOIDSW", "SW"}, "", ""},
        {"an sw.exe need not be executable", {"sw.exe-"}, "", "sw.exe"},
        {"nothing", {"sw.cfg", "readme.txt"}, "", ""},
    };
    for (const Case& c : cases) {
        Folder folder;
        for (const std::string& entry : c.entries)
            folder.add(entry);
        EXPECT_EQ(findGameProgram(folder.text(), c.stored), c.starts) << c.name;
    }
    EXPECT_EQ(findGameProgram("/no/such/folder/", ""), "");
}

TEST(GamePrograms, TheSetupListShowsTheProgramsPresent)
{
    Folder folder;
    // sw lacks the execute bit, and SW has it but is in capitals, so each is refused for its own
    // reason. That needs a file system that tells the two names apart.
    for (const char* entry :
         {"sw.exe", "SW.EXE", "voidsw", "voidsw.exe", "VOIDSW.EXE", "sw-", "SW", "sw.cfg-", "voidsw.cfg-"})
        folder.add(entry);
    folder.add("x/");
    fs::create_directories(pathFromUtf8(folder.text() + "x/voidsw"));
    for (const char* shown : {"sw.exe", "SW.EXE", "voidsw", "voidsw.exe", "VOIDSW.EXE"})
        EXPECT_TRUE(isGameProgramFile(folder.text(), shown)) << shown;
    for (const char* hidden : {"sw", "SW", "sw.cfg", "voidsw.cfg", "missing.exe"})
        EXPECT_FALSE(isGameProgramFile(folder.text(), hidden)) << hidden;
    EXPECT_FALSE(isGameProgramFile(folder.text() + "x/", "voidsw")) << "a folder named voidsw";
}

TEST(GamePrograms, WhatKestruneCfgStoresAsTheProgram)
{
    Folder classic;
    // With sw.exe alone an empty entry already starts it, so nothing needs storing.
    classic.add("sw.exe");
    EXPECT_EQ(programToStore(classic.text(), "sw.exe"), "") << "a classic file stays as it was";
    EXPECT_EQ(programToStore(classic.text(), "SW.EXE"), "");
    Folder ports;
    for (const char* entry : {"sw.exe", "voidsw", "voidsw.exe"})
        ports.add(entry);
    EXPECT_EQ(programToStore(ports.text(), "voidsw.exe"), "voidsw.exe");
    EXPECT_EQ(programToStore(ports.text(), "voidsw"), "voidsw");
    EXPECT_EQ(programToStore(ports.text(), "sw.exe"), "sw.exe") << "else the port beside it would start";
    Folder empty;
    EXPECT_EQ(programToStore(empty.text(), "sw.exe"), "");
}

TEST(GamePrograms, TheViewerLooksAtTheFolderFirstThenThePortsOwnFile)
{
    Folder folder;
    // In capitals, to show that the returned path has the name as it stands in the folder; the
    // call on /g/ below expects plain sw.cfg.
    folder.add("SW.CFG-");
    const std::string f = folder.text();
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    // The environment belongs to the whole process, so HOME is put back at the end. The checks use
    // EXPECT, which goes on after a failure, so that line is still reached.
    setenv("HOME", "/home/me", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(gameConfigFiles(f, "sw.exe"), (std::vector<std::string> {f + "SW.CFG"}));
    EXPECT_EQ(gameConfigFiles(f, "voidsw"),
              (std::vector<std::string> {f + "SW.CFG", "/home/me/.config/voidsw/voidsw.cfg"}));
    EXPECT_EQ(gameConfigFiles(f, "sw"), (std::vector<std::string> {f + "SW.CFG", "/home/me/.jfsw/sw.cfg"}));
    // VoidSW keeps its settings under $HOME/.config whatever XDG_CONFIG_HOME says.
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(gameConfigFiles("/g/", "VOIDSW.EXE"),
              (std::vector<std::string> {"/g/sw.cfg", "/home/me/.config/voidsw/voidsw.cfg"}));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", savedHome.c_str(), 1);
}
#endif
