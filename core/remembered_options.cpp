/*
 * Turns the start options kept for each game folder into text and back, and keeps the list ordered
 * by last use. Storing goes through encodeRememberedOptions, which escapes folders and text values
 * so that none can break its line, and then replaces the file; reading goes back through
 * parseRememberedOptions, take and unescaped. The list lives only in the vector the caller passes:
 * remember changes it in memory, so a change is kept on disk only once storeRememberedOptions is
 * called.
 */
#include "core/remembered_options.h"

#include "core/file_io.h"
#include "core/utf8.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

namespace kestrune {

namespace {

// '%', control characters and what is not UTF-8 as %XX; the rest as it is.
std::string escaped(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 1;
        bool keep = byte >= 0x20 && byte != 0x7F && byte != '%';
        // A sequence with a length above 0 is copied whole. A length of 0 means the byte starts no
        // valid sequence: it is escaped alone, and the length is raised to 1, or the loop would
        // never move on.
        if (byte >= 0x80) {
            length = utf8SequenceLength(bytes, at);
            keep = length > 0;
            length = std::max<std::size_t>(length, 1);
        }
        if (keep) {
            out.append(bytes.substr(at, length));
        } else {
            out += '%';
            // The upper four bits come first, so a line feed becomes %0A. '%' itself becomes %25,
            // which keeps a folder named "a%41" from coming back as "aA".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
        at += length;
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        // Two characters must follow the '%': for "%4", at + 2 equals the size of 2 and the text
        // is refused, while "%41" has size 3 and gives 'A'.
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[at + 1]);
        const int low = hexDigit(text[at + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return out;
}

std::optional<bool> flag(std::string_view value)
{
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

// Reads "key=value" into a record; false when the line cannot be.
bool take(LaunchOptions& o, std::string_view key, std::string_view value)
{
    struct Switch {
        std::string_view key;
        bool LaunchOptions::* field;
    };
    static constexpr Switch kSwitches[] = {
        {"skill-enabled", &LaunchOptions::useSkill}, {"use-map", &LaunchOptions::useMap},
        {"no-monsters", &LaunchOptions::noMonsters}, {"no-demos", &LaunchOptions::noDemos},
        {"no-prediction", &LaunchOptions::noPrediction}, {"no-meters", &LaunchOptions::noMeters},
    };
    for (const Switch& s : kSwitches)
        if (key == s.key) {
            const std::optional<bool> on = flag(value);
            if (on)
                o.*s.field = *on;
            return on.has_value();
        }
    struct Text {
        std::string_view key;
        std::string LaunchOptions::* field;
    };
    static constexpr Text kTexts[] = {
        {"level", &LaunchOptions::level}, {"skill", &LaunchOptions::skill},
        {"map", &LaunchOptions::map}, {"map-pack", &LaunchOptions::mapPack},
    };
    for (const Text& t : kTexts)
        if (key == t.key) {
            std::optional<std::string> text = unescaped(value);
            if (text)
                o.*t.field = std::move(*text);
            return text.has_value();
        }
    // It counts as read, so the record keeps its other options, but it is gone once the file is
    // written again, since encodeRememberedOptions writes only the keys it knows.
    return true; // a key of a later Kestrune
}

} // namespace

std::string encodeRememberedOptions(const RememberedOptions& remembered)
{
    std::string out(kRememberedOptionsFirstLine);
    out += '\n';
    const auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append("=").append(value).append("\n");
    };
    const auto bit = [](bool on) { return on ? "1" : "0"; };
    for (const FolderOptions& f : remembered) {
        const LaunchOptions& o = f.options;
        out += '\n';
        line("folder", escaped(f.folder.bytes()));
        line("level", escaped(o.level));
        line("skill", escaped(o.skill));
        line("skill-enabled", bit(o.useSkill));
        line("use-map", bit(o.useMap));
        line("map", escaped(o.map));
        line("map-pack", escaped(o.mapPack));
        line("no-monsters", bit(o.noMonsters));
        line("no-demos", bit(o.noDemos));
        line("no-prediction", bit(o.noPrediction));
        line("no-meters", bit(o.noMeters));
    }
    return out;
}

RememberedOptions parseRememberedOptions(std::string_view bytes)
{
    RememberedOptions remembered;
    std::optional<FolderOptions> record;
    bool damaged = false;
    // Closes the record being read. It is kept only if none of its lines was damaged, its folder
    // is not in the list yet and the list has room, so of two sound records for one folder the
    // earlier one, the newer, wins. Clearing damaged confines a bad line to its own record.
    const auto finish = [&] {
        if (record && !damaged && !rememberedFor(remembered, record->folder)
            && remembered.size() < kRememberedFolders)
            remembered.push_back(std::move(*record));
        record.reset();
        damaged = false;
    };
    bool first = true;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1); // a file an editor gave CR LF
        // Only the first line is compared with the heading. An empty file never enters the loop
        // and gives an empty list too.
        if (std::exchange(first, false)) {
            if (line != kRememberedOptionsFirstLine)
                return {};
            continue;
        }
        if (line.empty() || line.starts_with('#'))
            continue;
        // The first '=' splits the line, so a value may hold more of them: "map=a=b.map" gives the
        // key map and the value a=b.map.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            damaged = true;
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "folder") {
            finish();
            std::optional<std::string> folder = unescaped(value);
            // A folder line with broken escapes still opens a record, marked damaged, which finish
            // later drops together with its lines. The mark must be set after finish() above,
            // which clears it.
            record = FolderOptions{NativePath(folder.value_or(std::string())), {}};
            damaged = !folder;
            continue;
        }
        if (record && !take(record->options, key, value))
            damaged = true;
    }
    finish();
    return remembered;
}

