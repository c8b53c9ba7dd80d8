/*
 * Tests, repairs and converts text bytes by decoding UTF-8 by hand. One scanner measures the
 * character or broken piece at an offset, and validation, the length query and the repair loop all
 * go by its answer. The log reader decodes its tail before splitting it, so the lines it returns
 * are valid UTF-8.
 */
#include "core/utf8.h"

#include <algorithm>

namespace kestrune {

namespace {

// How many bytes from i on form one UTF-8 character (valid true), or, when
// they do not, how many of them begin one before it breaks off (at least one):
// the part a single replacement mark stands for.
std::size_t sequenceAt(std::string_view bytes, std::size_t i, bool& valid)
{
    // Needs i < bytes.size(). Unsigned, because a signed char would make bytes from 0x80 up
    // negative and pass the ASCII test.
    const auto c = static_cast<unsigned char>(bytes[i]);
    valid = true;
    if (c < 0x80)
        return 1;
    std::size_t extra = 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF; the others are 80-BF.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out: they could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5-FF. Counting it as one byte keeps the callers'
        // loops moving.
        valid = false;
        return 1;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if (i + k >= bytes.size()) {
            valid = false;
            return k;
        }
        // The byte that breaks the sequence is not counted, so it is read again as a possible
        // start: E2 82 41 gives 2, then 41 stands as "A".
        const auto cc = static_cast<unsigned char>(bytes[i + k]);
        if (cc < low || cc > high) {
            valid = false;
            return k;
        }
        // Only the second byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    return extra + 1;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        bool valid = false;
        i += sequenceAt(bytes, i, valid);
        if (!valid)
            return false;
    }
    return true;
}

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at)
{
    bool valid = false;
    const std::size_t n = sequenceAt(bytes, at, valid);
    return valid ? n : 0;
}

std::string showableUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        bool valid = false;
        const std::size_t n = sequenceAt(bytes, i, valid);
        if (valid)
            out.append(bytes.substr(i, n));
        else
            out.append("\xEF\xBF\xBD");
        i += n;
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // E9 becomes C3 A9: the top two bits go into the lead byte, the low six into the
            // second.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string decodeText(std::string_view bytes)
{
    // Decided for the whole text: a single invalid byte makes all of it Latin-1.
    return isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
    // The char8_t string tells the path that its bytes are UTF-8, not the platform's narrow
    // encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathToUtf8(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::vector<std::string> lastLines(std::string_view tail, bool cut, std::size_t count)
{
    // Without a newline, npos + 1 wraps to 0 and the whole tail stays.
    if (cut) // begin at a whole line
        tail.remove_prefix(std::min(tail.size(), tail.find('\n') + 1));
    const std::string text = decodeText(tail);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    // With 5 lines and a count of 2, the first 3 go.
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

} // namespace kestrune
