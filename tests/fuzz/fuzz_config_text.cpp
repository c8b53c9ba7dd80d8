// The viewer's text splitting: fed in pieces cut anywhere it must give what a
// straightforward splitter gives for the whole file at once.

#include "core/config_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace kestrune;

// The whole file in one pass: the line breaks counted, then each line copied,
// a line longer than a paragraph cut after its last blank within one.
std::u16string wholeFile(std::string_view bytes)
{
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++breaks;
    const std::size_t linesPerParagraph = breaks / kMostParagraphs + 1;
    std::u16string out;
    std::size_t lines = 0, chars = 0;
    auto separate = [&] {
        const bool ends = ++lines >= linesPerParagraph || chars >= kParagraphChars;
        out.push_back(ends ? kParagraphSeparator : kLineSeparator);
        if (ends)
            lines = chars = 0;
    };
    auto copy = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            out.push_back(static_cast<unsigned char>(bytes[i]));
        chars += to - from;
    };
    std::size_t line = 0;
    while (line < bytes.size()) {
        std::size_t end = line;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        while (end - line > kParagraphChars) {
            std::size_t cut = line + kParagraphChars, blank = cut;
            while (blank > line && bytes[blank - 1] != ' ' && bytes[blank - 1] != '\t')
                --blank;
            if (blank > line)
                cut = blank;
            copy(line, cut);
            separate();
            line = cut;
        }
        copy(line, end);
        if (end == bytes.size())
            break;
        line = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        separate();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the piece size; long runs make long lines.
    const std::size_t piece = 1 + (static_cast<std::size_t>(data[0]) << 8 | data[1]) % 6000;
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    if (!bytes.empty() && bytes.size() < 64 && (bytes[0] & 1))
        bytes = std::string(static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) * 40, bytes[1 % bytes.size()]) + bytes;

    const std::u16string expected = wholeFile(bytes);
    if (configText(bytes) != expected)
        std::abort();

    LineBreakCounter counter;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        counter.feed(std::string_view(bytes).substr(at, piece));
    ConfigTextSplitter splitter(counter.count());
    std::u16string pieces;
    for (std::size_t at = 0;; at += piece) {
        const bool last = at + piece >= bytes.size();
        splitter.feed(std::string_view(bytes).substr(std::min(at, bytes.size()), piece), last, pieces);
        if (last)
            break;
    }
    if (pieces != expected)
        std::abort();
    return 0;
}
