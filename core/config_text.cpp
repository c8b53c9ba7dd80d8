/*
 * Turns raw bytes into UTF-16 text whose line breaks become paragraph or line separators. The
 * number of breaks must be known first, because the splitter's constructor derives from it how
 * many lines share a paragraph. After that, feed finds the breaks, line copies and cuts the text,
 * and separate picks the separator. An unfinished line and a CR at a piece's end are remembered
 * between calls, so the result does not depend on where the pieces were divided.
 */
#include "core/config_text.h"

#include <algorithm>

namespace kestrune {

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

} // namespace

void LineBreakCounter::feed(std::string_view piece)
{
    for (char c : piece) {
        // CR LF counts once, at its CR. afterCr_ outlives the call, so a pair divided between two
        // pieces still counts once.
        if (c == '\r' || (c == '\n' && !afterCr_))
            ++count_;
        afterCr_ = c == '\r';
    }
}

// Adding 1 keeps the result above zero and rounds up: 20000 breaks give 20000 / 8192 + 1 = 3 lines
// per paragraph, about 6667 paragraphs.
ConfigTextSplitter::ConfigTextSplitter(std::size_t breaks) : linesPerParagraph_(breaks / kMostParagraphs + 1) {}

void ConfigTextSplitter::separate(std::u16string& out)
{
    // The cuts inside a long line come through here too and count as lines.
    const bool paragraphEnds = ++lines_ >= linesPerParagraph_ || chars_ >= kParagraphChars;
    out.push_back(paragraphEnds ? kParagraphSeparator : kLineSeparator);
    if (paragraphEnds)
        lines_ = chars_ = 0;
}

// Shows text, a line or the start of one; the start of an incomplete line is
// kept back once it is no longer than a paragraph, as its cut depends on what follows.
void ConfigTextSplitter::line(std::string_view text, bool complete, std::u16string& out)
{
    // Latin-1: every byte is the character of the same number.
    auto copy = [&](std::string_view part) {
        for (char c : part)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        chars_ += part.size();
    };
    while (text.size() > kParagraphChars) {
        std::size_t cut = kParagraphChars;
        std::size_t blank = cut;
        // Looks backwards for the last blank in the first kParagraphChars characters; it stays at
        // the end of the piece. With none, the cut falls at the full length, so each round removes
        // something.
        while (blank > 0 && text[blank - 1] != ' ' && text[blank - 1] != '\t')
            --blank;
        if (blank > 0)
            cut = blank;
        copy(text.substr(0, cut));
        separate(out);
        text.remove_prefix(cut);
    }
    if (complete)
        copy(text);
    else
        carry_.assign(text);
}

void ConfigTextSplitter::feed(std::string_view piece, bool last, std::u16string& out)
{
    out.reserve(out.size() + piece.size() + piece.size() / (kParagraphChars / 2) + 2);
    if (skipLf_ && !piece.empty()) {
        if (piece.front() == '\n')
            piece.remove_prefix(1);
        skipLf_ = false;
    }

    while (true) {
        const auto lineEnd = std::find_if(piece.begin(), piece.end(), isBreak);
        const std::string_view text = piece.substr(0, static_cast<std::size_t>(lineEnd - piece.begin()));
        const bool ends = lineEnd != piece.end();
        if (!carry_.empty()) {
            // The kept text is moved out first, since line may write carry_ again while still
            // reading from its argument.
            std::string joined = std::move(carry_);
            carry_.clear();
            joined.append(text);
            line(joined, ends || last, out);
        } else {
            line(text, ends || last, out);
        }
        if (!ends)
            return;
        std::size_t used = text.size() + 1;
        if (*lineEnd == '\r') {
            if (used < piece.size() && piece[used] == '\n')
                ++used;
            else if (used == piece.size() && !last)
                skipLf_ = true;
        }
        piece.remove_prefix(used);
        separate(out);
        if (piece.empty() && last)
            return;
    }
}

std::u16string configText(std::string_view bytes)
{
    LineBreakCounter counter;
    counter.feed(bytes);
    ConfigTextSplitter splitter(counter.count());
    std::u16string text;
    splitter.feed(bytes, true, text);
    return text;
}

} // namespace kestrune
