// The helper process on POSIX systems: the program's own executable
// (/proc/self/exe), started with posix_spawn and the hidden first argument,
// its standard output a pipe. It writes records (a tag byte, a length, the
// bytes) and a last 'Z' record before it ends. The caller polls the pipe; a
// helper not wanted any more gets SIGKILL. Once its caller is done with it,
// a helper is let go (posix/reaper.h) and reaped as soon as it has ended,
// never waited for: one stuck in the kernel ends whenever its file system
// lets it, holding nothing of the program. Each helper also dies with
// the thread that started it (PR_SET_PDEATHSIG), so none outlives the program.

#include "platform/helper_job.h"
#include "platform/helper_process.h"
#include "platform/installed_ports.h"
#include "platform/posix/reaper.h"
#include "platform/posix/start_parts.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kestrune::platform {

namespace {

constexpr std::size_t kHeader = 5; // the tag, then the length in four bytes
constexpr auto kPollSlice = std::chrono::milliseconds(40);

// The helper's side: records into standard output, in blocks, and at least
// every tenth of a second while it works, so that the caller hears it is
// alive. A write that fails means nobody listens any more: the helper ends.
class RecordOut {
public:
    void put(char tag, std::string_view bytes, bool now = false)
    {
        const auto length = static_cast<std::uint32_t>(bytes.size());
        buffer_.push_back(tag);
        buffer_.append(reinterpret_cast<const char*>(&length), sizeof length);
        buffer_.append(bytes);
        const auto time = std::chrono::steady_clock::now();
        if (now || buffer_.size() >= (1u << 16) || time - flushed_ > std::chrono::milliseconds(100)) {
            flush();
            flushed_ = time;
        }
    }
    void flush()
    {
        for (std::size_t at = 0; at < buffer_.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + at, buffer_.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(3);
            at += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }
    void end(std::string_view how = {}) { put('Z', how, true); }

private:
    std::string buffer_;
    std::chrono::steady_clock::time_point flushed_ = std::chrono::steady_clock::now();
};

// The caller's side of one helper.
class HelperRun {
public:
    enum class Next { Record, End, Silent, Stopped, Broken };

