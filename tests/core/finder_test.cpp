/*
 * Builds folder trees in a temporary home folder, runs the search for game folders over them and
 * compares the candidates, written relative to that home, with an expected list in order.
 * gameSearchRoots turns a home folder and an environment lookup into the places to search, and
 * findGameFolders walks those places under a FinderLimits. The usual way in is findIn, which gives
 * an empty environment and an hour of time, so that neither the machine's variables nor its speed
 * changes a result. The cases about bounds, cancelling, progress and variables bring their own
 * limits or call the two functions directly. A Windows build has one search test of its own in
 * place of the POSIX ones, which need links, pipes and permissions.
 */
#include "core/game_finder.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/support/normal_user.h"

#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace kestrune;
using namespace std::chrono_literals;

namespace {

// Owns one temporary tree for as long as the object lives. The home is a subfolder of root_, so a
// relative path such as "../outside/x" lands beside the home and is still removed with the rest.
// Pass it by reference: the destructor of a copy would remove the tree under the first object.
class FakeHome {
public:
    FakeHome()
    {
        // Thousands of folders are made and removed per case: in memory when
        // the system has a RAM folder, which keeps a busy disk out of the test.
        std::error_code ec;
        // Where this path does not exist, is_directory with an error code answers false instead of
        // throwing, and the normal temporary folder is used.
        const fs::path ram = "/dev/shm";
        const fs::path base = fs::is_directory(ram, ec) ? ram : fs::temp_directory_path();
        std::random_device rd;
        // The random number keeps test processes that run at the same time out of each other's
        // trees.
        root_ = base / ("kestrune-finder-" + std::to_string(rd()));
        fs::create_directories(root_ / "home");
        // Resolves links in the temporary folder's own path, which needs the folder to exist
        // already. The results are compared as path text, so a root reached through a link could
        // differ from the paths the search gives back.
        root_ = fs::canonical(root_);
    }
    ~FakeHome()
    {
        // Clean-up uses error codes, as an exception leaving a destructor would end the program.
        // The owner's rights are given back before the iterator steps into a folder, so one that a
        // test locked can be entered and emptied. Links are skipped because permissions() follows
        // them, and one case links to "/".
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    fs::path home() const { return root_ / "home"; }
    fs::path outside() const { return root_ / "outside"; } // beside the home folder

    void file(const fs::path& relative, bool executable = false) const
    {
        // The path may begin with "../" because the constructor has already made the home folder,
        // so the step up from it resolves.
        const fs::path p = home() / relative;
        fs::create_directories(p.parent_path());
        // One byte is enough: what these cases expect turns on a file's name, its kind and its run
        // permission, not on its content.
        std::ofstream(p, std::ios::binary) << "x";
        if (executable)
            fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add);
    }
    // A folder with a game program and SW.GRP.
    void game(const fs::path& relative, const char* program = "sw.exe", const char* data = "SW.GRP") const
    {
        // The program gets the run permission whatever its name. A case that needs a program
        // without it calls file() itself.
        file(relative / program, true);
        file(relative / data);
    }
    void text(const fs::path& relative, const std::string& content) const
    {
        // Written in binary mode so that line ends reach the disk exactly as the case spells them.
        const fs::path p = home() / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

private:
    fs::path root_;
};

// Answers each name with an empty string, which stands for a variable that is not set. This keeps
// the tester's own XDG folders out of the search.
Environment noVariables()
{
    return [](const char*) { return std::string(); };
}

// The candidates, relative to the home folder ("../" for outside it).
std::vector<std::string> relative(const std::vector<fs::path>& found, const fs::path& home)
{
    // lexically_relative works on the text alone and resolves no links, so a candidate shows the
    // very path the search reported. With home /r/home, the folder /r/outside/x becomes
    // "../outside/x". generic_string gives forward slashes on Windows too.
    std::vector<std::string> names;
    for (const fs::path& p : found)
        names.push_back(pathToUtf8(p.lexically_relative(home).generic_string()));
    return names;
}

// The search's own time bound guards against a slow disk; a busy machine
// must not cut the tests' small trees short, so they get one no run reaches.
// The cases about the bounds give theirs.
constexpr FinderLimits kUnhurried {std::chrono::hours(1)};

// kUnhurried sets the time alone, so the bound on folders keeps its default here.
FinderResult findIn(const fs::path& home, const FinderLimits& limits = kUnhurried)
{
    return findGameFolders(gameSearchRoots(home, noVariables()), limits);
}

#ifndef _WIN32
// An unreadable folder is one only for a normal user: the search runs as one.
std::vector<std::string> findAsNormalUser(const fs::path& home)
{
    // The work hands back a single string, so the names are joined with line ends and split again
    // below. A folder name that held a line end would come back as two.
    const kestrune::testing::NormalUserRun run = kestrune::testing::runAsNormalUser([&] {
        std::string out;
        for (const std::string& name : relative(findIn(home).folders, home))
            out += name + "\n";
        return out;
    });
    // The reason takes the place of the names, so the caller's comparison fails and prints it.
    if (!run.error.empty())
        return {run.error};
    std::vector<std::string> names;
    std::istringstream lines(run.result);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}
#endif

} // namespace

#ifndef _WIN32
// Each row fills a fresh home and gives the folders expected, in search order. An empty list means
// that the tree must give no candidate, and the search must still count as complete.
TEST(GameFinder, FindsTheGameInEachKindOfPlace)
{
    struct Case {
        const char* what;
        std::function<void(const FakeHome&)> make;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"a Steam library that libraryfolders.vdf names beside Steam's own",
         [](const FakeHome& h) {
             // Entry 0 is Steam's own library and entry 1 lies outside the home, so the game there
             // can be reached only through this file. The text is put together at run time because
             // it needs absolute paths.
             h.text(".local/share/Steam/steamapps/libraryfolders.vdf",
                    "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + h.home().string()
                        + "/.local/share/Steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + h.outside().string()
                        + "/Second Library\"\n\t}\n}\n");
             // A program without SW.GRP beside it, in the first library, must not become a
             // candidate.
             h.file(".local/share/Steam/steamapps/common/Other Game/game.exe");
             h.game("../outside/Second Library/steamapps/common/Shadow Warrior Classic/gameroot", "SW.EXE");
         },
         {"../outside/Second Library/steamapps/common/Shadow Warrior Classic/gameroot"}},
        {"the Flatpak Steam, linked from ~/.steam",
         [](const FakeHome& h) {
             // The same library can be reached by its own path and through the link made below.
             // One candidate is expected, under the real path.
             h.game(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Shadow Warrior Classic");
             fs::create_directories(h.home() / ".steam");
             fs::create_directory_symlink(h.home() / ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                          h.home() / ".steam/steam");
         },
         {".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Shadow Warrior Classic"}},
        {"a GOG-style folder",
         [](const FakeHome& h) { h.game("GOG Games/Shadow Warrior Classic Complete", "Sw.Exe", "sw.grp"); },
         {"GOG Games/Shadow Warrior Classic Complete"}},
        {"Heroic's folder under ~/Games",
         [](const FakeHome& h) { h.game("Games/Heroic/Shadow Warrior"); },
         {"Games/Heroic/Shadow Warrior"}},
        {"a Wine prefix, its Windows folder left out",
         [](const FakeHome& h) {
             h.game(".wine/drive_c/GOG Games/Shadow Warrior");
             // Has all that a game folder needs, so it stays out of the result only if the search
             // leaves the prefix's windows folder alone.
             h.game(".wine/drive_c/windows/system32/sw");
             fs::create_directories(h.home() / ".wine/dosdevices");
             // Drive z: leads to the root of the whole file system. A search that followed it
             // would leave the fake home for the tester's real disk.
             fs::create_directory_symlink("/", h.home() / ".wine/dosdevices/z:");
         },
         {".wine/drive_c/GOG Games/Shadow Warrior"}},
        {"a Lutris prefix under ~/games",
         [](const FakeHome& h) { h.game("games/shadow-warrior/drive_c/Program Files/Shadow Warrior"); },
         {"games/shadow-warrior/drive_c/Program Files/Shadow Warrior"}},
        {"a native port in its data folder",
         [](const FakeHome& h) { h.game(".config/voidsw", "voidsw"); },
         {".config/voidsw"}},
        {"a native port that may not be run",
         [](const FakeHome& h) {
             // file() without its second argument leaves the run permission off, which is the one
             // thing missing here.
             h.file(".jfsw/sw");
             h.file(".jfsw/SW.GRP");
         },
         {}},
        {"SW.GRP without a program", [](const FakeHome& h) { h.file("Games/sw/SW.GRP"); }, {}},
        {"a program without SW.GRP", [](const FakeHome& h) { h.file("Games/sw/sw.exe"); }, {}},
        {"SW.GRP as a folder",
         [](const FakeHome& h) {
             h.file("Games/sw/sw.exe");
             // The right name but the wrong kind: the data must be a file.
             fs::create_directories(h.home() / "Games/sw/SW.GRP");
         },
         {}},
        {"a symlink loop, and links out of the searched folders",
         [](const FakeHome& h) {
             h.game("Games/Shadow Warrior");
             // Four links, none of which may add a candidate: one back to a folder above itself,
             // one to the home through "..", one outside the home, and one to a folder in the home
             // that is not a searched place. The last two lead to folders that do hold a game.
             fs::create_directory_symlink(h.home() / "Games", h.home() / "Games/Shadow Warrior/loop");
             fs::create_directory_symlink("..", h.home() / "Games/up");
             h.game("../outside/elsewhere");
             fs::create_directory_symlink(h.outside(), h.home() / "Games/out");
             // The target does not exist until the next line makes it. POSIX lets a link point to
             // nothing, so the order does not matter.
             fs::create_directory_symlink(h.home() / "Documents", h.home() / "Games/docs");
             h.game("Documents/sw");
         },
         {"Games/Shadow Warrior"}},
        {"a link to a game inside the searched folders is followed, once",
         [](const FakeHome& h) {
             h.game("GOG Games/Shadow Warrior");
             fs::create_directories(h.home() / "Games");
             // Both paths lead to one folder, and it is reported once, under the place where it
             // really lies.
             fs::create_directory_symlink(h.home() / "GOG Games/Shadow Warrior", h.home() / "Games/sw");
         },
         {"GOG Games/Shadow Warrior"}},
        {"deeper than the search looks", [](const FakeHome& h) { h.game("GOG Games/a/b/c/Shadow Warrior"); }, {}},
        {"several",
         [](const FakeHome& h) {
             // Each of three places holds a game, and the candidates are expected in the order in
             // which the places are searched.
             h.game("GOG Games/Shadow Warrior");
             h.game("Games/sw", "sw");
             h.game(".wine/drive_c/SW");
         },
         {"GOG Games/Shadow Warrior", "Games/sw", ".wine/drive_c/SW"}},
        {"nothing at all", [](const FakeHome&) {}, {}},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so that each row's tree is gone before the next is built and no
        // row sees another's files.
        FakeHome h;
        c.make(h);
        const FinderResult result = findIn(h.home());
        EXPECT_EQ(relative(result.folders, h.home()), c.found) << c.what;
        EXPECT_TRUE(result.complete) << c.what;
    }
}

TEST(GameFinder, AnUnreadableFolderIsPassedOver)
{
    FakeHome h;
    h.game("Games/locked/Shadow Warrior");
    h.game("Games/open/Shadow Warrior");
    // Done after both trees are built, since a normal user can make nothing below a folder without
    // rights. The destructor of FakeHome restores them.
    fs::permissions(h.home() / "Games/locked", fs::perms::none);
    EXPECT_EQ(findAsNormalUser(h.home()), std::vector<std::string> {"Games/open/Shadow Warrior"});
}

TEST(GameFinder, TenThousandUnrelatedFoldersWithinTheBound)
{
    FakeHome h;
    for (int i = 0; i < 10000; ++i)
        fs::create_directories(h.home() / "Games" / "unrelated" / std::to_string(i));
    h.game("Games/zz/Shadow Warrior");

    // Runs with the default bound on folders, so this also checks that the default lets one place
    // hold more than ten thousand.
    const FinderResult full = findIn(h.home());
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(relative(full.folders, h.home()), std::vector<std::string> {"Games/zz/Shadow Warrior"});
    // The numbered folders alone make 10,000 and the folders above them come on top. A smaller
    // count would mean that the game was found without walking the tree.
    EXPECT_GT(full.foldersListed, 10000u);

    // Each bound stops the search of a place early and says so.
    for (const FinderLimits limits : {FinderLimits {0ms, 20000}, FinderLimits {2000ms, 500}}) {
        // Each pair leaves one bound to do the cutting: no time but a folder bound of about twice
        // the tree's size, then two seconds but 500 folders.
        const FinderResult cut = findIn(h.home(), limits);
        EXPECT_FALSE(cut.complete);
        EXPECT_LE(cut.foldersListed, limits.folders);
    }
    // Set before the search starts, so the flag has to be looked at before the first folder is
    // listed: the count must be exactly zero.
    std::atomic<bool> cancel {true};
    const FinderResult cancelled = findGameFolders(gameSearchRoots(h.home(), noVariables()), {}, &cancel);
    EXPECT_FALSE(cancelled.complete);
    EXPECT_EQ(cancelled.foldersListed, 0u);
}

TEST(GameFinder, EachPlaceIsSearchedToItsDepthAndFolderBound)
{
    struct Case {
        const char* what;
        std::function<void(const FakeHome&)> make;
        FinderLimits limits;
        std::vector<std::string> found;
        // False when a bound cut at least one place short, even if the other places were searched
        // to their end.
        bool complete;
        std::size_t listed; // folders listed, 0 for any number
    };
    // How the two counts of 8 come about: in the first row Games, the folders 1 to 6 and sw are
    // listed. In the second, Games and the folders 1 to 7 are listed, while sw lies on the eighth
    // level and is left alone.
    const Case cases[] = {
        {"seven levels below ~/Games: found",
         [](const FakeHome& h) { h.game("Games/1/2/3/4/5/6/sw"); }, {}, {"Games/1/2/3/4/5/6/sw"}, true, 8},
        {"eight levels below ~/Games: not looked at",
         [](const FakeHome& h) { h.game("Games/1/2/3/4/5/6/7/sw"); }, {}, {}, true, 8},
        {"three below a Steam library's common folder, not four",
         [](const FakeHome& h) {
             // Counted from common: a, b and sw make three levels, so this game is found. The next
             // one has c in between and lies on the fourth.
             h.game(".local/share/Steam/steamapps/common/a/b/sw");
             h.game(".local/share/Steam/steamapps/common/a/b/c/sw");
         },
         {}, {".local/share/Steam/steamapps/common/a/b/sw"}, true, 0},
        {"more folders than one place may list: that place is cut, the next still searched",
         [](const FakeHome& h) {
             // With a bound of 10, Games is cut after ten listed folders. The count starts afresh
             // for ~/games, which adds itself and its sw, so 12 are listed in all.
             for (int i = 0; i < 100; ++i)
                 fs::create_directories(h.home() / "Games" / std::to_string(i));
             h.game("games/sw");
         },
         {2000ms, 10}, {"games/sw"}, false, 10 + 2},
    };
    for (const Case& c : cases) {
        FakeHome h;
        c.make(h);
        const FinderResult result = findIn(h.home(), c.limits);
        EXPECT_EQ(relative(result.folders, h.home()), c.found) << c.what;
        EXPECT_EQ(result.complete, c.complete) << c.what;
        if (c.listed) {
            EXPECT_EQ(result.foldersListed, c.listed) << c.what;
        }
    }
}

TEST(GameFinder, TellsEachPlaceAndEachFindAsItGoesAndStartsWhereAsked)
{
    FakeHome h;
    h.game("GOG Games/sw");
    h.game("Games/sw");
    // Kept in a variable because the second search starts at an index into this same list.
    const std::vector<SearchRoot> roots = gameSearchRoots(h.home(), noVariables());
    std::vector<std::size_t> begun;
    std::vector<std::string> told;
    FinderProgress progress;
    // Both callbacks append to vectors of the test, so those must outlive each search and be
    // cleared between the two.
    progress.placeBegun = [&](std::size_t place) { begun.push_back(place); };
    progress.found = [&](const fs::path& folder, const FoundProgram&) {
        told.push_back(relative(std::vector<fs::path> {folder}, h.home()).front());
    };

    const FinderResult all = findGameFolders(roots, {}, nullptr, progress);
    EXPECT_EQ(told, (std::vector<std::string> {"GOG Games/sw", "Games/sw"}));
    EXPECT_EQ(relative(all.folders, h.home()), told);
    // The home holds just two folders, yet each place on the list must be announced, also those
    // that are not there.
    ASSERT_EQ(begun.size(), roots.size());
    for (std::size_t i = 0; i < begun.size(); ++i)
        EXPECT_EQ(begun[i], i);

    // From the place after GOG's: its game is not looked for.
    std::size_t gog = 0;
    // The loop has no end test: it relies on gameSearchRoots listing this folder under exactly
    // this path.
    while (roots[gog].path != h.home() / "GOG Games")
        ++gog;
    begun.clear();
    told.clear();
    const FinderResult rest = findGameFolders(roots, {}, nullptr, progress, gog + 1);
    EXPECT_EQ(told, std::vector<std::string> {"Games/sw"});
    // The index counts from the start of the whole list, not from the place where this search
    // began.
    EXPECT_EQ(begun.front(), gog + 1);
}

TEST(GameFinder, FollowsTheXdgFoldersAndIgnoresRelativeOnes)
{
    FakeHome h;
    // XDG_DATA_HOME is absolute, so Steam is looked for below it instead of in ~/.local/share.
    h.game("data/Steam/steamapps/common/SW");
    // XDG_CONFIG_HOME is the relative "conf". This game would turn up if that were taken as a
    // folder below the home.
    h.game("conf/voidsw", "voidsw.exe");
    const std::map<std::string, std::string> vars
        = {{"XDG_DATA_HOME", (h.home() / "data").string()}, {"XDG_CONFIG_HOME", "conf"}};
    const Environment env = [&](const char* name) {
        const auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
    EXPECT_EQ(relative(findGameFolders(gameSearchRoots(h.home(), env)).folders, h.home()),
              std::vector<std::string> {"data/Steam/steamapps/common/SW"});
    // An empty home gives no places even though XDG_DATA_HOME is set to an absolute folder.
    EXPECT_TRUE(gameSearchRoots({}, env).empty()) << "no home, nothing to search";
}

TEST(GameFinder, NeverReadsAPipeAsLibraryFolders)
{
    FakeHome h;
    fs::create_directories(h.home() / ".local/share/Steam/steamapps");
    // Opening a pipe for reading waits until someone writes to it, so a search that opened this
    // one would hang instead of failing. The mode lets the owner read, so permissions are not what
    // keeps the search away.
    ASSERT_EQ(mkfifo((h.home() / ".local/share/Steam/steamapps/libraryfolders.vdf").c_str(), 0600), 0);
    // Steam's own library has to be found even when libraryfolders.vdf gives nothing.
    h.game(".local/share/Steam/steamapps/common/SW");
    EXPECT_EQ(relative(findIn(h.home()).folders, h.home()),
              std::vector<std::string> {".local/share/Steam/steamapps/common/SW"});
}
#else
TEST(GameFinder, LooksInTheSteamAndGogFoldersOfWindows)
{
    FakeHome h;
    const fs::path programs = h.home() / "Program Files (x86)";
    // Steam writes each backslash of a Windows path twice.
    std::string library = (h.home() / "D" / "SteamLibrary").string();
    // After the insertion two backslashes stand at at and at + 1, so the search goes on at at + 2.
    // A step of one would find the second of the pair again and never end.
    for (std::size_t at = 0; (at = library.find('\\', at)) != std::string::npos; at += 2)
        library.insert(at, 1, '\\');
    h.text("Program Files (x86)/Steam/steamapps/libraryfolders.vdf",
           "\"libraryfolders\" { \"1\" { \"path\" \"" + library + "\" } }");
    // Lies outside the Program Files folder, so only the path in libraryfolders.vdf leads here.
    h.game("D/SteamLibrary/steamapps/common/Shadow Warrior Classic", "SW.EXE");
    h.game("Program Files (x86)/GOG Galaxy/Games/Shadow Warrior", "voidsw.exe", "sw.grp");
    // Sends the search to the fake Program Files. The other variables count as not set, so the
    // machine's real folders stay out.
    const Environment env = [&](const char* name) {
        return std::string(name) == "ProgramFiles(x86)" ? programs.string() : std::string();
    };
    EXPECT_EQ(relative(findGameFolders(gameSearchRoots(h.home(), env)).folders, h.home()),
              (std::vector<std::string> {"D/SteamLibrary/steamapps/common/Shadow Warrior Classic",
                                         "Program Files (x86)/GOG Galaxy/Games/Shadow Warrior"}));
}
#endif

TEST(GameFinder, IsGameFolder)
{
    FakeHome h;
    h.game("yes", "SW.EXE", "sw.grp");
    // The data without a program is not enough.
    h.file("no/SW.GRP");
    EXPECT_TRUE(isGameFolder(h.home() / "yes"));
    EXPECT_FALSE(isGameFolder(h.home() / "no"));
    // A folder that does not exist gives false, not an exception.
    EXPECT_FALSE(isGameFolder(h.home() / "missing"));
}
