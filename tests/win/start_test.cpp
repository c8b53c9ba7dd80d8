// Starting the Windows stand-in through the platform layer: what it was
// given, how its window ends up, and the failures in the system's words.

#include "core/launch_command.h"
#include "core/utf8.h"
#include "platform/process.h"
#include "platform/win/command_line_win.h"
#include "platform/win/win_text.h"
#include "win_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::platform;
using namespace kestrune::testing;

namespace {

// A maximized window covers the work area, its frame outside it.
bool coversWorkArea(const std::string& geometry)
{
    int width = 0, height = 0, left = 0, top = 0;
    if (std::sscanf(geometry.c_str(), "%dx%d+%d+%d", &width, &height, &left, &top) != 4)
        return false;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return left <= work.left && top <= work.top && left + width >= work.right && top + height >= work.bottom;
}

class WindowsStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        record_ = dir_.path() / "record.txt";
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_RECORD", record_.wstring().c_str());
        // Long enough never to end on its own: each test closes its game.
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", L"60");
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"KESTRUNE_STANDIN_RECORD", nullptr);
        for (const std::int64_t pid : started_) {
            if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {
                if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                    TerminateProcess(process, 1);
                    WaitForSingleObject(process, 5000);
                }
                CloseHandle(process);
            }
        }
    }

    Started start(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder)
    {
        std::error_code ec;
        fs::remove(record_, ec);
        fs::remove(fs::path(record_) += ".state", ec);
        Started started = startProgram(program, arguments, workingFolder);
        if (started.ok())
            started_.push_back(started.pid);
        return started;
    }

    // The stand-in's first whole state, once its window exists; keeps the window.
    std::map<std::string, std::string> firstState()
    {
        std::map<std::string, std::string> state;
        waitFor([&] { return (state = readState(record_)).count("window") > 0; });
        window_ = state.count("window")
            ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(state["window"])))
            : nullptr;
        return state;
    }

    // Closes the stand-in's window as a user would and waits for it to end.
    bool closeGame(std::int64_t pid)
    {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return waitFor([&] { return activateWindow(pid) == Activation::Gone; });
    }

    void copyStandin(const fs::path& folder)
    {
        fs::create_directories(folder);
        fs::copy_file(standinProgram(), folder / "sw.exe");
    }

    TempDir dir_{"kestrune-win-start"};
    fs::path record_;
    std::vector<std::int64_t> started_;
    HWND window_ = nullptr;
};

} // namespace

TEST_F(WindowsStartTest, TheGameGetsItsCommandLineFolderAndWindowStyleAndComesToTheFront)
{
    const fs::path game = dir_.path() / pathFromUtf8("Shadow Warrior \xC3\xBC \xE5\xBD\xB1");
    copyStandin(game);
    LaunchOptions options;
    options.noMonsters = true;
    options.useSkill = true;
    // The level must be a number of the game; the skill text is passed as typed.
    options.skill = "3 \"two\" C:\\x\\; echo pwned > pwned.txt";
    options.useMap = true;
    options.map = "Lost Temple.map";
    const std::string gamePath = pathToUtf8(game) + "\\";
    const LaunchBuild built = buildLaunchCommand(NativePath(gamePath), nameOnDisk(gamePath, kProgramName), options);
    ASSERT_TRUE(built.ok()) << built.error;
    const LaunchCommand& command = built.command;

    const Started started = start(command.program, command.arguments, command.workingFolder);
    ASSERT_TRUE(started.ok()) << started.error;
    ASSERT_GT(started.pid, 0);

    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); }));
    EXPECT_EQ(rec.workingFolder, pathToUtf8(game));
    EXPECT_EQ(rec.arguments, command.arguments);
    auto state = firstState();
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(state["commandline"], windowsCommandLine(command.program, command.arguments));
    EXPECT_EQ(state["show"], std::to_string(SW_SHOWMAXIMIZED));

    // One attempt per call, as the event loop makes them.
    const auto activate = [&] {
        return waitFor([&] { return activateWindow(started.pid) == Activation::Activated; });
    };
    const auto inFront = [&] {
        return waitFor([&] {
            auto state = readState(record_);
            return state["maximized"] == "1" && state["active"] == "1" && coversWorkArea(state["geometry"]);
        });
    };
    EXPECT_TRUE(activate());
    EXPECT_TRUE(inFront()) << "maximized=" << stateValue(record_, "maximized")
                           << " active=" << stateValue(record_, "active")
                           << " geometry=" << stateValue(record_, "geometry");

    // Another window in front, then the game minimized: activation brings it
    // back, maximized and in front, each time.
    const HWND other = CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    EXPECT_TRUE(waitFor([&] { return stateValue(record_, "active") == "0"; }));
    EXPECT_TRUE(activate());
    EXPECT_TRUE(inFront()) << "active=" << stateValue(record_, "active");
    DestroyWindow(other);

    ShowWindow(window_, SW_MINIMIZE);
    EXPECT_TRUE(waitFor([&] { return stateValue(record_, "maximized") == "0"; }));
    EXPECT_TRUE(activate());
    EXPECT_TRUE(inFront()) << "maximized=" << stateValue(record_, "maximized")
                           << " active=" << stateValue(record_, "active");
    EXPECT_FALSE(fs::exists(game / "pwned.txt"));

    EXPECT_TRUE(closeGame(started.pid));
    EXPECT_EQ(activateWindow(started.pid), Activation::Gone);
}

