/*
 * Turns key/value text into a tree of KeyValue nodes and picks library folders out of such a tree.
 * The lexer walks the text once, front to back, and hands out tokens; the parser pairs texts into
 * key and value and keeps a stack of the blocks still open, so that a new node lands in the
 * innermost one. Malformed text raises no error: the tree built so far is the result.
 */
#include "core/key_values.h"

#include "core/ascii.h"
#include "core/launch_command.h"

#include <algorithm>

namespace kestrune {
namespace {

// Deeper nesting than any real file has is read as a damaged file.
constexpr std::size_t kMaxDepth = 32;

enum class Token { End, Text, Open, Close };

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) { }

    // The next token; a Text token's text is in text().
    Token next()
    {
        for (;;) {
            skipBlanksAndComments();
            if (at_ >= text_.size())
                return Token::End;
            const char c = text_[at_];
            if (c == '{') {
                ++at_;
                return Token::Open;
            }
            if (c == '}') {
                ++at_;
                return Token::Close;
            }
            // The search stops at a line end too, so an unclosed condition costs only the rest of
            // its line. A bracket counts only where a token could start: inside a bare word it is
            // an ordinary character.
            if (c == '[') { // a condition such as [$WIN32]: not part of the data
                const std::size_t end = text_.find_first_of("]\r\n", at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
                continue;
            }
            if (c == '"')
                readQuoted();
            else
                readBare();
            return Token::Text;
        }
    }

    const std::string& text() const { return token_; }

private:
    void skipBlanksAndComments()
    {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++at_;
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    void readQuoted()
    {
        token_.clear();
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            // The escaped character is consumed together with its backslash, so an escaped quote
            // does not end the text and "C:\\new" gives C:\new, not a line break. A backslash that
            // is the very last character is kept.
            if (c == '\\' && at_ < text_.size()) {
                const char e = text_[at_++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e; // \\ and \" stand for themselves
            }
            token_ += c;
        }
        if (at_ < text_.size())
            ++at_; // the closing quote; an unclosed one runs to the end
    }

    void readBare()
    {
        // next() has already ruled out blanks, braces and quotes here, so at least one character
        // is taken and the lexer moves on. A // inside a word does not end it.
        const std::size_t end = text_.find_first_of(" \t\r\n\f\v{}\"", at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        token_.assign(text_.substr(at_, stop - at_));
        at_ = stop;
    }

    // Only a view: the text given to the constructor must outlive the lexer.
    std::string_view text_;
    std::size_t at_ = 0;
    std::string token_;
};

} // namespace

// The result points into children, so it holds only until that vector is changed or destroyed.
const KeyValue* KeyValue::find(std::string_view childKey) const
{
    const auto it = std::find_if(children.begin(), children.end(),
                                 [&](const KeyValue& c) { return equalsIgnoringCase(c.key, childKey); });
    return it == children.end() ? nullptr : &*it;
}

std::vector<KeyValue> parseKeyValues(std::string_view text)
{
    std::vector<KeyValue> top;
    // The blocks being read, outermost first; each points into its parent.
    std::vector<std::vector<KeyValue>*> open {&top};
    Lexer lexer(text);
    std::string key;
    bool haveKey = false;
    for (;;) {
        const Token t = lexer.next();
        if (t == Token::End)
            break;
        std::vector<KeyValue>& here = *open.back();
        switch (t) {
        case Token::Text:
            if (!haveKey) {
                key = lexer.text();
                haveKey = true;
            } else {
                here.push_back({std::move(key), lexer.text(), {}, false});
                haveKey = false;
            }
            break;
        case Token::Open:
            // The stack also counts the top list: 32 nested blocks are accepted, and the brace
            // that would open the 33rd ends the parse with what has been read.
            if (open.size() > kMaxDepth)
                return top;
            // A brace with no key before it opens a block with an empty key. The key is moved
            // from, so haveKey must be cleared before the next text.
            here.push_back({haveKey ? std::move(key) : std::string(), {}, {}, true});
            haveKey = false;
            // This pointer stays good because nothing is added to the parent list until the block
            // is popped; growing that list earlier could move the nodes.
            open.push_back(&here.back().children);
            break;
        case Token::Close:
            haveKey = false; // a key without a value is dropped
            // The top list is never popped, so open.back() exists even after a stray brace.
            if (open.size() > 1)
                open.pop_back();
            break;
        case Token::End:
            break;
        }
    }
    return top;
}

std::vector<std::string> steamLibraryPaths(std::string_view vdf)
{
    std::vector<std::string> paths;
    for (const KeyValue& top : parseKeyValues(vdf)) {
        if (!top.isBlock || !equalsIgnoringCase(top.key, "libraryfolders"))
            continue;
        for (const KeyValue& entry : top.children) {
            // Other settings may stand beside the numbered entries. An empty key is ruled out by
            // hand, since all_of is true for an empty range.
            const bool numbered = !entry.key.empty()
                && std::all_of(entry.key.begin(), entry.key.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!numbered)
                continue;
            std::string path;
            if (!entry.isBlock)
                path = entry.value;
            else if (const KeyValue* p = entry.find("path"); p && !p->isBlock)
                path = p->value;
            // Repeated paths keep their first place in the order. The comparison is exact, so two
            // spellings that differ in case both stay.
            if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(path);
        }
    }
    return paths;
}

} // namespace kestrune
