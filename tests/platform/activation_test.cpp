// The stand-in's window, under a private X server, ends up maximized and in
// front: through the window manager when there is one, by ourselves otherwise.

#include "platform/process.h"
#include "standin_run.h"
#include "xserver.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;

namespace {

class ActivationTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const std::string error = server_.start(GetParam());
        if (!error.empty() && server_.missingProgram())
            GTEST_SKIP() << "skipped: " << error;
        ASSERT_EQ(error, "");
        dir_ = makeTempDir("kestrune-activate");
        record_ = dir_ / "record.txt";
        setenv("KESTRUNE_STANDIN_RECORD", record_.c_str(), 1);
        setenv("KESTRUNE_STANDIN_SECONDS", "30", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    void TearDown() override
    {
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

} // namespace

TEST_P(ActivationTest, TheGameWindowEndsUpMaximizedAndActive)
{
    const platform::Started started = platform::startProgram(KESTRUNE_STANDIN, {"-level1"}, dir_.string());
    ASSERT_TRUE(started.ok()) << started.error;
    pid_ = started.pid;

    // Right after the start there is no window yet; it takes a few attempts.
    platform::Activation result = platform::activateWindow(pid_);
    ASSERT_TRUE(waitFor([&] {
        result = platform::activateWindow(pid_);
        return result != platform::Activation::NotYet;
    }));
    ASSERT_EQ(result, platform::Activation::Activated);

    const bool withManager = GetParam();
    const bool done = waitFor(
        [&] {
            if (stateValue(record_, "active") != "1")
                return false;
            if (withManager)
                return stateValue(record_, "maximized") == "1";
            const std::string geometry = stateValue(record_, "geometry");
            return geometry.rfind(stateValue(record_, "screen") + "+0+0", 0) == 0;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(done) << "maximized=" << stateValue(record_, "maximized")
                      << " active=" << stateValue(record_, "active")
                      << " geometry=" << stateValue(record_, "geometry")
                      << " screen=" << stateValue(record_, "screen");
}

INSTANTIATE_TEST_SUITE_P(X11, ActivationTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithOpenbox" : "WithoutWindowManager"; });
