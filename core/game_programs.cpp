#include "core/game_programs.h"

#include "core/ascii.h"
#include "core/launch_command.h"
#include "core/utf8.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

#ifdef _WIN32
constexpr std::array<GameProgramName, 2> kNames {{{"voidsw.exe", false}, {"sw.exe", false}}};
#else
constexpr std::array<GameProgramName, 4> kNames {{
    {"voidsw", true},
    {"sw", true},
    {"sw.exe", false},
    {"voidsw.exe", false},
}};
#endif

fs::path folderPath(std::string_view folder) { return folder.empty() ? fs::path(".") : pathFromUtf8(folder); }

bool usable(const fs::path& file, bool native)
{
    return isUsableGameProgram(file, GameProgramName{{}, native});
}

// The names of a folder, read once and only when needed.
class Listing {
public:
    explicit Listing(fs::path folder) : folder_(std::move(folder)) { }
    // The first entry whose name is name without regard to ASCII case, and
    // that is usable; empty when none.
    std::string matching(std::string_view name, bool native)
    {
        if (!names_) {
            names_.emplace();
            std::error_code ec;
            fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::string entry = pathToUtf8(it->path().filename());
                if (isGameProgramName(entry))
                    names_->push_back(std::move(entry));
            }
        }
        for (const std::string& entry : *names_)
            if (equalsIgnoringCase(entry, name) && usable(folder_ / pathFromUtf8(entry), native))
                return entry;
        return {};
    }

private:
    fs::path folder_;
    std::optional<std::vector<std::string>> names_;
};

// name as it stands in folder: exactly (one look at the file), or, for a
// name that may differ in case, as the listing has it.
std::string present(const fs::path& folder, Listing& listing, std::string_view name, bool native)
{
    if (usable(folder / pathFromUtf8(name), native))
        return std::string(name);
#ifdef _WIN32
    (void)listing;
    return {}; // the file system ignores case: the exact look was all there is
#else
    return native ? std::string() : listing.matching(name, native);
#endif
}

} // namespace

std::span<const GameProgramName> gameProgramNames() { return kNames; }

std::string gameProgramNameList()
{
    std::string text;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (i > 0)
            text += i + 1 == kNames.size() ? " or " : ", ";
        text += kNames[i].name;
    }
    return text;
}

const GameProgramName* gameProgramNamed(std::string_view name)
{
    for (const GameProgramName& program : kNames)
        if (program.native ? name == program.name : equalsIgnoringCase(name, program.name))
            return &program;
    return nullptr;
}

bool isGameProgramName(std::string_view name) { return gameProgramNamed(name) != nullptr; }

bool isUsableGameProgram(const fs::path& file, const GameProgramName& program)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status))
        return false;
    if (!program.native)
        return !fs::is_directory(status);
    constexpr fs::perms anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return fs::is_regular_file(status) && (status.permissions() & anyExec) != fs::perms::none;
}

bool isGameProgramFile(std::string_view folder, std::string_view name)
{
    const GameProgramName* program = gameProgramNamed(name);
    return program && usable(folderPath(folder) / pathFromUtf8(name), program->native);
}

std::string findGameProgram(std::string_view folder, std::string_view stored)
{
    const fs::path dir = folderPath(folder);
    Listing listing(dir);
    if (const GameProgramName* program = gameProgramNamed(stored)) {
        std::string found = present(dir, listing, stored, program->native);
        if (!found.empty())
            return found;
    }
    for (const GameProgramName& program : kNames) {
        std::string found = present(dir, listing, program.name, program.native);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string programToStore(std::string_view folder, std::string_view chosen)
{
    if (!equalsIgnoringCase(chosen, "sw.exe"))
        return std::string(chosen);
    // sw.exe is what "here" starts without a choice, unless a port lies beside it.
    const std::string found = findGameProgram(folder, {});
    return found.empty() || equalsIgnoringCase(found, "sw.exe") ? std::string() : std::string(chosen);
}

std::vector<std::string> gameConfigFiles(std::string_view folder, std::string_view program)
{
    std::vector<std::string> files {std::string(folder) + nameOnDisk(folder, "sw.cfg")};
#ifndef _WIN32
    auto absolute = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && value[0] == '/' ? std::string(value) : std::string();
    };
    const std::string home = absolute("HOME");
    if (program == "voidsw" || equalsIgnoringCase(program, "voidsw.exe")) {
        std::string config = absolute("XDG_CONFIG_HOME");
        if (config.empty() && !home.empty())
            config = home + "/.config";
        if (!config.empty())
            files.push_back(config + "/voidsw/voidsw.cfg");
    } else if (program == "sw" && !home.empty()) {
        files.push_back(home + "/.jfsw/sw.cfg");
    }
#else
    (void)program;
#endif
    return files;
}

} // namespace kestrune
