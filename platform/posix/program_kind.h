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

// The interpreter that the "#!" line of the script at path names, as the
// system reads it: the first word after "#!" (UTF-8); empty when path is no
// such script or names none.
std::string scriptInterpreter(const std::string& path);

// What is known to keep the program at path (UTF-8) from starting directly
// in workingFolder, before trying: the folder it lies in is a file, or it is
// a script whose interpreter is missing or cannot be run. An empty text when
// nothing is; otherwise a message naming the program and the reason.
std::string directStartProblem(const std::string& path, const std::string& workingFolder);

} // namespace kestrune::platform
