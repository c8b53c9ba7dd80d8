#pragma once
// The Setup page's save: the game folder and its program written to
// Kestrune.cfg, in a helper process (helper_job.h), so that neither the
// write and its flush to disk nor a look at the game folder holds the window.

#include "core/native_path.h"
#include "platform/helper_job.h"

#include <optional>
#include <string>

namespace kestrune::platform {

struct FolderStored {
    std::string program; // what was stored as the program
    std::string problem; // why nothing was stored; empty when it was
};

// Stores folder in file with program when one is given, else with what
// programToStore gives for chosen (the file double-clicked last). The
// helper's silence is its limit: a file system that does not answer is the
// problem then, naming the place.
FolderStored storeGameFolderApart(const std::string& file, const NativePath& folder,
                                  const std::optional<std::string>& program, const std::string& chosen);

// The job itself. Request: the file, the folder's bytes, whether a program
// is given, it, the file chosen. Result: the program stored, the problem.
JobFields storeJob(const JobFields& request, const JobNote& note);

} // namespace kestrune::platform