namespace {

// A drive of its own for the game: the one the test run provides in
// KESTRUNE_TEST_DRIVE (wine maps its drives from the prefix, so the run
// script links one there), otherwise a free letter made with DefineDosDevice,
// as subst does.
class TestDrive {
public:
    explicit TestDrive(const fs::path& folder)
    {
        wchar_t given[8] = {};
        if (GetEnvironmentVariableW(L"KESTRUNE_TEST_DRIVE", given, 8) == 2) {
            drive_ = given;
            return;
        }
        for (wchar_t letter = L'Z'; letter >= L'K' && drive_.empty(); --letter) {
            const std::wstring drive = std::wstring(1, letter) + L":";
            if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR
                && DefineDosDeviceW(0, drive.c_str(), folder.wstring().c_str())) {
                drive_ = drive;
                defined_ = true;
            }
        }
    }
    ~TestDrive()
    {
        if (defined_)
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive_.c_str(), nullptr);
    }
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;

    // The root, for example "K:\".
    std::string root() const { return drive_.empty() ? std::string() : toUtf8(drive_) + "\\"; }

private:
    std::wstring drive_;
    bool defined_ = false;
};

} // namespace

TEST_F(WindowsStartTest, StartsFromADriveRootAndByARelativeName)
{
    const fs::path game = dir_.path() / "game";
    copyStandin(game);
    const TestDrive drive(game);
    const std::string root = drive.root();
    ASSERT_FALSE(root.empty()) << "no drive letter for the test";
    std::error_code ec;
    fs::copy_file(standinProgram(), pathFromUtf8(root + "sw.exe"), fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << root << "sw.exe: " << ec.message();

    struct Case {
        std::string program;
        std::string workingFolder;
        std::string recordedFolder;
    };
    const Case cases[] = {
        {root + "sw.exe", root, root},
        {"sw.exe", "", pathToUtf8(game)}, // from the current directory, which is the game folder
    };
    const fs::path before = fs::current_path();
    fs::current_path(game);
    for (const Case& c : cases) {
        const Started started = start(c.program, {"-level2"}, c.workingFolder);
        ASSERT_TRUE(started.ok()) << c.program << ": " << started.error;
        Recorded rec;
        ASSERT_TRUE(waitFor([&] { return readRecord(record_, rec); })) << c.program;
        EXPECT_EQ(rec.workingFolder, c.recordedFolder) << c.program;
        EXPECT_EQ(rec.arguments, std::vector<std::string>{"-level2"}) << c.program;
        auto state = firstState();
        ASSERT_NE(window_, nullptr);
        EXPECT_EQ(state["commandline"], "\"" + c.program + "\" -level2");
        EXPECT_TRUE(closeGame(started.pid)) << c.program;
    }
    fs::current_path(before);
    fs::remove(pathFromUtf8(root + "sw.exe"), ec);
}

TEST_F(WindowsStartTest, FailuresNameTheProgramAndGiveTheSystemsReason)
{
    const fs::path folder = dir_.path() / "folder.exe";
    fs::create_directories(folder);
    const fs::path text = dir_.path() / "text.exe";
    std::ofstream(text) << "not a program";

    struct Case {
        fs::path program;
        std::string workingFolder;
        std::vector<DWORD> errors; // what the system may answer
        std::string alsoSays;
    };
    const Case cases[] = {
        {dir_.path() / "missing.exe", "", {ERROR_FILE_NOT_FOUND}, ""},
        {dir_.path() / "no such folder" / "sw.exe", "", {ERROR_PATH_NOT_FOUND}, ""},
        // Windows denies access to a folder; wine 8 calls its handle invalid.
        {folder, "", {ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE}, "it is a folder, not a program."},
        {text, "", {ERROR_BAD_EXE_FORMAT}, ""},
        {standinProgram(), pathToUtf8(dir_.path() / "nowhere"), {ERROR_DIRECTORY}, "cannot enter its folder"},
        // Not looked for beside the running program, where a search would find it.
        {standinProgram().filename(), "", {ERROR_FILE_NOT_FOUND}, ""},
    };
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    for (const Case& c : cases) {
        const std::string program = pathToUtf8(c.program);
        const Started started = start(program, {"-level1"}, c.workingFolder);
        EXPECT_FALSE(started.ok()) << program;
        EXPECT_EQ(started.pid, 0);
        EXPECT_EQ(started.error.rfind("Could not start " + pathToUtf8(fs::absolute(c.program)) + ": ", 0), 0u)
            << started.error;
        EXPECT_NE(started.error.find(c.alsoSays), std::string::npos) << started.error;
        bool saysWhy = false;
        for (const DWORD error : c.errors) {
            std::string reason = systemMessage(error);
            if (const std::size_t at = reason.find("%1"); at != std::string::npos)
                reason.replace(at, 2, pathToUtf8(c.program.filename()));
            saysWhy = saysWhy || started.error.find(reason) != std::string::npos;
        }
        EXPECT_TRUE(saysWhy) << started.error;
    }
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(record_));
}