RememberedOptions readRememberedOptions(const std::filesystem::path& file)
{
    const FileHead head = readFileHead(file, kRememberedOptionsReadLimit);
    if (head.missing || !head.error.empty() || head.size > kRememberedOptionsReadLimit)
        return {};
    return parseRememberedOptions(head.bytes);
}

std::string storeRememberedOptions(const std::filesystem::path& file, const RememberedOptions& remembered)
{
    std::error_code ec;
    // A bare file name has no folder to make. What ec says is not reported: the message rests on
    // replaceFileContent alone.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    const std::string problem = replaceFileContent(file, encodeRememberedOptions(remembered));
    if (problem.empty())
        return {};
    return "Could not keep the start options in " + pathToUtf8(file) + ": " + problem;
}

const LaunchOptions* rememberedFor(const RememberedOptions& remembered, const NativePath& folder)
{
    const auto at = std::find_if(remembered.begin(), remembered.end(),
                                 [&folder](const FolderOptions& f) { return f.folder == folder; });
    return at == remembered.end() ? nullptr : &at->options;
}

bool remember(RememberedOptions& remembered, const NativePath& folder, const LaunchOptions& options)
{
    LaunchOptions kept = options;
    // Cleared before the comparison below, so that options differing only in addon do not count as
    // a change.
    kept.addon = nullptr;
    const auto at = std::find_if(remembered.begin(), remembered.end(),
                                 [&folder](const FolderOptions& f) { return f.folder == folder; });
    // Nothing changes when the folder is already the newest with equal options. On an empty list
    // begin() equals end(), and the second test keeps at from being dereferenced. Equal options
    // further down still count as a change, because their record moves to the front.
    if (at == remembered.begin() && at != remembered.end() && at->options == kept)
        return false;
    if (at != remembered.end())
        remembered.erase(at);
    remembered.insert(remembered.begin(), FolderOptions{folder, std::move(kept)});
    // The insertion can bring the list to 101 records; the cut takes the oldest, at the end.
    if (remembered.size() > kRememberedFolders)
        remembered.resize(kRememberedFolders);
    return true;
}

} // namespace kestrune
