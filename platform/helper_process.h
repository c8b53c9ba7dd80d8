#pragma once
// Reads that may never end, run apart from the program. A file system that
// does not answer (a stuck FUSE or network mount) keeps whoever asks it in
// the kernel for good, and a thread held so keeps the whole process from
// ending. So the lists' folders, the viewer's settings file and the first
// start's search are read in a helper process: the program's own executable,
// run again with a hidden first argument, which streams what it reads back
// through a pipe. The caller waits on the pipe, with a stop and a time limit
// on the helper's silence; a helper that is not wanted any more, or says
// nothing for too long, is killed and never waited for.
//
// On Windows the same calls read on the calling thread (platform/win).

#include "core/game_finder.h"
#include "platform/folder_names.h"
#include "platform/helper_silence.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// main()'s first call, before any Qt object is made: when argv asks for a
// helper's work, does it and returns the exit status; otherwise -1.
int runHelperIfAsked(int argc, char** argv);

// readFolderNames, read in a helper. Blocks while the helper reads, but no
// longer than helperSilence() without a word from it; stop is asked every few
// hundredths of a second and, once it says yes, ends the read (cancelled set).
FolderNames readFolderNamesApart(const QByteArray& folder, bool wantFolders, const std::vector<NameFilter>& filters,
                                 const std::function<bool()>& stop);

// What the first start's search takes of the system besides the home folder.
struct SearchSystem {
    std::string path; // the PATH text the ports are looked for in (pathVariable() for this process's)
    std::filesystem::path root; // the folder the system's usr lies in ("/"); empty for none of its folders
};

// The first start's search of the home folder home, with this process's
// environment when withEnvironment, else none: the ports on system's PATH
// (findPortsOnPath), then gameSearchRoots with system's root, searched by
// findGameFolders with the default bounds and those ports. A place that
// does not end in time (its file system does not answer) is given up, its
// helper killed, and the search goes on with the next place in a new one;
// a PATH that does not answer counts as one without ports. found is told of
// each game folder as it is found; the result holds them too, each once.
FinderResult
findInstalledGamesApart(const std::filesystem::path& home, bool withEnvironment, const std::atomic<bool>& cancel,
                        const std::function<void(const std::filesystem::path&, const FoundProgram&)>& found = {},
                        const SearchSystem& system = {});

// The viewer's read of the game's settings file in the game folder folder
// (with its trailing separator) for the stored program: the first of
// gameConfigFiles that exists, the folder's own when none does. Paths are
// UTF-8.
struct GameConfigRead {
    enum Outcome { Read, Unchanged, CannotOpen, NotRegular, TooLarge, CannotRead, NoAnswer, Stopped };
    Outcome outcome = Read;
    std::string file; // the file chosen; empty when NoAnswer came before the choice
    std::string other; // the port's own file when the one chosen is not there either, else empty
    std::string why; // the system's reason for CannotOpen, CannotRead and NoAnswer
    std::uint64_t size = 0; // TooLarge: the file's size
};
// What is read is handed over as it comes: the file chosen, then the count
// of its line breaks (kestrune::LineBreakCounter), then its bytes in pieces,
// in order, the last piece marked. chosen may be left empty.
struct GameConfigPieces {
    std::function<void(const std::string& file)> chosen;
    std::function<void(std::size_t lineBreaks)> begin;
    std::function<void(std::string_view bytes, bool last)> piece;
};
// shown is the file the viewer shows already: when it is the one chosen,
// nothing is read (Unchanged). Files above mostBytes are not read (TooLarge).
GameConfigRead readGameConfigHere(const std::string& folder, const std::string& program, const std::string& shown,
                                  std::uint64_t mostBytes, const GameConfigPieces& pieces);
GameConfigRead readGameConfigApart(const std::string& folder, const std::string& program, const std::string& shown,
                                   std::uint64_t mostBytes, const GameConfigPieces& pieces,
                                   const std::function<bool()>& stop);

// Reaps, without blocking, the helpers let go of that have ended; returns
// how many are not reaped yet, those still being read included. Each is
// reaped as soon as it ends anyway, on the reaper's thread (posix/reaper.h);
// this is done on each new helper's start too, should no thread have been
// had for that.
std::size_t reapHelpers();

} // namespace kestrune::platform
