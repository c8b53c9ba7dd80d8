#pragma once
// The command text the user is shown (the tooltip of "here") and may paste
// into a terminal: the program and its arguments written so that this
// system's command line reads them back exactly as they are started. Every
// command text is built here.

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// A word as a POSIX shell reads it back: unchanged when it holds only
// characters the shell takes literally, otherwise in single quotes, each
// single quote of it written '\''. A word that is not UTF-8 (a file name's
// own bytes) is written in $'...' instead, each byte that is no part of a
// UTF-8 character as \ooo, each \ and ' after a backslash: the form bash's
// printf %q and ls write, which bash, zsh and ksh read back, as POSIX.1-2024
// has every shell do (dash 0.5.12, Debian 12's /bin/sh, takes it literally).
// Such a byte in single quotes would be lost the moment the text is shown.
std::string quotePosixWord(std::string_view word);

// An argument as CommandLineToArgvW and the C runtime read it back:
// unchanged unless it is empty or holds a blank, a tab or a double quote;
// then quoted, with a backslash before each quote and the backslashes that
// precede a quote (or the closing quote) doubled.
std::string quoteWindowsArgument(std::string_view argument);

// The program, then each argument, one blank apart, each quoted by this
// system's rules: a POSIX shell's, or on Windows the command line's (where the
// program's name is read up to the next quote, without escapes).
std::string commandText(std::string_view program, const std::vector<std::string>& arguments);

// A variable set for the program, NAME=value, as it is shown in front of the
// command: its value quoted as an argument is.
std::string environmentText(std::string_view assignment);

} // namespace kestrune
