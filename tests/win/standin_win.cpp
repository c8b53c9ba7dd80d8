// A stand-in for the game on Windows (and under wine), for the tests. It
// records how it was started and shows an ordinary window that says what it
// was given.
//
//   KESTRUNE_STANDIN_RECORD   file to write: the working folder on the first
//                             line, then one argument a line (UTF-8), as
//                             CommandLineToArgvW splits the command line.
//                             Beside it, <file>.state holds key=value lines:
//                               maximized=1    the window is zoomed (IsZoomed)
//                               active=1       it is the foreground window
//                               geometry=WxH+X+Y, screen=WxH
//                               show=3         the nCmdShow it was started with
//                               window=N       its window handle, as a number
//                               commandline=…  GetCommandLineW, as it came
//   KESTRUNE_STANDIN_SECONDS  end after this many seconds
//   KESTRUNE_STANDIN_END      "fail": end at once with status 1, as a game
//                             that cannot start does; "ok": end at once with 0

#include "platform/win/win_text.h"

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kestrune::platform::toUtf8;
using kestrune::platform::toWide;

constexpr UINT_PTR kStateTimer = 1;
constexpr UINT_PTR kEndTimer = 2;

std::wstring environment(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// Writes beside the file and moves it into place, so that a reader sees the
// old content or the new one, never half of it.
bool saveFile(const std::wstring& path, const std::string& bytes)
{
    const std::wstring temporary = path + L".new";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != bytes.size() || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

struct Game {
    std::wstring commandLine;
    std::vector<std::wstring> arguments;
    std::wstring workingFolder;
    int show = 0;
    std::wstring stateFile;
    std::string lastState;
    std::wstring shownText;
};

Game game;

void writeState(HWND window)
{
    if (game.stateFile.empty())
        return;
    RECT r{};
    GetWindowRect(window, &r);
    const std::string text = "maximized=" + std::to_string(IsZoomed(window) ? 1 : 0)
        + "\nactive=" + std::to_string(GetForegroundWindow() == window ? 1 : 0)
        + "\ngeometry=" + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+"
        + std::to_string(r.left) + "+" + std::to_string(r.top)
        + "\nscreen=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x"
        + std::to_string(GetSystemMetrics(SM_CYSCREEN))
        + "\nshow=" + std::to_string(game.show)
        + "\nwindow=" + std::to_string(reinterpret_cast<std::uintptr_t>(window))
        + "\ncommandline=" + toUtf8(game.commandLine) + "\n";
    // A reader holding the file open makes the move fail: the next tick tries again.
    if (text != game.lastState && saveFile(game.stateFile, text))
        game.lastState = text;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        InflateRect(&area, -12, -12);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, game.shownText.c_str(), -1, &area, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE:
    case WM_MOVE:
    case WM_ACTIVATE:
        writeState(window);
        break;
    case WM_TIMER:
        if (wParam == kEndTimer)
            DestroyWindow(window);
        else
            writeState(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    game.commandLine = GetCommandLineW();
    game.show = show;
    int count = 0;
    if (wchar_t** argv = CommandLineToArgvW(game.commandLine.c_str(), &count)) {
        game.arguments.assign(argv + (count > 0 ? 1 : 0), argv + count);
        LocalFree(argv);
    }
    wchar_t folder[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    game.workingFolder = folder;

    const std::wstring record = environment(L"KESTRUNE_STANDIN_RECORD");
    if (!record.empty()) {
        std::string bytes = toUtf8(game.workingFolder) + "\n";
        for (const std::wstring& argument : game.arguments)
            bytes += toUtf8(argument) + "\n";
        saveFile(record, bytes);
        game.stateFile = record + L".state";
    }
    if (const std::wstring end = environment(L"KESTRUNE_STANDIN_END"); end == L"fail" || end == L"ok")
        return end == L"fail" ? 1 : 0;

    game.shownText = L"Kestrune demo game\n\nThis is not Shadow Warrior: it is the stand-in that "
                     L"Kestrune's tests start in its place.\n\nWorking folder: "
        + game.workingFolder + L"\nCommand line: " + game.commandLine + L"\nArguments:";
    for (const std::wstring& argument : game.arguments)
        game.shownText += L"\n    [" + argument + L"]";
    if (game.arguments.empty())
        game.shownText += L" (none)";
    game.shownText += L"\nWindow style given: " + std::to_wstring(show)
        + (show == SW_SHOWMAXIMIZED ? L" (maximized)" : L"");

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"KestruneStandIn";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Shadow Warrior (Kestrune demo stand-in)",
                                        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480, 320, nullptr,
                                        nullptr, instance, nullptr);
    if (!window)
        return 1;
    writeState(window);
    ShowWindow(window, show);
    UpdateWindow(window);
    writeState(window);
    SetTimer(window, kStateTimer, 50, nullptr);

    const int seconds = _wtoi(environment(L"KESTRUNE_STANDIN_SECONDS").c_str());
    if (seconds > 0)
        SetTimer(window, kEndTimer, static_cast<UINT>(seconds) * 1000, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
