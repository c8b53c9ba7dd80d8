// How a launch command starts, for any program name, game folder and options:
// a real file of the kind chosen is written under that name, and the plan for
// it must keep DOS's rules. A DOS plan that goes ahead has a DOS name, a
// folder DOSBox can mount, options DOS passes as they are and a command tail
// that fits; one that does not names the first rule broken, and any name it
// suggests is a DOS name. Wine and direct starts pass the options unchanged.
//
// The input: one byte for the kind, then NUL-separated texts: the program's
// name, the game folder's name, the first line of a script, the options.
#include "core/launch_command.h"
#include "platform/start_plan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_root;
std::string g_dosbox;
std::string g_wine;

void removeRoot()
{
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

void writeFile(const fs::path& file, const std::string& bytes, fs::perms perms)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::error_code ec;
    fs::permissions(file, perms, ec);
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// DOS's own rule, written out again: 1 to 8 characters, optionally a dot and 1
// to 3 more, of letters, digits and the signs DOS takes, not a device.
bool isDosName(std::string_view name)
{
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8)
        return false;
    if (dot != std::string_view::npos) {
        const std::string_view extension = name.substr(dot + 1);
        if (extension.empty() || extension.size() > 3 || extension.find('.') != std::string_view::npos)
            return false;
    }
    for (char c : name)
        if (!isAlnum(c) && c != '.' && !std::strchr("!#$%'()-@^_`{}~", c))
            return false;
    std::string upper(base);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const char* device :
         {"CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
        if (upper == device)
            return false;
    return true;
}

bool isDosOption(std::string_view option)
{
    if (option.empty())
        return false;
    for (unsigned char c : option)
        if (c <= 0x20 || c >= 0x7F || std::strchr("<>|&\"", c))
            return false;
    return true;
}

std::string batchLine(std::string_view text)
{
    std::string line;
    for (char c : text) {
        line += c;
        if (c == '%')
            line += '%';
    }
    return line;
}

// The name message suggests after the last before, up to after at its end:
// it must be a DOS name.
void suggestionIsDos(const std::string& message, std::string_view before, std::string_view after)
{
    const std::size_t at = message.rfind(before);
    if (at == std::string::npos || message.size() < after.size()
        || message.compare(message.size() - after.size(), after.size(), after) != 0)
        std::abort();
    const std::size_t from = at + before.size();
    const std::size_t end = message.size() - after.size();
    if (end < from || !isDosName(std::string_view(message).substr(from, end - from)))
        std::abort();
}

std::string fileName(std::string text)
{
    for (char& c : text)
        if (c == '/')
            c = '_';
    if (text.size() > 200)
        text.resize(200);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/kestrune-fuzz-plan-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    g_root = folder;
    std::atexit(removeRoot);
    // Runners of our own on PATH; they are never started.
    fs::create_directories(g_root / "bin");
    g_dosbox = (g_root / "bin" / "dosbox").string();
    g_wine = (g_root / "bin" / "wine").string();
    writeFile(g_dosbox, "#!/bin/sh\n", fs::perms::owner_all);
    writeFile(g_wine, "#!/bin/sh\n", fs::perms::owner_all);
    ::setenv("PATH", (g_root / "bin").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 4; // 0 DOS, 1 Windows, 2 a script, 3 ELF
    std::vector<std::string> texts(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back() += static_cast<char>(data[i]);
    }
    texts.resize(std::max<std::size_t>(texts.size(), 3));
    const std::string name = fileName(texts[0]);
    const std::string folderName = fileName(texts[1]);
    if (name.empty() || name == "." || name == ".." || folderName == "." || folderName == "..")
        return 0;

    const fs::path folder = folderName.empty() ? g_root / "game" : g_root / "game" / folderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return 0;
    std::string bytes;
    if (kind == 0) {
        bytes = "MZ" + std::string(62, '\0');
    } else if (kind == 1) {
        bytes = "MZ" + std::string(62, '\0') + std::string("PE\0\0", 4);
        bytes[0x3C] = 0x40;
    } else if (kind == 2) {
        bytes = "#!" + texts[2] + "\nexit 0\n";
    } else {
        bytes = std::string("\x7f"
                            "ELF\x02\x01\x01",
                            7)
            + std::string(57, '\0');
    }
    const fs::path program = folder / name;
    writeFile(program, bytes, fs::perms::owner_all);

    kestrune::LaunchCommand command;
    command.program = program.string();
    command.workingFolder = folder.string() + "/";
    command.arguments.assign(texts.begin() + 3, texts.end());
    command.text = command.program;
    for (const std::string& argument : command.arguments)
        command.text += ' ' + argument;

    const kestrune::platform::StartPlan plan = kestrune::platform::planStart(command);
    fs::remove(program, ec);
    if (!folderName.empty())
        fs::remove(folder, ec);

    if (kind == 1) {
        std::vector<std::string> expected {command.program};
        expected.insert(expected.end(), command.arguments.begin(), command.arguments.end());
        if (!plan.ok() || plan.program != g_wine || plan.arguments != expected)
            std::abort();
        return 0;
    }
    if (kind >= 2) {
        if (plan.program != command.program || plan.arguments != command.arguments)
            std::abort();
        if (!plan.ok() && plan.error.rfind("Could not start " + command.program + ": ", 0) != 0)
            std::abort();
        return 0;
    }

    if (plan.program != g_dosbox)
        std::abort();
    // The first rule broken, in the order they are checked, gives the message.
    const std::string mounted = folder.string();
    bool folderMountable = true;
    for (unsigned char c : mounted)
        folderMountable = folderMountable && c != '"' && c >= 0x20 && c != 0x7F;
    const std::vector<std::string>& arguments = command.arguments;
    const std::string* badMap = nullptr;
    for (std::size_t i = 0; !badMap && i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-map" && !isDosName(arguments[i + 1]))
            badMap = &arguments[i + 1];
    const std::string* badOption = nullptr;
    std::size_t tail = 0;
    std::string line = name;
    for (const std::string& argument : arguments) {
        if (!badOption && !isDosOption(argument))
            badOption = &argument;
        tail += 1 + argument.size();
        line += ' ' + argument;
    }
    const auto startsWith = [&](const std::string& start) { return plan.error.rfind(start, 0) == 0; };
    if (!isDosName(name)) {
        if (!startsWith(name + " cannot be started in DOSBox: its name is not a DOS file name"))
            std::abort();
        suggestionIsDos(plan.error, "Rename it to ", ".");
    } else if (!folderMountable) {
        if (!startsWith("The game folder " + mounted + " cannot be given to DOSBox"))
            std::abort();
    } else if (badMap) {
        if (!startsWith("The map " + *badMap + " cannot be given to the DOS program " + name))
            std::abort();
        suggestionIsDos(plan.error, "to a name such as ", " and choose it again.");
    } else if (badOption) {
        if (!startsWith("The option \"" + *badOption + "\" cannot be given to the DOS program " + name))
            std::abort();
    } else if (tail > 126) {
        if (!startsWith("The command line for the DOS program " + name + " would be " + std::to_string(tail)))
            std::abort();
    } else {
        const std::vector<std::string> expected {
            "-noautoexec", "-c",  "mount c \"" + batchLine(mounted) + '"', "-c", "c:", "-c", batchLine(line),
            "-c",          "exit"};
        if (!plan.ok() || plan.arguments != expected)
            std::abort();
    }
    return 0;
}
