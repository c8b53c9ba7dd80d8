#pragma once
// A small, tolerant reader for Valve's key/value text files (Steam's
// libraryfolders.vdf): quoted or bare keys and values, nested { } blocks,
// // comments, backslash escapes, and [$OS] conditions, which are skipped.
// A damaged file gives what could be read up to the damage: an unclosed block
// ends with the text, a stray } or a key without a value is dropped.

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct KeyValue {
    std::string key;
    std::string value; // when it is no block
    std::vector<KeyValue> children; // when it is a block
    bool isBlock = false;

    // The first child whose key matches without regard to ASCII case.
    const KeyValue* find(std::string_view childKey) const;
};

std::vector<KeyValue> parseKeyValues(std::string_view text);

// The library folders a libraryfolders.vdf names, in the file's order: the
// "path" of each numbered entry, or, in the older form, the numbered value.
std::vector<std::string> steamLibraryPaths(std::string_view vdf);

} // namespace kestrune
