// The stand-in's window, under a private X server, ends up maximized and in
// front: through the window manager when there is one (full screen under a
// tiling manager, which knows no maximized state), by ourselves otherwise;
// also when the window comes only after a long load.

#include "platform/activation_watch.h"
#include "platform/game_watch.h"
#include "platform/process.h"
#include "standin_run.h"
#include "watch_run.h"
#include "xserver.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;
using Manager = XServer::Manager;

namespace {

struct Desk {
    Manager manager;
    int delaySeconds; // before the stand-in shows its window
};

class ActivationTest : public ::testing::TestWithParam<Desk> {
protected:
    void SetUp() override
    {
        ensureApplication();
        const std::string error = server_.start(GetParam().manager);
        if (!error.empty() && server_.missingProgram())
            GTEST_SKIP() << "skipped: " << error;
        ASSERT_EQ(error, "");
        dir_ = makeTempDir("kestrune-activate");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_STANDIN_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_SECONDS", "60", 1);
        setenv("KESTRUNE_STANDIN_DELAY", std::to_string(GetParam().delaySeconds).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override
    {
        unsetenv("KESTRUNE_STANDIN_DELAY");
        if (pid_ > 0)
            kill(static_cast<pid_t>(pid_), SIGTERM);
        waitFor([&] { return pid_ <= 0 || platform::activateWindow(pid_) == platform::Activation::Gone; });
        server_.stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    XServer server_;
    fs::path dir_;
    fs::path record_;
    std::int64_t pid_ = 0;
};

// The same desks, for what does not depend on how long the window takes.
class GameEndTest : public ActivationTest {};

std::string deskName(const ::testing::TestParamInfo<Desk>& info)
{
    const char* names[] = {"WithoutWindowManager", "WithOpenbox", "WithXfwm4", "WithI3", "WithMutter"};
    std::string name = names[static_cast<int>(info.param.manager)];
    if (info.param.delaySeconds > 0)
        name += "_WindowAfter" + std::to_string(info.param.delaySeconds) + "s";
    return name;
}

} // namespace

TEST_P(ActivationTest, TheGameWindowEndsUpMaximizedAndActive)
{
    const platform::Started started = platform::startProgram(KESTRUNE_STANDIN, {"-level1"}, dir_.string());
    ASSERT_TRUE(started.ok()) << started.error;
    pid_ = started.pid;

    platform::ActivationWatch watch;

    WatchReport report(watch);
    // The stand-in writes its state file as it shows its window, before the
    // window is mapped: a report without it came before the window did.
    fs::path state = record_;
    state += ".state";
    bool shownAtReport = false;
    QObject::connect(&watch, &platform::ActivationWatch::activated, &watch, [&] { shownAtReport = fs::exists(state); });
    watch.watch(pid_);
    const auto result = report.wait(std::chrono::seconds(GetParam().delaySeconds + 60));
    ASSERT_TRUE(result.has_value()) << "the watch did not end";
    ASSERT_EQ(*result, platform::Activation::Activated);
    EXPECT_TRUE(shownAtReport) << "not before the window is there";

    const Manager manager = GetParam().manager;
    const bool done = waitFor(
        [&] {
            if (stateValue(record_, "active") != "1")
                return false;
            if (manager == Manager::I3)
                return stateValue(record_, "fullscreen") == "1";
            if (manager != Manager::NoManager)
                return stateValue(record_, "maximized") == "1";
            const std::string geometry = stateValue(record_, "geometry");
            return geometry.rfind(stateValue(record_, "screen") + "+0+0", 0) == 0;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(done) << "maximized=" << stateValue(record_, "maximized")
                      << " fullscreen=" << stateValue(record_, "fullscreen")
                      << " active=" << stateValue(record_, "active")
                      << " geometry=" << stateValue(record_, "geometry")
                      << " screen=" << stateValue(record_, "screen");
}

TEST_P(GameEndTest, AGameThatEndsBeforeItsWindowEndsTheWatch)
{
    setenv("KESTRUNE_STANDIN_DELAY", "60", 1);
    setenv("KESTRUNE_STANDIN_SECONDS", "1", 1);
    platform::Started started = platform::startProgram(KESTRUNE_STANDIN, {}, dir_.string());
    ASSERT_TRUE(started.ok()) << started.error;
    pid_ = started.pid;

    // As the launcher has them: the game watch hears the end and tells the
    // activation watch.
    platform::GameWatch games;
    platform::ActivationWatch watch(&games);

    WatchReport report(watch);
    watch.watch(pid_);
    games.watch(std::move(started.child), QStringLiteral("the stand-in"));
    EXPECT_TRUE(watch.isWatching());
    const auto result = report.wait(std::chrono::seconds(30));
    ASSERT_TRUE(result.has_value()) << "the watch did not end";
    EXPECT_EQ(*result, platform::Activation::Gone);
    EXPECT_FALSE(watch.isWatching());
}

INSTANTIATE_TEST_SUITE_P(X11, ActivationTest,
                         ::testing::Values(Desk{Manager::NoManager, 0}, Desk{Manager::Openbox, 0},
                                           Desk{Manager::Xfwm4, 0}, Desk{Manager::I3, 0},
                                           Desk{Manager::NoManager, 12}, Desk{Manager::Openbox, 12},
                                           Desk{Manager::Xfwm4, 12}),
                         deskName);
INSTANTIATE_TEST_SUITE_P(X11, GameEndTest,
                         ::testing::Values(Desk{Manager::NoManager, 0}, Desk{Manager::Openbox, 0},
                                           Desk{Manager::Xfwm4, 0}, Desk{Manager::I3, 0}),
                         deskName);
