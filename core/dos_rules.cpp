/*
 * Checks whether a program, its folder and its arguments can be handed to DOS, and words the
 * refusal for the user when they cannot. dosCommandProblem ties the rules together: it tests names
 * with isDosName, builds replacement names with dosNameLike and passes each argument through
 * dosOptionProblem. An empty string means no problem, and the first problem found ends the check.
 * batchLine stands apart and only escapes text. Nothing here keeps state or touches the disk.
 */
#include "core/dos_rules.h"

#include "core/ascii.h"
#include "core/utf8.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace kestrune {

bool isDosName(std::string_view name)
{
    // Splitting at the first dot leaves a second one in the extension, where the character test
    // refuses it: A.B.C fails.
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3
        || (dot != std::string_view::npos && extension.empty()))
        return false;
    // strchr also finds the terminating zero of its string, so a NUL character has to be ruled out
    // first.
    auto allowed = [](char c) { return isAsciiAlnum(c) || (c != '\0' && std::strchr("!#$%'()-@^_`{}~", c)); };
    for (std::string_view part : {base, extension})
        for (char c : part)
            if (!allowed(c))
                return false;
    // Only the base is compared, in upper case, so nul.txt is refused just as NUL is.
    std::string device;
    for (char c : base)
        device += asciiUpper(c);
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
                                 "LPT1", "LPT2", "LPT3"})
        if (device == reserved)
            return false;
    return true;
}

std::string dosNameLike(std::string_view name, std::string_view fallback)
{
    // Here the last dot counts, unlike in isDosName: my.map.v2 becomes MYMAP.V2, the inner dot
    // being dropped by keep.
    const std::size_t dot = name.rfind('.');
    auto keep = [](std::string_view part, std::size_t most) {
        std::string kept;
        for (char c : part)
            if ((isAsciiAlnum(c) || c == '_' || c == '-') && kept.size() < most)
                kept += asciiUpper(c);
        return kept;
    };
    std::string base = keep(name.substr(0, dot), 8);
    if (base.empty())
        base = fallback;
    const std::string extension = dot == std::string_view::npos ? std::string() : keep(name.substr(dot + 1), 3);
    std::string suggestion = extension.empty() ? base : base + '.' + extension;
    if (!isDosName(suggestion)) { // a device name such as NUL
        // Cutting to seven characters leaves room for the digit within the eight allowed: nul.map
        // gives NUL1.MAP.
        base.resize(std::min<std::size_t>(base.size(), 7));
        suggestion = base + '1' + (extension.empty() ? "" : '.' + extension);
    }
    return suggestion;
}

std::string dosOptionProblem(std::string_view option)
{
    if (option.empty())
        return "DOS cannot pass an empty option";
    // Unsigned, so that bytes from 0x80 up fall under the c >= 0x7F test instead of turning
    // negative where char is signed.
    for (unsigned char c : option) {
        if (c == ' ' || c == '\t')
            return "DOS would split it at the blank into separate options";
        if (c < 0x20 || c >= 0x7F)
            return "a DOS command line carries only plain ASCII letters, digits and signs";
        if (std::strchr("<>|&\"", c))
            return std::string("the sign ") + char(c) + " has a meaning of its own on a DOS command line";
    }
    return {};
}

std::string batchLine(std::string_view text)
{
    std::string line;
    for (char c : text) {
        line += c;
        if (c == '%')
            line += '%';
    }
    return line;
}

std::string dosCommandProblem(const LaunchCommand& command, const std::string& name, const std::string& folder)
{
    // The messages show the names readably; their own bytes may not be UTF-8.
    if (!isDosName(name))
        return showableUtf8(name) + " cannot be started in DOSBox: its name is not a DOS file name (at most 8 "
                      "letters or digits, a dot and at most 3 more). Rename it to "
            + dosNameLike(name, "SW") + ".";
    for (unsigned char c : folder)
        if (c == '"' || c < 0x20 || c == 0x7F)
            return "The game folder " + showableUtf8(folder) + " cannot be given to DOSBox as drive C: its path holds "
                + (c == '"' ? "a double quote" : "a control character") + ". Move the game to another folder.";

    const auto& arguments = command.arguments;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty list; a trailing
    // -map has no value to check. This runs before the general option check so that a map name
    // with a blank gets the advice to rename it.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-map" && !isDosName(arguments[i + 1]))
            return "The map " + showableUtf8(arguments[i + 1]) + " cannot be given to the DOS program " + name
                + ": its name is not a DOS file name (at most 8 letters or digits, a dot and at most 3 "
                  "more, no blanks). Copy or rename the map to a name such as "
                + dosNameLike(arguments[i + 1], "MYMAP") + " and choose it again.";
    std::size_t tail = 0;
    for (const std::string& argument : arguments) {
        const std::string problem = dosOptionProblem(argument);
        if (!problem.empty())
            return "The option \"" + showableUtf8(argument) + "\" cannot be given to the DOS program " + name + ": "
                + problem + ". Change the start level or skill level text.";
        // One blank goes before each argument: -map and A.MAP make 5 + 6 = 11. A tail of exactly
        // kDosTailMost still passes.
        tail += 1 + argument.size();
    }
    if (tail > kDosTailMost)
        return "The command line for the DOS program " + name + " would be " + std::to_string(tail)
            + " characters long, and DOS takes at most " + std::to_string(kDosTailMost)
            + ". Shorten the start level or skill level text.";
    return {};
}

} // namespace kestrune
