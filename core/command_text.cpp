#include "core/command_text.h"

#include "core/utf8.h"

namespace kestrune {

namespace {

// A word that is not UTF-8 in $'...': there \ooo is the byte of that octal
// value (three digits, so a digit after it stays a digit), the only form that
// survives the text's being shown. What is UTF-8 in it stays as it is.
std::string dollarQuoted(std::string_view word)
{
    std::string out = "$'";
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t valid = utf8SequenceLength(word, i);
        if (valid == 0) {
            const auto c = static_cast<unsigned char>(word[i++]);
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
            continue;
        }
        if (word[i] == '\\' || word[i] == '\'')
            out += '\\';
        out.append(word.substr(i, valid));
        i += valid;
    }
    out += '\'';
    return out;
}

} // namespace

std::string quotePosixWord(std::string_view word)
{
    if (!isValidUtf8(word))
        return dollarQuoted(word);
    // Letters, digits and these signs mean nothing to the shell anywhere in a
    // word; '=' is left out, since a first word NAME=value is an assignment.
    auto literal = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("@%+:,./_-").find(c) != std::string_view::npos;
    };
    bool plain = !word.empty();
    for (const char c : word)
        plain = plain && literal(c);
    if (plain)
        return std::string(word);

    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
    return out;
}

std::string quoteWindowsArgument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);

    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        // Backslashes are held back until the next character shows how many to write: one before a
        // double quote becomes three, then the quote; one before a letter stays one.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end would otherwise escape the closing quote.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string commandText(std::string_view program, const std::vector<std::string>& arguments)
{
#ifdef _WIN32
    const bool quoteProgram = program.empty() || program.find_first_of(" \t") != std::string_view::npos;
    std::string text = quoteProgram ? '"' + std::string(program) + '"' : std::string(program);
    for (const std::string& argument : arguments)
        text += ' ' + quoteWindowsArgument(argument);
#else
    std::string text = quotePosixWord(program);
    for (const std::string& argument : arguments)
        text += ' ' + quotePosixWord(argument);
#endif
    return text;
}

std::string environmentText(std::string_view assignment)
{
    // Only the first '=' splits, so A=b=c has the value b=c. Without any '=', the whole text is
    // the name and the value is written as an empty quoted word.
    const std::size_t equals = assignment.find('=');
    const std::string_view name = assignment.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : assignment.substr(equals + 1);
#ifdef _WIN32
    return std::string(name) + "=" + quoteWindowsArgument(value);
#else
    return std::string(name) + "=" + quotePosixWord(value);
#endif
}

} // namespace kestrune
