#pragma once
// Starting the stand-in game through the platform layer and reading what it recorded.

#include "platform/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef QT_CORE_LIB
#include <QCoreApplication>
#endif

namespace kestrune::testing {

inline std::filesystem::path makeTempDir(const std::string& stem)
{
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits until pred() holds, up to timeout; true if it did. The event loop of
// a Qt program turns meanwhile, for what the windows hear from other threads.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
#ifdef QT_CORE_LIB
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// What the stand-in recorded: its working folder, then its arguments.
struct Recorded {
    std::string workingFolder;
    std::vector<std::string> arguments;
};

inline bool readRecord(const std::filesystem::path& record, Recorded& out)
{
    if (!std::filesystem::exists(record))
        return false;
    auto lines = readLines(record);
    if (lines.empty())
        return false;
    out.workingFolder = lines.front();
    out.arguments.assign(lines.begin() + 1, lines.end());
    return true;
}

inline std::string stateValue(const std::filesystem::path& record, const std::string& key)
{
    auto state = record;
    state += ".state";
    for (const auto& line : readLines(state))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

} // namespace kestrune::testing
