// Every test of this program runs with a home, XDG folders and a temporary
// folder of its own, so that DOSBox (~/.dosbox), Wine and the sound libraries
// never write into the home of the user who runs the tests, and the folder the
// wineserver makes in TMPDIR (it leaves it there) goes with the rest. And in
// the UTF-8 locale, whatever the caller set: Wine turns Windows file names into
// Unix ones through it.

#include "standin_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        home_ = kestrune::testing::makeTempDir("kestrune-dos-home");
        setenv("HOME", home_.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR"}) {
            const auto dir = home_ / name;
            std::filesystem::create_directories(dir);
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
            setenv(name, dir.c_str(), 1);
        }
        const auto tmp = home_ / "tmp";
        std::filesystem::create_directories(tmp);
        // Others may pass through, for the checks that run as a normal user.
        std::filesystem::permissions(tmp, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec
                                              | std::filesystem::perms::others_exec);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("LANGUAGE");
        setenv("SDL_AUDIODRIVER", "dummy", 1); // no sound card needed, none complained about
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

private:
    std::filesystem::path home_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new PrivateHome);

} // namespace
