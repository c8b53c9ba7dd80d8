// Steam's libraryfolders.vdf reader must take any bytes. The tree it reads,
// written out again, reads back the same, and the library folders it names
// (none empty, none twice) come back in the same order from a file that
// names them again as Steam writes one.
#include "core/key_values.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kestrune::KeyValue;

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return out + '"';
}

void write(const std::vector<KeyValue>& entries, std::string& out)
{
    for (const KeyValue& e : entries) {
        out += quoted(e.key);
        if (e.isBlock) {
            out += "\n{\n";
            write(e.children, out);
            out += "}\n";
        } else {
            out += '\t' + quoted(e.value) + '\n';
        }
    }
}

bool same(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const KeyValue& x, const KeyValue& y) {
        return x.key == y.key && x.isBlock == y.isBlock && x.value == y.value && same(x.children, y.children);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<KeyValue> tree = kestrune::parseKeyValues(text);
    std::string again;
    write(tree, again);
    if (!same(kestrune::parseKeyValues(again), tree))
        std::abort();

    const std::vector<std::string> paths = kestrune::steamLibraryPaths(text);
    for (auto it = paths.begin(); it != paths.end(); ++it)
        if (it->empty() || std::find(paths.begin(), it, *it) != it)
            std::abort();
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < paths.size(); ++i)
        vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t" + quoted(paths[i])
            + "\n\t\t\"label\"\t\t\"\"\n\t}\n";
    vdf += "}\n";
    if (kestrune::steamLibraryPaths(vdf) != paths)
        std::abort();
    return 0;
}
