/*
 * Reads and writes a small text file that remembers a game folder and, when one is chosen, a
 * program for it. Reading takes a size-limited head of the file, parses up to two lines leniently,
 * and turns a folder that cannot be a path into an error text. Writing runs its checks first, then
 * encodes the values and replaces the file in one call. Both sides share one quoting rule, so the
 * writer refuses a folder that the quoted field could not hold.
 */
#include "core/game_folder_store.h"

#include "core/file_io.h"
#include "core/game_programs.h"
#include "core/utf8.h"

#include <system_error>

namespace fs = std::filesystem;

namespace kestrune {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string displayName(const fs::path& file)
{
    // Falls back to the path as given when the full one cannot be worked out.
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return pathToUtf8(ec ? file : absolute);
}

// The first delimited field of text from i on; i is left at the end of its line.
std::string readField(const std::string& text, std::size_t& i)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
        const std::size_t start = ++i;
        // A missing closing quote ends the field at the line end, so it cannot swallow the second
        // line.
        while (i < text.size() && text[i] != '"' && !isLineEnd(text[i]))
            ++i;
        value = text.substr(start, i - start);
    } else {
        const std::size_t start = i;
        while (i < text.size() && text[i] != ',' && !isLineEnd(text[i]))
            ++i;
        std::size_t end = i;
        // Only unquoted values lose trailing blanks: C:\SW followed by two blanks and a comma
        // gives C:\SW.
        while (end > start && isBlank(text[end - 1]))
            --end;
        value = text.substr(start, end - start);
    }
    // Passes the closing quote and anything after it, so that skipLineEnd finds the line end it
    // expects.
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
    // With the mark left in place readField would not see the opening quote first, and would
    // return the quotes as part of the value.
    if (bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
#ifdef _WIN32
    const std::string text = decodeText(bytes);
#else
    const std::string text(bytes);
#endif

    std::size_t i = 0;
    GameSetting setting;
    setting.folder = NativePath(readField(text, i));
    skipLineEnd(text, i);
    if (i < text.size()) {
        std::string program = readField(text, i);
        // Only a game program's name, or a port's full path: the file cannot
        // make "here" start anything else.
        if (isStorableProgram(program))
            setting.program = std::move(program);
    }
    return setting;
}

NativePath parseGameFolder(std::string_view bytes) { return parseGameSetting(bytes).folder; }

FolderRead readGameFolder(const fs::path& file)
{
    const FileHead head = readFileHead(file, kConfigReadLimit);
    if (head.missing)
        return {};
    const std::string failed = "Could not read " + displayName(file) + ": ";
    if (!head.error.empty())
        return {{}, failed + head.error + "."};
    // A cut file is an error only when no line end was seen, since the folder's name may then be
    // incomplete.
    if (head.size > head.bytes.size() && head.bytes.find_first_of("\r\n") == std::string::npos)
        return {{},
                failed + "its first line is longer than " + std::to_string(kConfigReadLimit)
                    + " bytes, far too long to name a folder."};

    GameSetting setting = parseGameSetting(head.bytes);
    const std::string& folder = setting.folder.bytes();
    if (folder.find('\0') != std::string::npos)
        return {{}, failed + "it holds NUL bytes where the folder should be, so it names no folder."};
    if (systemPathLength(folder) > longestSystemPath())
        return {{},
                failed + "the folder it names is " + std::to_string(systemPathLength(folder))
                    + " characters long, longer than this system allows (" + std::to_string(longestSystemPath())
                    + ")."};
    return {std::move(setting.folder), {}, std::move(setting.program)};
}

std::string encodeGameFolder(const NativePath& native, std::string_view program)
{
    const std::string& folder = native.bytes();
    std::string out;
    // Each line adds two quotes and CR LF to its value, four bytes, so two lines add eight.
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

std::string storeGameFolder(const fs::path& file, const NativePath& native, std::string_view program)
{
    const std::string_view folder = native.bytes();
    const std::string failed = "Could not store the game folder in " + displayName(file) + ": ";
    // Read back, a"b would end at the inner quote and give a.
    if (folder.find('"') != std::string_view::npos)
        return failed + "a folder name cannot hold a double quote.";
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (folder.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return failed
            + "the folder's name holds a line break, which its line in the file cannot keep. "
              "Rename the folder, or choose another one.";
    // The same test as in parseGameSetting, so a program written here is not dropped on reading.
    if (!program.empty() && !isStorableProgram(program))
        return failed + std::string(program) + " is not a game program Kestrune starts.";

    const std::string problem = replaceFileContent(file, encodeGameFolder(native, program));
    return problem.empty() ? problem : failed + problem + ".";
}

} // namespace kestrune
