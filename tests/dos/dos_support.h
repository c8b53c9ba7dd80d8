#pragma once
// What the tests of DOS and Windows programs share: a DOS stand-in game
// assembled here byte by byte, files and processes, and a look at X windows.

#include "standin_run.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace kestrune::testing {

// A DOS program (an MZ file of a few dozen bytes) that writes its command tail,
// the bytes at 81h of its PSP as many as the byte at 80h says, to TAIL.TXT in
// its current folder and ends; when waitForKey, it waits for a key first.
inline std::string dosRecorder(bool waitForKey)
{
    std::vector<unsigned char> code = {
        0x0E, 0x1F,             // push cs; pop ds: the file name lies in the code
        0xB4, 0x3C, 0x31, 0xC9, // mov ah,3Ch; xor cx,cx: create a file...
        0xBA, 0x00, 0x00,       // mov dx,name
        0xCD, 0x21,             // int 21h
        0x72, 0x00,             // jc done
        0x89, 0xC3,             // mov bx,ax: its handle
        0x06, 0x1F,             // push es; pop ds: back to the PSP
        0xB4, 0x40, 0x30, 0xED, // mov ah,40h; xor ch,ch: write...
        0x8A, 0x0E, 0x80, 0x00, // mov cl,[80h]: ...as many bytes as the tail holds
        0xBA, 0x81, 0x00,       // mov dx,81h: ...from the tail
        0xCD, 0x21,             // int 21h
        0xB4, 0x3E, 0xCD, 0x21, // mov ah,3Eh; int 21h: close
    };
    if (waitForKey)
        code.insert(code.end(), {0xB4, 0x00, 0xCD, 0x16}); // mov ah,0; int 16h
    const std::size_t done = code.size();
    code.insert(code.end(), {0xB8, 0x00, 0x4C, 0xCD, 0x21}); // mov ax,4C00h; int 21h
    const std::size_t name = code.size();
    for (char c : std::string("TAIL.TXT"))
        code.push_back(static_cast<unsigned char>(c));
    code.push_back(0);
    code[7] = static_cast<unsigned char>(name & 0xFF);
    code[8] = static_cast<unsigned char>(name >> 8);
    code[12] = static_cast<unsigned char>(done - 13);

    // The MZ header, two paragraphs: no relocations, the code at CS:0, a stack
    // of 512 bytes above it.
    const std::size_t size = 32 + code.size();
    const std::uint16_t fields[] = {
        0x5A4D, // "MZ"
        static_cast<std::uint16_t>(size % 512), static_cast<std::uint16_t>((size + 511) / 512),
        0,      // relocations
        2,      // header paragraphs
        0x20,   // paragraphs needed beyond the image
        0xFFFF, // paragraphs wanted
        0, 0x200, // SS:SP
        0,      // checksum
        0, 0,   // CS:IP
        0x1C,   // relocation table
        0,      // overlay
    };
    std::string file;
    for (std::uint16_t field : fields) {
        file += static_cast<char>(field & 0xFF);
        file += static_cast<char>(field >> 8);
    }
    file.resize(32, '\0');
    file.append(code.begin(), code.end());
    return file;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The path as Wine's programs see it: the whole Linux tree is drive Z.
inline std::string asWindowsPath(const std::filesystem::path& path)
{
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The program's path on PATH, or empty.
inline std::string onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string candidate = rest.substr(start, end - start) + "/" + name;
        start = end + 1;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The started game is watched through /proc; an ended process that has not
// been reaped yet (the game is this test's child) counts as ended.
inline bool running(std::int64_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

inline void endProcess(std::int64_t& pid)
{
    if (pid > 0 && running(pid)) {
        kill(static_cast<pid_t>(pid), SIGTERM);
        if (!waitFor([&] { return !running(pid); }, std::chrono::seconds(5))) {
            kill(static_cast<pid_t>(pid), SIGKILL);
            waitFor([&] { return !running(pid); }, std::chrono::seconds(5));
        }
    }
    if (pid > 0)
        waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG); // no zombie left behind
    pid = 0;
}

inline long windowPid(Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data)
            == Success
        && data) {
        if (count == 1 && format == 32)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The viewable top-level window (or a window manager frame's client) of pid.
inline Window windowOf(Display* d, long pid)
{
    auto children = [d](Window parent) {
        Window root = 0, up = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(d, parent, &root, &up, &list, &count) && list) {
            out.assign(list, list + count);
            XFree(list);
        }
        return out;
    };
    for (Window top : children(DefaultRootWindow(d))) {
        std::vector<Window> candidates{top};
        for (Window inner : children(top))
            candidates.push_back(inner);
        for (Window w : candidates) {
            XWindowAttributes attributes;
            if (windowPid(d, w) == pid && XGetWindowAttributes(d, w, &attributes)
                && attributes.map_state == IsViewable && attributes.width > 1)
                return w;
        }
    }
    return 0;
}

inline Window activeWindow(Display* d)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (count == 1)
            active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return active;
}

} // namespace kestrune::testing
