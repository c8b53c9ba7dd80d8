#pragma once
// How the viewer shows the game's sw.cfg: its bytes as Latin-1, each line
// break of the file (CR LF, a lone CR or a lone LF) one paragraph or line
// separator. The text box lays a paragraph out whole as soon as any of it
// shows, and pays for every paragraph it holds; so lines are joined into
// paragraphs of several lines (at most about kMostParagraphs of them), a
// paragraph ends once it is kParagraphChars long, and a longer line is cut
// into pieces, after a blank where it has one.
//
// The file is read in two passes of pieces of any size: the first counts its
// line breaks, the second turns it into text piece by piece, so neither pass
// needs the whole file at once.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

inline constexpr std::size_t kMostParagraphs = 8192;
inline constexpr std::size_t kParagraphChars = 4096;
inline constexpr char16_t kParagraphSeparator = u'\u2029';
inline constexpr char16_t kLineSeparator = u'\u2028';

class LineBreakCounter {
public:
    void feed(std::string_view piece);
    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
    bool afterCr_ = false;
};

class ConfigTextSplitter {
public:
    // breaks: the file's line breaks, as LineBreakCounter counted them.
    explicit ConfigTextSplitter(std::size_t breaks);
    // Appends the text of the next piece to out; last marks the file's end.
    void feed(std::string_view piece, bool last, std::u16string& out);

private:
    void line(std::string_view text, bool complete, std::u16string& out);
    void separate(std::u16string& out);

    std::size_t linesPerParagraph_;
    std::size_t lines_ = 0;
    std::size_t chars_ = 0;
    std::string carry_; // the start of a line that goes on in the next piece
    bool skipLf_ = false; // the piece before ended with a CR
};

// The whole file in one go.
std::u16string configText(std::string_view bytes);

} // namespace kestrune
