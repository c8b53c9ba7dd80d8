#pragma once
// The start options remembered for each game folder (core/remembered_options.h),
// in the user's settings folder: read once when made, kept in memory, and
// written off the window's thread, a write at a time, the newest last.

#include "core/launch_command.h"
#include "core/native_path.h"
#include "core/remembered_options.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace kestrune::windows {

class OptionsMemory {
public:
    // Reads file (a missing or damaged one remembers nothing).
    explicit OptionsMemory(std::filesystem::path file = defaultFile());
    ~OptionsMemory();
    OptionsMemory(const OptionsMemory&) = delete;
    OptionsMemory& operator=(const OptionsMemory&) = delete;

    // $XDG_CONFIG_HOME/kestrune/options (~/.config/kestrune/options); on
    // Windows in the local application data folder.
    static std::filesystem::path defaultFile();
    const std::filesystem::path& file() const { return file_; }

    // The options last kept for folder, or null.
    const kestrune::LaunchOptions* recall(const kestrune::NativePath& folder) const;
    // Keeps options for folder and, when that changes the file, writes it on a
    // thread of its own.
    void keep(const kestrune::NativePath& folder, const kestrune::LaunchOptions& options);
    // Waits until what was kept is on disk, no longer than limit; false when
    // a write is still under way then.
    bool waitForWrites(std::chrono::milliseconds limit);
    // Why the last write failed; empty when it did not.
    std::string lastProblem() const;

private:
    struct Writer;
    std::filesystem::path file_;
    kestrune::RememberedOptions remembered_;
    std::shared_ptr<Writer> writer_;
};

} // namespace kestrune::windows
