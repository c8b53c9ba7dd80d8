#include "platform/drives.h"

#include <windows.h>

namespace kestrune::platform {

// The drive letters in use; the system's drive first. Telling them asks no drive.
std::vector<std::string> mountedDrives()
{
    wchar_t system[MAX_PATH] = L"C:\\";
    ::GetWindowsDirectoryW(system, MAX_PATH);
    const char systemLetter = static_cast<char>(system[0] & ~0x20);
    std::vector<std::string> roots;
    const DWORD mask = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
        if (root[0] == systemLetter)
            roots.insert(roots.begin(), root);
        else
            roots.push_back(root);
    }
    return roots;
}

} // namespace kestrune::platform
