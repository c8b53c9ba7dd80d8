#include "platform/console.h"

#include "platform/win/win_text.h"

#include <string>

namespace kestrune::platform {

namespace {

// A file, a pipe or a console that the program was given at its start.
bool leadsSomewhere(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void write(HANDLE handle, std::string_view text)
{
    if (text.empty() || !leadsSomewhere(handle))
        return;
    std::string lines;
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = toWide(lines);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    }
}

} // namespace

void printToConsole(std::string_view out, std::string_view err)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const bool reopen = (!out.empty() && !leadsSomewhere(output)) || (!err.empty() && !leadsSomewhere(error));
    // "Access denied" means the process has a console already (wine gives a
    // window program its parent's): that one is as good.
    if (reopen && (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            if (!leadsSomewhere(output))
                SetStdHandle(STD_OUTPUT_HANDLE, output = console);
            if (!leadsSomewhere(error))
                SetStdHandle(STD_ERROR_HANDLE, error = console);
        }
    }
    write(output, out);
    write(error, err);
}

} // namespace kestrune::platform
