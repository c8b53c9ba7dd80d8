#pragma once
// What kind of program a file holds, told from its first bytes: a program of
// this system, or one that needs a runner (Wine for Windows programs, DOSBox
// for DOS programs).

#include <string>

namespace kestrune::platform {

enum class ProgramKind {
    Native,  // an ELF file or a script with #!: started directly
    Windows, // MZ with a PE header at the offset in 0x3C
    Dos,     // MZ without one: a plain DOS program or a DOS extender's (LE, LX)
    Unknown, // anything else, or a file that cannot be read
};

// path is UTF-8; a relative path is taken from the current directory.
ProgramKind programKind(const std::string& path);

} // namespace kestrune::platform