// The process handle stays with Kestrune: it says when the game has ended, and how.
TEST_F(WindowsStartTest, TheChildKeepsTheProcessHandleAndSaysHowTheGameEnded)
{
    const fs::path game = dir_.path() / "game";
    copyStandin(game);
    SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", L"1");
    Started started = start(pathToUtf8(game / "sw.exe"), {"-level1"}, pathToUtf8(game));
    SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", L"60");
    ASSERT_TRUE(started.ok()) << started.error;
    ASSERT_NE(started.child.endHandle(), -1);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(started.child.endHandle()), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(started.child.ending()) << "it runs";
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(started.child.endHandle()), 15000), WAIT_OBJECT_0);
    const std::optional<Ending> ending = started.child.ending();
    ASSERT_TRUE(ending);
    EXPECT_FALSE(ending->failed());
    EXPECT_EQ(started.child.logPath(), "") << "the game keeps its own console";
    EXPECT_EQ(describeEnding({false, static_cast<int>(0xC0000005u)}), "exited with status 0xC0000005");
    EXPECT_EQ(describeEnding({false, 2}), "exited with status 2");
}

// Variables asked for go over Kestrune's own (whatever the case of their
// names, as Windows has them); the rest of its environment stays.
TEST_F(WindowsStartTest, TheGameGetsTheVariablesAskedForOverKestrunesOwn)
{
    const fs::path game = dir_.path() / "game";
    copyStandin(game);
    const fs::path other = dir_.path() / "other record.txt";
    SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", L"1");
    Started started = startProgram(pathToUtf8(game / "sw.exe"), {"-level1"}, pathToUtf8(game), {},
                                   {"kestrune_standin_record=" + pathToUtf8(other)});
    SetEnvironmentVariableW(L"KESTRUNE_STANDIN_SECONDS", L"60");
    ASSERT_TRUE(started.ok()) << started.error;
    started_.push_back(started.pid);
    Recorded rec;
    ASSERT_TRUE(waitFor([&] { return readRecord(other, rec); })) << "the record goes where the variable now says";
    EXPECT_EQ(rec.arguments, (std::vector<std::string> {"-level1"}));
    EXPECT_FALSE(fs::exists(record_));
    // KESTRUNE_STANDIN_SECONDS=1 came through: it ends by itself.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(started.child.endHandle()), 15000), WAIT_OBJECT_0);
}