    explicit HelperRun(const std::vector<std::string>& args)
    {
        reapHelpers();
        // A helper starts none of its own. So an executable whose main() does
        // not hand its arguments to runHelperIfAsked (and so runs whole when
        // asked to be a helper) starts no helpers in turn, nor do its children.
        if (std::getenv(kHelperMark)) {
            error_ = "a helper process starts no helper of its own";
            return;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        // Never destroyed, as the list above.
        static const std::string& self = *new std::string([] {
            std::error_code ec;
            const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
            return ec ? std::string("kestrune") : exe.string();
        }());
        const std::string parent = std::to_string(::getpid());
        std::vector<char*> argv {const_cast<char*>(self.c_str()), const_cast<char*>(kHelperArgument),
                                 const_cast<char*>(parent.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The running program itself, even should its file have been replaced.
        std::vector<char*> envp {const_cast<char*>(kHelperMarkSet)};
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        const int err = ::posix_spawn(&pid_, "/proc/self/exe", &actions, &attributes, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        if (err != 0) {
            ::close(ends[0]);
            pid_ = -1;
            error_ = std::strerror(err);
            return;
        }
        fd_ = ends[0];
        keepChild(pid_);
    }

    ~HelperRun()
    {
        if (pid_ > 0 && !ended_)
            ::kill(pid_, SIGKILL); // not reaped yet, so the pid is still this helper's
        if (fd_ >= 0)
            ::close(fd_);
        letGoOfChild(pid_); // reaped now, or by the reaper once it has ended
    }

    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    // Why the helper could not be started; empty when it was.
    const std::string& error() const { return error_; }

    // The next record; End after the helper's last one. Silent when the
    // helper says nothing for silence, Stopped once stop says yes, Broken
    // when the helper ended without its last record.
    Next next(char& tag, std::string& bytes, std::chrono::milliseconds silence, const std::function<bool()>& stop)
    {
        if (fd_ < 0 || ended_)
            return Next::Broken;
        auto deadline = std::chrono::steady_clock::now() + silence;
        for (;;) {
            if (buffer_.size() - at_ >= kHeader) {
                std::uint32_t length = 0;
                std::memcpy(&length, buffer_.data() + at_ + 1, sizeof length);
                if (buffer_.size() - at_ >= kHeader + length) {
                    tag = buffer_[at_];
                    bytes.assign(buffer_, at_ + kHeader, length);
                    at_ += kHeader + length;
                    if (tag == 'Z') {
                        ended_ = true;
                        return Next::End;
                    }
                    return Next::Record;
                }
            }
            if (eof_)
                return Next::Broken;
            if (stop && stop())
                return Next::Stopped;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return Next::Silent;
            const auto wait = std::min<std::chrono::steady_clock::duration>(deadline - now, kPollSlice);
            pollfd p {fd_, POLLIN, 0};
            const int ready = ::poll(
                &p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
            if (ready < 0 && errno != EINTR)
                return Next::Broken;
            if (ready <= 0)
                continue;
            if (at_ > 0 && at_ == buffer_.size()) {
                buffer_.clear();
                at_ = 0;
            } else if (at_ > (1u << 20)) {
                buffer_.erase(0, at_);
                at_ = 0;
            }
            char block[1 << 16];
            const ssize_t n = ::read(fd_, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                eof_ = true;
                continue;
            }
            buffer_.append(block, static_cast<std::size_t>(n));
            deadline = std::chrono::steady_clock::now() + silence;
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string error_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool eof_ = false;
    bool ended_ = false;
};

std::string helperProblem(const std::string& why) { return "the helper process could not be started (" + why + ")"; }

// The helper's works.

int listNames(const std::vector<std::string>& args, RecordOut& out)
{
    if (args.size() != 1)
        return 2;
    const QString why = folderEntries(QByteArray::fromStdString(args[0]), [&](std::string_view name, bool isFolder) {
        out.put(isFolder ? 'd' : 'f', name);
        return true;
    });
    if (!why.isEmpty())
        out.put('E', why.toStdString());
    out.end();
    return 0;
}

// A port the caller has found already, as storedName gives it.
FoundProgram portFoundAt(const std::string& path, const std::string& flatpak)
{
    if (path == storedName(razeFlatpak({}))) // its path is the flatpak program, empty until told
        return razeFlatpak(flatpak);
    const fs::path file(path);
    const std::string name = file.filename().string();
    const GameProgramName* program = gameProgramNamed(name);
    return program ? FoundProgram {path, name, program->port, program->native, false, {}, {}, {}} : FoundProgram {};
}

// The search: the home folder, "1" for this process's environment, the first
// place, the system's root, then "?" and the PATH text the ports are looked
// for in, or "=", the flatpak program ("-" for none) and the ports found
// already. Records: 'V' a port (storedName), then for the Flatpak 'v' the
// flatpak program, 'T' all ports told, 'R' the number of places, 'P' a
// place begun, 'F' a game folder, 'D' a folder of the data alone: the index
// of the port that starts it, a blank, the folder.
int searchGames(const std::vector<std::string>& args, RecordOut& out)
{
    if (args.size() < 5 || (args[4] == "?" && args.size() != 6) || (args[4] != "?" && args[4] != "=")
        || (args[4] == "=" && args.size() < 6))
        return 2;
    const Environment env
        = args[1] == "1" ? processEnvironment() : Environment([](const char*) { return std::string(); });
    const fs::path root(args[3]);
    std::vector<FoundProgram> ports;
    if (args[4] == "?") {
        ports = installedPorts(args[5], root);
    } else {
        const std::string flatpak = args[5] == "-" ? std::string() : args[5];
        for (std::size_t i = 6; i < args.size(); ++i)
            if (FoundProgram port = portFoundAt(args[i], flatpak); !port.empty())
                ports.push_back(std::move(port));
    }
    for (const FoundProgram& port : ports) {
        out.put('V', storedName(port));
        if (!port.flatpak.empty())
            out.put('v', port.path);
    }
    out.put('T', {}, true);
    const std::vector<SearchRoot> roots = gameSearchRoots(args[0], env, ports.empty() ? fs::path() : root);
    out.put('R', std::to_string(roots.size()), true);
    FinderProgress progress;
    progress.placeBegun = [&](std::size_t place) { out.put('P', std::to_string(place), true); };
    progress.found = [&](const fs::path& folder, const FoundProgram& port) {
        if (port.empty()) {
            out.put('F', folder.string(), true);
            return;
        }
        const auto index = std::find_if(ports.begin(), ports.end(), [&](const FoundProgram& p) {
                               return storedName(p) == storedName(port);
                           }) - ports.begin();
        out.put('D', std::to_string(index) + " " + folder.string(), true);
    };
    const FinderResult result
        = findGameFolders(roots, {}, nullptr, progress, static_cast<std::size_t>(std::stoull(args[2])), ports);
    out.end((result.complete ? "1 " : "0 ") + std::to_string(result.foldersListed));
    return 0;
}

int readConfig(const std::vector<std::string>& args, RecordOut& out)
{
    if (args.size() != 4)
        return 2;
    GameConfigPieces pieces;
    pieces.chosen = [&](const std::string& file) { out.put('C', file, true); };
    pieces.begin = [&](std::size_t breaks) { out.put('L', std::to_string(breaks)); };
    pieces.piece = [&](std::string_view bytes, bool last) { out.put(last ? 'd' : 'D', bytes); };
    const GameConfigRead read = readGameConfigHere(args[0], args[1], args[2], std::stoull(args[3]), pieces);
    out.put('O', read.other);
    out.put('W', read.why);
    out.put('S', std::to_string(read.size));
    out.end(std::to_string(static_cast<int>(read.outcome)));
    return 0;
}

// A job of helper_job.h: its name, then its request. Records: 'N' where it
// looks now, then 'r' each field of its result.
int runJob(const std::vector<std::string>& args, RecordOut& out)
{
    const HelperJob job = args.empty() ? nullptr : helperJobNamed(args[0]);
    if (!job)
        return 2;
    const JobFields result
        = job(JobFields(args.begin() + 1, args.end()), [&](const std::string& where) { out.put('N', where, true); });
    for (const std::string& field : result)
        out.put('r', field);
    out.end();
    return 0;
}

} // namespace

int runHelperIfAsked(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[1], kHelperArgument) != 0)
        return -1;
    // Ends with the program; and not at all should the program be gone already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(::getppid()) != argv[2])
        return 1;
    const std::string work = argv[3];
    const std::vector<std::string> args(argv + 4, argv + argc);
    RecordOut out;
    try {
        if (work == "names")
            return listNames(args, out);
        if (work == "search")
            return searchGames(args, out);
        if (work == "config")
            return readConfig(args, out);
        if (work == "job")
            return runJob(args, out);
    } catch (const std::exception&) {
        return 2; // ends without its last record: the caller sees it broken
    }
    return 2;
}

std::size_t reapHelpers() { return reapChildren(); }

FolderNames readFolderNamesApart(const QByteArray& folder, bool wantFolders, const std::vector<NameFilter>& filters,
                                 const std::function<bool()>& stop)
{
    FolderNamesBuilder builder(wantFolders, filters);
    HelperRun helper({"names", folder.isEmpty() ? std::string(".") : folder.toStdString()});
    if (!helper.error().empty())
        return builder.finish(folder, QString::fromStdString(helperProblem(helper.error())));
    QString why;
    char tag = 0;
    std::string bytes;
    for (;;) {
        switch (helper.next(tag, bytes, helperSilence(), stop)) {
        case HelperRun::Next::Record:
            if (tag == 'd' || tag == 'f')
                builder.take(bytes, tag == 'd');
            else if (tag == 'E')
                why = QString::fromStdString(bytes);
            continue;
        case HelperRun::Next::End:
            return builder.finish(folder, why);
        case HelperRun::Next::Stopped: {
            FolderNames cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
        case HelperRun::Next::Silent:
            return builder.finish(folder, QStringLiteral("its file system does not answer"));
        case HelperRun::Next::Broken:
            return builder.finish(folder, QStringLiteral("the helper process that reads it ended unexpectedly"));
        }
    }
}

FinderResult findInstalledGamesApart(const fs::path& home, bool withEnvironment, const std::atomic<bool>& cancel,
                                     const std::function<void(const fs::path&, const FoundProgram&)>& found,
                                     const SearchSystem& system)
{
    FinderResult result;
    std::set<fs::path> seen;
    const auto stop = [&cancel] { return cancel.load(); };
    std::size_t first = 0;
    std::size_t places = 0;
    bool rootsTold = false;
    // The ports are looked for once, by the first helper; a later one is told them.
    std::vector<FoundProgram> ports;
    bool portsKnown = false;
    // One helper for the whole search, and after a place that does not end
    // in time, a new one from the next place on.
    for (;;) {
        std::vector<std::string> args {"search", home.string(), withEnvironment ? "1" : "0", std::to_string(first),
                                       system.root.string()};
        if (portsKnown) {
            args.emplace_back("=");
            std::string flatpak = "-";
            for (const FoundProgram& port : ports)
                if (!port.flatpak.empty())
                    flatpak = port.path;
            args.push_back(flatpak);
            for (const FoundProgram& port : ports)
                args.push_back(storedName(port));
        } else {
            args.emplace_back("?");
            args.push_back(system.path);
        }
        HelperRun helper(args);
        if (!helper.error().empty()) {
            result.complete = false;
            return result;
        }
        std::vector<FoundProgram> told;
        std::size_t place = first;
        char tag = 0;
        std::string bytes;
        for (bool reading = true; reading;) {
            switch (helper.next(tag, bytes, helperSilence(), stop)) {
            case HelperRun::Next::Record:
                if (tag == 'V') {
                    if (FoundProgram port = portFoundAt(bytes, {}); !port.empty() || !port.flatpak.empty())
                        told.push_back(std::move(port));
                } else if (tag == 'v') {
                    if (!told.empty())
                        told.back().path = bytes;
                } else if (tag == 'T') {
                    ports = std::move(told);
                    portsKnown = true;
                } else if (tag == 'R') {
                    places = std::stoull(bytes);
                    rootsTold = true;
                } else if (tag == 'P') {
                    place = std::stoull(bytes);
                } else if (tag == 'F' || tag == 'D') {
                    std::size_t port = 0;
                    if (tag == 'D') {
                        const std::size_t blank = bytes.find(' ');
                        if (blank == std::string::npos)
                            continue;
                        port = std::stoull(bytes.substr(0, blank));
                        bytes.erase(0, blank + 1);
                        if (port >= ports.size())
                            continue;
                    }
                    if (!seen.insert(fs::path(bytes)).second)
                        continue;
                    result.folders.emplace_back(bytes);
                    result.ports.push_back(tag == 'D' ? ports[port] : FoundProgram {});
                    if (found)
                        found(result.folders.back(), result.ports.back());
                }
                continue;
            case HelperRun::Next::End:
                if (bytes.size() < 2 || bytes[0] != '1')
                    result.complete = false;
                if (bytes.size() > 2)
                    result.foldersListed += std::stoull(bytes.substr(2));
                return result;
            case HelperRun::Next::Silent:
                reading = false; // this place is given up
                break;
            case HelperRun::Next::Stopped:
            case HelperRun::Next::Broken:
                result.complete = false;
                return result;
            }
        }
        result.complete = false;
        if (!portsKnown) { // the PATH did not answer: the search goes on without ports
            portsKnown = true;
            continue;
        }
        first = place + 1;
        if (!rootsTold || first >= places)
            return result; // the places could not even be told, or none is left
    }
}

GameConfigRead readGameConfigApart(const std::string& folder, const std::string& program, const std::string& shown,
                                   std::uint64_t mostBytes, const GameConfigPieces& pieces,
                                   const std::function<bool()>& stop)
{
    GameConfigRead read;
    HelperRun helper({"config", folder, program, shown, std::to_string(mostBytes)});
    if (!helper.error().empty()) {
        read.outcome = GameConfigRead::CannotOpen;
        read.why = helperProblem(helper.error());
        return read;
    }
    char tag = 0;
    std::string bytes;
    for (;;) {
        switch (helper.next(tag, bytes, helperSilence(), stop)) {
        case HelperRun::Next::Record:
            switch (tag) {
            case 'C':
                read.file = bytes;
                if (pieces.chosen)
                    pieces.chosen(bytes);
                break;
            case 'L':
                pieces.begin(std::stoull(bytes));
                break;
            case 'D':
            case 'd':
                pieces.piece(bytes, tag == 'd');
                break;
            case 'O':
                read.other = bytes;
                break;
            case 'W':
                read.why = bytes;
                break;
            case 'S':
                read.size = std::stoull(bytes);
                break;
            }
            continue;
        case HelperRun::Next::End:
            read.outcome = static_cast<GameConfigRead::Outcome>(std::stoi(bytes));
            return read;
        case HelperRun::Next::Stopped:
            read.outcome = GameConfigRead::Stopped;
            return read;
        case HelperRun::Next::Silent:
            read.outcome = GameConfigRead::NoAnswer;
            read.why = "its file system does not answer";
            return read;
        case HelperRun::Next::Broken:
            read.outcome = GameConfigRead::NoAnswer;
            read.why = "the helper process that reads it ended unexpectedly";
            return read;
        }
    }
}

JobAnswer runJobApart(std::string_view job, const JobFields& request, const std::function<bool()>& stop,
                      std::chrono::milliseconds silence)
{
    JobAnswer answer;
    std::vector<std::string> args {"job", std::string(job)};
    args.insert(args.end(), request.begin(), request.end());
    HelperRun helper(args);
    if (!helper.error().empty()) {
        answer.outcome = JobAnswer::Failed;
        answer.why = helperProblem(helper.error());
        return answer;
    }
    char tag = 0;
    std::string bytes;
    for (;;) {
        switch (helper.next(tag, bytes, silence, stop)) {
        case HelperRun::Next::Record:
            if (tag == 'N')
                answer.where = bytes;
            else if (tag == 'r')
                answer.result.push_back(bytes);
            continue;
        case HelperRun::Next::End:
            return answer;
        case HelperRun::Next::Stopped:
            answer.outcome = JobAnswer::Stopped;
            answer.result.clear();
            return answer;
        case HelperRun::Next::Silent:
            answer.outcome = JobAnswer::NoAnswer;
            answer.why = "its file system does not answer";
            answer.result.clear();
            return answer;
        case HelperRun::Next::Broken:
            answer.outcome = JobAnswer::Failed;
            answer.why = "the helper process that looks at it ended unexpectedly";
            answer.result.clear();
            return answer;
        }
    }
}

} // namespace kestrune::platform
