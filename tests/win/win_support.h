#pragma once
// Helpers for the Windows tests: temporary folders, the stand-in beside the
// test program, and what the stand-in recorded.

#include "core/utf8.h"
#include "platform/win/win_text.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kestrune::testing {

// A fresh folder in the temporary folder, removed again at the end.
class TempDir {
public:
    explicit TempDir(const std::string& stem)
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / pathFromUtf8(stem + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string utf8() const { return pathToUtf8(path_); }

private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits until pred() holds, up to timeout; true if it did. Messages for the
// test's own windows are handled meanwhile.
template <class Pred>
bool waitFor(Pred pred, DWORD timeoutMs = 10000)
{
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    while (!pred()) {
        if (GetTickCount64() > until)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
            DispatchMessageW(&message);
    }
    return true;
}

// standin_win.exe lies beside the test program.
inline std::filesystem::path standinProgram()
{
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(self).parent_path() / L"standin_win.exe";
}

// What the stand-in recorded: its working folder, then its arguments.
struct Recorded {
    std::string workingFolder;
    std::vector<std::string> arguments;
};

inline bool readRecord(const std::filesystem::path& record, Recorded& out)
{
    const std::vector<std::string> lines = readLines(record);
    if (lines.empty())
        return false;
    out.workingFolder = lines.front();
    out.arguments.assign(lines.begin() + 1, lines.end());
    return true;
}

// The key=value lines of <record>.state. The stand-in replaces the file as
// its window changes, so a read may find none: callers wait for what they need.
inline std::map<std::string, std::string> readState(const std::filesystem::path& record)
{
    std::filesystem::path state = record;
    state += ".state";
    std::map<std::string, std::string> values;
    for (const std::string& line : readLines(state))
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

inline std::string stateValue(const std::filesystem::path& record, const std::string& key)
{
    const auto values = readState(record);
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

} // namespace kestrune::testing
