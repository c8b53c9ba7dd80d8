#pragma once
// The start options last used for each game folder, so that the Options page
// and kestrune --play set them again: a small text file of Kestrune's own in
// the user's settings folder ($XDG_CONFIG_HOME/kestrune/options), never in
// Kestrune.cfg, whose one quoted folder stays as it is.
//
// The file is a line "Kestrune start options", then a record per folder,
// newest first: "folder=" and the folder's bytes, then "key=value" lines for
// level, skill, skill-enabled, use-map, map, map-pack, no-monsters, no-demos,
// no-prediction and no-meters, and a blank line. A value keeps its bytes:
// text that is UTF-8 stands as it is, and '%', control characters and bytes
// that are not UTF-8 are written %XX, so a folder or a map whose name is not
// UTF-8 comes back byte for byte. A file without the first line, or too large,
// is no file; a record that cannot be read is left out, the others count.

#include "core/launch_command.h"
#include "core/native_path.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

inline constexpr std::string_view kRememberedOptionsFirstLine = "Kestrune start options";
// So many folders are remembered, those used last.
inline constexpr std::size_t kRememberedFolders = 100;
// A larger file is not read: kRememberedFolders records fit many times over.
inline constexpr std::size_t kRememberedOptionsReadLimit = 1024 * 1024;

struct FolderOptions {
    NativePath folder; // the game folder as stored, with its trailing separator
    LaunchOptions options; // addon is never kept: the file's name in map says it
    bool operator==(const FolderOptions&) const = default;
};
using RememberedOptions = std::vector<FolderOptions>; // the folder used last first

std::string encodeRememberedOptions(const RememberedOptions& remembered);
RememberedOptions parseRememberedOptions(std::string_view bytes);

// The file as parseRememberedOptions reads it; a missing file, one that cannot
// be read and one that is damaged all give nothing.
RememberedOptions readRememberedOptions(const std::filesystem::path& file);
// Replaces the file whole (replaceFileContent), making its folder first when
// it is missing. Returns an empty text, or a message naming the file.
std::string storeRememberedOptions(const std::filesystem::path& file, const RememberedOptions& remembered);

// The options remembered for folder, or null.
const LaunchOptions* rememberedFor(const RememberedOptions& remembered, const NativePath& folder);
// Keeps options for folder as the newest record, at most kRememberedFolders in
// all. Returns whether anything changed.
bool remember(RememberedOptions& remembered, const NativePath& folder, const LaunchOptions& options);

} // namespace kestrune
