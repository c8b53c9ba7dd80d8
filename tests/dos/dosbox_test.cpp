// The DOS stand-in started the way Kestrune starts the game (the launch
// command, its start plan, the process start) in the real DOSBox under a
// private X server: the game gets exactly the command's arguments, DOSBox ends
// when the game ends, and the window DOSBox opens is brought to the front.

#include <gtest/gtest.h> // before the X11 headers, whose macros None and Bool it would meet
#include "watch_run.h"     // Qt's headers, too

#include "core/launch_command.h"
#include "dos_support.h"
#include "platform/process.h"
#include "platform/start_plan.h"
#include "xserver.h"

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;

namespace {

class DosBoxRun {
public:
    // An error text or ""; missing() then tells a missing program from one that failed.
    std::string prepare(bool withWindowManager)
    {
        missing_ = true;
        if (onPath("dosbox").empty())
            return "dosbox is not installed (tools/setup.sh installs it)";
        dir_ = makeTempDir("kestrune-dosbox");
        const std::string problem = server_.start(withWindowManager);
        missing_ = server_.missingProgram();
        return problem;
    }
    bool missing() const { return missing_; }
    ~DosBoxRun()
    {
        endProcess(pid_);
        server_.stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes the stand-in as programName into folderName and starts it with options.
    void start(const std::string& folderName, const std::string& programName, bool waitForKey,
               const LaunchOptions& options)
    {
        game_ = dir_ / folderName;
        fs::create_directories(game_);
        writeFile(game_ / programName, dosRecorder(waitForKey));
        const std::string gamePath = game_.string() + "/";
        const LaunchBuild build = buildLaunchCommand(NativePath(gamePath), nameOnDisk(gamePath, kProgramName), options);
        ASSERT_TRUE(build.ok()) << build.error;
        const platform::StartPlan plan = platform::planStart(build.command);
        ASSERT_TRUE(plan.ok()) << plan.error;
        ASSERT_EQ(plan.text.rfind(onPath("dosbox") + " ", 0), 0u) << plan.text;
        const platform::Started started = platform::startProgram(plan.program, plan.arguments, plan.workingFolder);
        ASSERT_TRUE(started.ok()) << started.error;
        pid_ = started.pid;
    }

    fs::path tailFile() const { return game_ / "TAIL.TXT"; }

    XServer server_;
    fs::path dir_;
    fs::path game_;
    std::int64_t pid_ = 0;
    bool missing_ = false;
};

struct TailCase {
    const char* name;
    const char* folder;
    const char* program; // as it stands on disk
    LaunchOptions options;
    std::string tail; // what the program finds at 81h of its PSP
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

std::vector<TailCase> tailCases()
{
    LaunchOptions every;
    every.level = "5";
    every.noPrediction = every.noMonsters = every.noDemos = every.noMeters = true;
    every.useSkill = true;
    every.skill = "2";
    every.useMap = true;
    every.map = "e1l1.map";
    // The level must be a number of the game; the skill text reaches it as typed.
    LaunchOptions signs;
    signs.useSkill = true;
    signs.skill = "7;=,%x%/";
    LaunchOptions longest;
    longest.useSkill = true;
    longest.skill = std::string(115, '9');
    return {
        {"Defaults", "sw", "SW.EXE", {}, " -level1"},
        {"EverySwitchBlankFolderLowerCaseName", "Shadow Warrior", "sw.exe", every,
         " -level5 -nopredict -monst -nodemo -nometers -s2 -map e1l1.map"},
        {"SignsThatDosPassesOn", "50% & more", "SW.EXE", signs, " -level1 -s7;=,%x%/"},
        {"LongestTail", "sw", "SW.EXE", longest, " -level1 -s" + std::string(115, '9')},
    };
}

class DosBoxTailTest : public ::testing::TestWithParam<TailCase> {};

Window topLevelOf(Display* d, Window w)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
}

} // namespace

TEST_P(DosBoxTailTest, TheGameGetsExactlyTheArgumentsAndDosBoxEndsWithIt)
{
    DosBoxRun run;
    const std::string problem = run.prepare(false);
    if (!problem.empty() && run.missing())
        GTEST_SKIP() << "skipped: " << problem;
    ASSERT_EQ(problem, "");
    run.start(GetParam().folder, GetParam().program, false, GetParam().options);
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(waitFor([&] { return !running(run.pid_); }, std::chrono::seconds(60)))
        << "DOSBox is still running after the game ended";
    ASSERT_TRUE(fs::exists(run.tailFile())) << "the game did not run in DOSBox";
    EXPECT_EQ(readFile(run.tailFile()), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(Commands, DosBoxTailTest, ::testing::ValuesIn(tailCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class DosBoxWindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(DosBoxWindowTest, TheWindowDosBoxOpensComesToTheFront)
{
    DosBoxRun run;
    const bool withManager = GetParam();
    const std::string problem = run.prepare(withManager);
    if (!problem.empty() && run.missing())
        GTEST_SKIP() << "skipped: " << problem;
    ASSERT_EQ(problem, "");
    run.start("sw", "SW.EXE", true, {}); // this one waits for a key
    if (HasFatalFailure())
        return;
    // As the program does: watched from the start, found when DOSBox shows it.
    ensureApplication();
    platform::ActivationWatch watch;
    WatchReport report(watch);
    watch.watch(run.pid_);
    ASSERT_TRUE(waitFor([&] { return fs::exists(run.tailFile()); }, std::chrono::seconds(60)))
        << "the game did not start in DOSBox";
    const auto result = report.wait(std::chrono::seconds(30)); // what came meanwhile is read now
    ASSERT_TRUE(result.has_value()) << "the watch did not end";
    ASSERT_EQ(*result, platform::Activation::Activated);

    Display* d = XOpenDisplay(run.server_.display().c_str());
    ASSERT_NE(d, nullptr);
    const Window window = windowOf(d, static_cast<long>(run.pid_));
    ASSERT_NE(window, 0u) << "no window carries DOSBox's process id";
    const bool inFront = waitFor([&] {
        if (withManager)
            return activeWindow(d) == window;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus != None && focus != PointerRoot && topLevelOf(d, focus) == window;
    });
    EXPECT_TRUE(inFront);
    if (!withManager) {
        // DOSBox's window keeps the size of the game's picture: it is centred, not stretched.
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
        const int screenWidth = DisplayWidth(d, DefaultScreen(d));
        const int screenHeight = DisplayHeight(d, DefaultScreen(d));
        EXPECT_LT(attributes.width, screenWidth);
        EXPECT_EQ(attributes.x, (screenWidth - attributes.width) / 2);
        EXPECT_EQ(attributes.y, (screenHeight - attributes.height) / 2);
    }
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(X11, DosBoxWindowTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithOpenbox" : "WithoutWindowManager"; });
