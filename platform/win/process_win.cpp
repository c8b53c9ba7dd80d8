// Process start and window activation on Windows, with Win32 alone: the game
// gets its own command line, folder and window style (maximized, focused),
// and its first ordinary window is brought to the foreground.

#include "platform/process.h"

#include "platform/win/command_line_win.h"
#include "platform/win/win_text.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::platform {

struct ChildAccess {
    static void set(Child& child, std::int64_t pid, HANDLE process)
    {
        child.pid_ = pid;
        child.handle_ = reinterpret_cast<std::intptr_t>(process);
    }
};

namespace {

std::wstring fullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring out(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
    if (n == 0 || n >= size)
        return path;
    out.resize(n);
    return out;
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string fileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system's words for code; where they say "%1" they mean the program.
std::string reason(DWORD code, const std::string& program)
{
    std::string text = systemMessage(code);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + program.size()))
        text.replace(at, 2, program);
    return text;
}

struct WindowSearch {
    std::set<DWORD> processes;
    HWND found = nullptr;
};

// A window the user would call the game's window: top-level, shown, owned by
// no other window (dialogs and tool palettes are owned).
BOOL CALLBACK considerWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (search->processes.count(owner) && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND findWindow(std::set<DWORD> processes)
{
    WindowSearch search{std::move(processes), nullptr};
    EnumWindows(considerWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The process and every process it started: a launcher may leave the window
// to a child.
std::set<DWORD> processFamily(DWORD root)
{
    std::set<DWORD> family{root};
    std::vector<std::pair<DWORD, DWORD>> parents;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return family;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    CloseHandle(snapshot);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (family.count(parent) && family.insert(pid).second)
                grew = true;
    }
    return family;
}

} // namespace

void Child::release()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

std::optional<Ending> Child::ending()
{
    if (ending_ || handle_ == -1)
        return ending_;
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code))
        code = 0;
    ending_ = Ending{false, static_cast<int>(code)};
    return ending_;
}

// The game keeps its own console on Windows: there is no log.
std::vector<std::string> Child::lastLines(std::size_t) const { return {}; }

std::string gameLogPath() { return {}; }

std::vector<std::string> currentEnvironment() { return {}; }

Started startProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const std::string&,
                     const std::vector<std::string>& environment, const std::vector<std::string>&)
{
    auto failed = [](std::string error) {
        Started started;
        started.error = std::move(error);
        return started;
    };
    if (program.empty())
        return failed("Could not start the game: no program was given.");

    // The program is named explicitly, so CreateProcessW searches nowhere; a
    // relative name is taken from the current directory.
    const std::wstring path = fullPath(toWide(program));
    const std::wstring folder = workingFolder.empty() ? std::wstring() : fullPath(toWide(workingFolder));
    const std::string shown = toUtf8(path);
    std::wstring commandLine = toWide(windowsCommandLine(program, arguments));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMAXIMIZED;
    PROCESS_INFORMATION process{};
    // Kestrune's environment, with the variables asked for in place of its own:
    // NAME=value items, each ended by a NUL, the block by another.
    std::wstring block;
    if (!environment.empty()) {
        std::vector<std::wstring> items;
        for (const std::string& set : environment)
            items.push_back(toWide(set));
        if (wchar_t* own = GetEnvironmentStringsW()) {
            for (const wchar_t* e = own; *e; e += wcslen(e) + 1) {
                const std::wstring item(e);
                const std::wstring name = item.substr(0, item.find(L'=', 1));
                const bool replaced = std::any_of(items.begin(), items.end(), [&](const std::wstring& set) {
                    return set.size() > name.size() && _wcsnicmp(set.c_str(), name.c_str(), name.size()) == 0
                        && set[name.size()] == L'=';
                });
                if (!replaced)
                    items.push_back(item);
            }
            FreeEnvironmentStringsW(own);
        }
        for (const std::wstring& item : items)
            block += item + L'\0';
        block += L'\0';
    }
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE
                            | (block.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT),
                        block.empty() ? nullptr : block.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        const DWORD error = GetLastError();
        const std::string why = reason(error, fileName(shown));
        if (!folder.empty() && !isFolder(folder))
            return failed("Could not start " + shown + ": cannot enter its folder " + workingFolder + ": " + why);
        if (isFolder(path))
            return failed("Could not start " + shown + ": it is a folder, not a program. The system says: " + why);
        return failed("Could not start " + shown + ": " + why);
    }
    // Kestrune was in front when the user asked for the game: let the game
    // take the foreground for itself too.
    AllowSetForegroundWindow(process.dwProcessId);
    CloseHandle(process.hThread);
    // The process handle stays with the Child: it is signalled when the game
    // ends, and gives its exit code.
    Started started;
    started.pid = static_cast<std::int64_t>(process.dwProcessId);
    ChildAccess::set(started.child, started.pid, process.hProcess);
    return started;
}

Activation activateWindow(std::int64_t pid)
{
    if (pid <= 0 || pid > static_cast<std::int64_t>(MAXDWORD))
        return Activation::Gone;
    const auto id = static_cast<DWORD>(pid);
    if (const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id)) {
        const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        CloseHandle(process);
        if (ended)
            return Activation::Gone;
    } else if (GetLastError() != ERROR_ACCESS_DENIED) {
        return Activation::Gone; // no such process (an elevated one denies access but runs)
    }

    AllowSetForegroundWindow(id);
    HWND window = findWindow({id});
    if (!window)
        window = findWindow(processFamily(id));
    if (!window)
        return Activation::NotYet;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return Activation::Activated;
}

} // namespace kestrune::platform
