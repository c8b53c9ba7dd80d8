/*
 * Turns the command line into either a printed answer with an exit status or the go-ahead to
 * start. handleCommandLine() fills a local parser and then checks in a fixed order: parse errors,
 * stray words, help and version, and --play last. Answers go to out and complaints to err, so the
 * caller decides where the text ends up.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <ostream>
#include <string_view>

namespace kestrune::app {

namespace {

constexpr std::string_view kUsage = "Usage: kestrune [--play | --help | --version]\n";

constexpr std::string_view kHelp =
    "\n"
    "Kestrune starts the game Shadow Warrior. On its Setup page choose the folder\n"
    "that holds the game, on its Options page the start options, then click \"here\"\n"
    "on its Run page. The game folder is kept in Kestrune.cfg in the folder that\n"
    "Kestrune is started in; the start options are remembered for each game\n"
    "folder.\n"
    "\n"
    "      --play     start the game at once, as \"here\" would, with the stored\n"
    "                 folder and the options last used for it, and end; for a\n"
    "                 desktop shortcut or a game library\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n";

#ifdef _WIN32
// kestrune.exe holds Qt's windows platform alone: there is none to choose.
constexpr std::string_view kPlatforms = "";
#else
constexpr std::string_view kPlatforms =
    "\n"
    "As any Qt program, it also takes -platform NAME (xcb, wayland, offscreen).\n";
#endif

} // namespace

int handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool* play)
{
    // argv[0] stays in the list, because the parser skips the first entry as the program's name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    // -platform NAME is one word, as Qt programs take it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("print this help and exit"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("print the version and exit"));
    // Qt's own choice of platform: read again by QApplication.
    const QCommandLineOption platform(QStringLiteral("platform"), QStringLiteral("the Qt platform"), QStringLiteral("NAME"));
    const QCommandLineOption playNow(QStringLiteral("play"), QStringLiteral("start the game at once"));
    parser.addOptions({help, version, platform, playNow});

    const auto refuse = [&](const QString& why) {
        err << "kestrune: " << why.toUtf8().constData() << "\n" << kUsage;
        return 2;
    };
    // parse() only records errors, where process() would print and exit by itself. Errors win over
    // help: --help --bogus ends here with status 2.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty())
        return refuse(QStringLiteral("unexpected argument \"%1\"").arg(extra.constFirst()));

    // The first of --help and --version says what to print.
    for (const QString& name : parser.optionNames()) {
        if (version.names().contains(name)) {
            out << "kestrune " KESTRUNE_VERSION "\n";
            return 0;
        }
        // optionNames() holds the names as they were typed, in order, so -h arrives as "h" and
        // --help as "help"; names() covers both.
        if (help.names().contains(name)) {
            out << kUsage << kHelp << kPlatforms;
            return 0;
        }
    }
    // Reached only when nothing was printed: --play --help returns 0 above and leaves *play
    // untouched.
    if (play)
        *play = parser.isSet(playNow);
    return -1;
}

} // namespace kestrune::app
