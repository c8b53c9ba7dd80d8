// Windows has no helper process: the reads run on the calling thread, which
// is one of the program's workers (a drive that does not answer holds it, as
// it would any Windows program's).

#include "platform/helper_process.h"
#include "platform/installed_ports.h"

namespace kestrune::platform {

int runHelperIfAsked(int, char**) { return -1; }

std::size_t reapHelpers() { return 0; }

FolderNames readFolderNamesApart(const QByteArray& folder, bool wantFolders, const std::vector<NameFilter>& filters,
                                 const std::function<bool()>& stop)
{
    return readFolderNames(folder, wantFolders, filters, stop);
}

FinderResult
findInstalledGamesApart(const std::filesystem::path& home, bool withEnvironment, const std::atomic<bool>& cancel,
                        const std::function<void(const std::filesystem::path&, const FoundProgram&)>& found,
                        const SearchSystem& system)
{
    const Environment env
        = withEnvironment ? processEnvironment() : Environment([](const char*) { return std::string(); });
    FinderProgress progress;
    progress.found = found;
    const std::vector<FoundProgram> ports = installedPorts(system.path, system.root);
    return findGameFolders(gameSearchRoots(home, env, system.root), {}, &cancel, progress, 0, ports);
}

GameConfigRead readGameConfigApart(const std::string& folder, const std::string& program, const std::string& shown,
                                   std::uint64_t mostBytes, const GameConfigPieces& pieces,
                                   const std::function<bool()>&)
{
    return readGameConfigHere(folder, program, shown, mostBytes, pieces);
}

} // namespace kestrune::platform
