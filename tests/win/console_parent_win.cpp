// A console program that starts another program as a console's prompt starts
// a window program, and shows what that program printed on the console. For
// the tests of kestrune.exe --help.
//
//   console_parent.exe PROGRAM [ARGUMENT...]
//
// It makes a console of its own (a fresh one, so that it holds nothing else),
// starts PROGRAM with the arguments, with no standard handles and none
// inherited (what a window program started from a console gets), and waits
// for it. Then it writes the console's text, one line a row with the trailing
// blanks cut, to the standard output it was started with (a pipe or a file,
// not the console), and ends with PROGRAM's exit status; 100 when something
// here failed, after a line that says what.

#include "platform/win/win_text.h"

#include <shellapi.h>

#include <string>

namespace {

using namespace kestrune::platform;

HANDLE output = INVALID_HANDLE_VALUE; // the standard output this program was given

void write(const std::string& text)
{
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const std::string& what)
{
    write("console_parent: " + what + ": " + systemMessage(GetLastError()) + "\n");
    return 100;
}

} // namespace

int main()
{
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        write("usage: console_parent.exe PROGRAM [ARGUMENT...]\n");
        return 100;
    }
    FreeConsole();
    if (!AllocConsole())
        return fail("AllocConsole");

    // The program's command line is the rest of this one, as it was written.
    std::wstring commandLine = GetCommandLineW();
    std::size_t start = commandLine[0] == L'"' ? commandLine.find(L'"', 1) + 1 : commandLine.find_first_of(L" \t");
    start = commandLine.find_first_not_of(L" \t", start);
    commandLine.erase(0, start);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and all three null
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return fail("starting the program");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info))
        return fail("reading the console");
    // The rows up to the cursor's, and its own when the cursor is not at its start.
    const SHORT rows = static_cast<SHORT>(info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0));
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < rows; ++y) {
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), COORD {0, y}, &read))
            return fail("reading the console");
        std::wstring text = row.substr(0, read);
        text.erase(text.find_last_not_of(L' ') + 1);
        write(toUtf8(text) + "\n");
    }
    CloseHandle(console);
    return static_cast<int>(status);
}
