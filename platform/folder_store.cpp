/*
 * Saves the game folder through a helper process: storeGameFolderApart packs the request, storeJob
 * unpacks it and does the work, and the two strings it returns become a FolderStored. Fields carry
 * no names, so both sides must write and read them in the same order.
 */
#include "platform/folder_store.h"

#include "core/game_folder_store.h"
#include "core/game_programs.h"
#include "core/utf8.h"

#include <exception>

namespace kestrune::platform {

JobFields storeJob(const JobFields& request, const JobNote& note)
{
    JobReader in(request);
    const std::string file = in.text();
    const NativePath folder(in.text());
    const bool given = in.flag();
    const std::string program = in.text();
    const std::string chosen = in.text();
    // Noted before programToStore looks at the folder; the caller compares this exact word to tell
    // which place went silent.
    note("folder");
    const std::string stored = given ? program : programToStore(folder.bytes(), chosen);
    note("file:" + file);
    const std::string problem = storeGameFolder(pathFromUtf8(file), folder, stored);
    return JobWriter().text(stored).text(problem).take();
}

FolderStored storeGameFolderApart(const std::string& file, const NativePath& folder,
                                  const std::optional<std::string>& program, const std::string& chosen)
{
    // The flag keeps a program given as "" apart from none given, since value_or sends "" for
    // both.
    const JobAnswer answer = runJobApart(
        "store",
        JobWriter().text(file).text(folder.bytes()).flag(program.has_value()).text(program.value_or("")).text(chosen)
            .take());
    if (answer.done()) {
        try {
            JobReader in(answer.result);
            FolderStored stored;
            stored.program = in.text();
            stored.problem = in.text();
            return stored;
        } catch (const std::exception&) {
        }
        // Reached when unpacking threw, so a half-read answer is never returned.
        return {{}, "Could not store the game folder in " + file
                        + ": the helper process that writes it answered in a way Kestrune does not understand."};
    }
    // Must precede the general NoAnswer case, which blames the settings file.
    if (answer.outcome == JobAnswer::NoAnswer && answer.where == "folder")
        return {{}, "Could not store the game folder " + folder.shown() + ": its file system does not answer."};
    if (answer.outcome == JobAnswer::NoAnswer)
        return {{}, "Could not store the game folder in " + file + ": its file system does not answer."};
    return {{}, "Could not store the game folder in " + file + ": " + answer.why + "."};
}

} // namespace kestrune::platform
