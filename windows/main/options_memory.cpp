/*
 * Keeps launch options per game folder in memory and saves them to a file in the background.
 * Lookups and changes use the in-memory set. A change hands a full copy to a detached thread,
 * which writes until no copy waits. Waiting for writes and reading the last problem go through the
 * same mutex.
 */
#include "windows/main/options_memory.h"

#include <QFile>
#include <QStandardPaths>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrune::windows {

// The writes, on a thread that lasts while there is one to make. Shared with
// that thread, so that a write given up at the end finds it still there.
struct OptionsMemory::Writer {
    std::mutex mutex;
    std::condition_variable written;
    std::optional<kestrune::RememberedOptions> next; // waiting to be written
    bool running = false;
    std::string problem;
};

OptionsMemory::OptionsMemory(std::filesystem::path file)
    : file_(std::move(file))
    , remembered_(kestrune::readRememberedOptions(file_))
    , writer_(std::make_shared<Writer>())
{
}

OptionsMemory::~OptionsMemory() = default;

std::filesystem::path OptionsMemory::defaultFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#ifdef _WIN32
    return std::filesystem::path(folder.toStdWString()) / L"Kestrune" / L"options";
#else
    return std::filesystem::path(QFile::encodeName(folder).toStdString()) / "kestrune" / "options";
#endif
}

const kestrune::LaunchOptions* OptionsMemory::recall(const kestrune::NativePath& folder) const
{
    return kestrune::rememberedFor(remembered_, folder);
}

void OptionsMemory::keep(const kestrune::NativePath& folder, const kestrune::LaunchOptions& options)
{
    if (!kestrune::remember(remembered_, folder, options))
        return;
    std::lock_guard lock(writer_->mutex);
    // Replaces a copy still waiting: three changes during one write lead to one more write, of the
    // third.
    writer_->next = remembered_;
    if (writer_->running)
        return; // the thread under way writes this one next
    writer_->running = true;
    // Captures the shared state and path, not this, because the thread may outlive the object.
    std::thread([writer = writer_, file = file_] {
        std::unique_lock held(writer->mutex);
        while (writer->next) {
            const kestrune::RememberedOptions bytes = std::move(*writer->next);
            writer->next.reset();
            // Unlocked while storing, so keep() need not wait for the disk.
            held.unlock();
            std::string problem = kestrune::storeRememberedOptions(file, bytes);
            held.lock();
            writer->problem = std::move(problem);
        }
        // Cleared under the lock that saw next empty, so no copy handed over in between is left
        // unwritten.
        writer->running = false;
        writer->written.notify_all();
    }).detach();
}

bool OptionsMemory::waitForWrites(std::chrono::milliseconds limit)
{
    std::unique_lock lock(writer_->mutex);
    // False if a write is still running when the limit passes.
    return writer_->written.wait_for(lock, limit, [this] { return !writer_->running; });
}

std::string OptionsMemory::lastProblem() const
{
    std::lock_guard lock(writer_->mutex);
    return writer_->problem;
}

} // namespace kestrune::windows
