#include "core/game_folder_store.h"

#include "core/game_programs.h"
#include "core/utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string displayName(const fs::path& file)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return pathToUtf8(ec ? file : absolute);
}

std::string reasonFromErrno(int err, const char* fallback)
{
    return err ? std::generic_category().message(err) : std::string(fallback);
}

// The first delimited field of text from i on; i is left at the end of its line.
std::string readField(const std::string& text, std::size_t& i)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
        const std::size_t start = ++i;
        while (i < text.size() && text[i] != '"' && !isLineEnd(text[i]))
            ++i;
        value = text.substr(start, i - start);
    } else {
        const std::size_t start = i;
        while (i < text.size() && text[i] != ',' && !isLineEnd(text[i]))
            ++i;
        std::size_t end = i;
        while (end > start && isBlank(text[end - 1]))
            --end;
        value = text.substr(start, end - start);
    }
    while (i < text.size() && !isLineEnd(text[i]))
        ++i;
    return value;
}

// Past the line end at i (CR LF, LF or CR).
void skipLineEnd(const std::string& text, std::size_t& i)
{
    if (i < text.size() && text[i] == '\r')
        ++i;
    if (i < text.size() && text[i] == '\n')
        ++i;
}

} // namespace

GameSetting parseGameSetting(std::string_view bytes)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
    const std::string text = decodeText(bytes);

    std::size_t i = 0;
    GameSetting setting;
    setting.folder = readField(text, i);
    skipLineEnd(text, i);
    if (i < text.size()) {
        std::string program = readField(text, i);
        // Only a game program's name: the file cannot make "here" start anything else.
        if (isGameProgramName(program))
            setting.program = std::move(program);
    }
    return setting;
}

std::string parseGameFolder(std::string_view bytes) { return parseGameSetting(bytes).folder; }

FolderRead readGameFolder(const fs::path& file)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return {};
    if (ec)
        return {{}, "Could not read " + displayName(file) + ": " + ec.message() + "."};
    if (fs::is_directory(status))
        return {{}, "Could not read " + displayName(file) + ": it is a folder, not a file."};

    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {{}, "Could not read " + displayName(file) + ": "
                        + reasonFromErrno(errno, "it cannot be opened") + "."};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return {{}, "Could not read " + displayName(file) + ": "
                        + reasonFromErrno(errno, "reading failed") + "."};
    GameSetting setting = parseGameSetting(bytes);
    return {std::move(setting.folder), {}, std::move(setting.program)};
}

std::string encodeGameFolder(std::string_view folder, std::string_view program)
{
    std::string out;
    out.reserve(folder.size() + program.size() + 8);
    out += '"';
    out += folder;
    out += "\"\r\n";
    if (!program.empty()) {
        out += '"';
        out += program;
        out += "\"\r\n";
    }
    return out;
}

std::string storeGameFolder(const fs::path& file, std::string_view folder, std::string_view program)
{
    const std::string failed = "Could not store the game folder in " + displayName(file) + ": ";
    if (folder.find('"') != std::string_view::npos)
        return failed + "a folder name cannot hold a double quote.";
    if (!program.empty() && !isGameProgramName(program))
        return failed + std::string(program) + " is not a game program Kestrune starts.";

    fs::path temporary = file;
    temporary += ".new";
    const std::string content = encodeGameFolder(folder, program);

    errno = 0;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return failed + reasonFromErrno(errno, "the file cannot be created") + ".";
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            const std::string reason = reasonFromErrno(errno, "writing failed");
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return failed + reason + ".";
        }
    }

    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return failed + ec.message() + ".";
    }
    return {};
}

} // namespace kestrune
