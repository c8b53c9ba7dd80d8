// The program as people install it: the desktop entry, the metainfo and the
// manual page pass their validators; the Debian package holds the program, its
// menu entry and icons, names its dependencies, and the menu entry of the
// unpacked package starts the program's splash under Xvfb; the screenshot tool
// pictures every window.

#include "x_windows.h"
#include "xserver.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using kestrune::testing::haveProgram;
using kestrune::testing::XServer;

const QString kAppId = QStringLiteral(KESTRUNE_APP_ID);

// An exitCode of -1 means the program did not start, ran past its time or was ended by a signal. A
// test that wants 0 therefore fails in those cases too, while a test that only wants something
// other than 0 needs a second check on the output.
struct Result {
    int exitCode = -1;
    QString output; // standard output and error together
};

// Starts the program directly, without a shell, so arguments need no quoting, and blocks until it
// ends. The environment given replaces the inherited one as a whole, which is why callers begin
// with a copy of the system's. The timeout covers the wait for the end, not the wait for the
// start.
Result run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 60000)
{
    QProcess process;
    // Merging has to be set before the start. It lets a caller find warnings written to standard
    // error in the same text as the normal output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, program + QStringLiteral(" did not start: ") + process.errorString()};
    if (!process.waitForFinished(timeoutMs)) {
        // Past the time limit the program's output is dropped and only the message is returned.
        // The second wait lets the killed process go before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return {-1, program + QStringLiteral(" did not finish")};
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    // After a crash exitCode() holds no valid value, so the exit status is asked first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, output};
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body or in
// SetUp, not in a helper that returns a value. Used in SetUp, it keeps the test body from running
// as well. The caller writes the closing semicolon.
#define SKIP_WITHOUT(program, package)                                                               \
    if (!haveProgram(program))                                                                       \
    GTEST_SKIP() << program << " is not installed (Debian package " << package                      \
                 << "; tools/setup.sh installs it)"

// ---------------------------------------------------------------------------
// The metadata files, as the build made them.

TEST(Metadata, DesktopEntryPassesDesktopFileValidate)
{
    SKIP_WITHOUT("desktop-file-validate", "desktop-file-utils");
    const Result result = run(QStringLiteral("desktop-file-validate"), {QStringLiteral(KESTRUNE_DESKTOP_FILE)});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The validator can print a warning or a hint and still exit with 0, so silence is asked for
    // separately; run() has standard error in the same text.
    EXPECT_EQ(result.output.trimmed(), QString()) << "warnings or hints";
}

// With --no-net the result does not depend on a connection, so links in the metainfo are not
// followed.
TEST(Metadata, MetainfoPassesAppstreamValidation)
{
    SKIP_WITHOUT("appstreamcli", "appstream");
    // --strict: warnings and informational notes fail it too.
    const Result result = run(QStringLiteral("appstreamcli"),
                           {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"),
                            QStringLiteral(KESTRUNE_METAINFO_FILE)});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST(Metadata, ManualPageFormatsWithoutWarnings)
{
    SKIP_WITHOUT("man", "man-db");
    // The locale and the width are fixed so that the page comes out alike whatever terminal or
    // language the tests run under.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    // run() is not used here because it merges the two channels: the formatted page arrives on
    // standard output, the warnings on standard error, and each has its own check.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                          QStringLiteral("-l"), QStringLiteral(KESTRUNE_MAN_PAGE)});
    // This is also false when man could not be started, so no separate check for the start is
    // needed.
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString page = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // The search is literal: a word broken across two lines, or a hyphen formatted as another
    // character, is not found.
    for (const char* expected : {"kestrune-desktop", "Kestrune.cfg", "-nopredict", "dosbox"})
        EXPECT_TRUE(page.contains(QLatin1String(expected))) << expected;
}

// ---------------------------------------------------------------------------
// kestrune-desktop, the menu's command: beside a stand-in "kestrune" that
// reports the folder it runs in.

TEST(Launcher, StartsTheProgramInTheUsersOwnKestruneFolder)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kestrune-launch-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString launcher = bin + QStringLiteral("/kestrune-desktop");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRUNE_DESKTOP_SCRIPT), launcher));
    QFile program(bin + QStringLiteral("/kestrune"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // pwd -P prints the path with symbolic links resolved, the same form canonicalPath() gives
    // below, so a temporary folder reached through a link still compares equal.
    program.write("#!/bin/sh\npwd -P\n");
    // Closing writes out the buffered script before the launcher runs it.
    program.close();
    // A file newly written has no execute permission and a copy takes over that of its source, so
    // both are set here.
    for (const QString& file : {launcher, program.fileName()})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));

    // For the two variables, nullopt leaves the variable unset, while an empty string sets it to
    // nothing; the launcher has to cope with both.
    struct Case {
        const char* what;
        std::optional<QString> home, configHome;
        QString folder; // empty: the launcher refuses
    };
    // Only an absolute XDG_CONFIG_HOME counts. With "cfg", for example, the expected folder is
    // .config/kestrune under home, not cfg/kestrune under the current folder.
    const std::vector<Case> cases = {
        {"XDG_CONFIG_HOME set", home, config, config + QStringLiteral("/kestrune")},
        {"XDG_CONFIG_HOME unset", home, std::nullopt, home + QStringLiteral("/.config/kestrune")},
        {"XDG_CONFIG_HOME empty", home, QString(), home + QStringLiteral("/.config/kestrune")},
        {"XDG_CONFIG_HOME relative", home, QStringLiteral("cfg"), home + QStringLiteral("/.config/kestrune")},
        {"neither set", std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        // Each case begins without the folders of the one before, so a folder found afterwards was
        // made in this case.
        QDir(home).removeRecursively();
        QDir(config).removeRecursively();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tester's own values go first; otherwise the cases that leave a variable unset would
        // inherit them.
        environment.remove(QStringLiteral("HOME"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (c.home) {
            QDir().mkpath(*c.home);
            environment.insert(QStringLiteral("HOME"), *c.home);
        }
        if (c.configHome)
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), *c.configHome);
        const Result result = run(launcher, {}, environment);
        // run() gives -1 for a launcher that never started or hung, which also differs from 0. The
        // mention of Kestrune.cfg in the output tells a real refusal from those.
        if (c.folder.isEmpty()) {
            EXPECT_NE(result.exitCode, 0) << c.what;
            EXPECT_TRUE(result.output.contains(QStringLiteral("Kestrune.cfg"))) << c.what;
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.output.toStdString();
        // canonicalPath() is empty for a folder that does not exist, so this fails as well when
        // the launcher has not created the expected one.
        EXPECT_EQ(result.output.trimmed(), QDir(c.folder).canonicalPath()) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The Debian package, unpacked into a temporary root.

QString packageFile()
{
    // Exactly one package must be there. With none, or with several, it is unclear which to test,
    // and the empty result makes SetUp fail with a message.
    const QStringList packages = QDir(QStringLiteral(KESTRUNE_DEB_DIR)).entryList({QStringLiteral("*.deb")});
    return packages.size() == 1 ? QStringLiteral(KESTRUNE_DEB_DIR "/") + packages.first() : QString();
}

// Unpacks the package afresh for each test into a folder that is removed with the fixture.
// dpkg-deb -x only extracts the files: nothing is installed, no package scripts run and no root
// rights are needed.
class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT("dpkg-deb", "dpkg");
        deb_ = packageFile();
        ASSERT_FALSE(deb_.isEmpty()) << "no single .deb in " KESTRUNE_DEB_DIR " (the packaging.cpack test makes it)";
        ASSERT_TRUE(root_.isValid());
        const Result unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_.path()});
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output.toStdString();
    }

    QString path(const QString& relative) const { return root_.path() + QLatin1Char('/') + relative; }

    // Reads one field of the package's control data. A failed call gives an empty string, which
    // then fails the caller's comparison.
    QString field(const char* name) const
    {
        const Result result = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, QLatin1String(name)});
        return result.exitCode == 0 ? result.output.trimmed() : QString();
    }

    QString deb_;
    QTemporaryDir root_{QDir::tempPath() + QStringLiteral("/kestrune-deb-XXXXXX")};
};

// Width and height from a PNG file's header.
std::optional<std::pair<int, int>> pngSize(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The 24 bytes are the 8-byte signature, the length and type of the first chunk (4 bytes each,
    // the type at 12), then width at 16 and height at 20. A shorter file or another format gives
    // nullopt.
    const QByteArray head = f.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    // PNG numbers have the highest byte first: 00 00 01 00 is 256. The cast to uchar matters where
    // char is signed, as a byte of 0x80 or more would otherwise turn negative and spoil the higher
    // bits.
    auto big = [&](int at) {
        return int(uchar(head[at])) << 24 | int(uchar(head[at + 1])) << 16 | int(uchar(head[at + 2])) << 8
            | int(uchar(head[at + 3]));
    };
    return std::pair{big(16), big(20)};
}

TEST_F(Package, HoldsTheProgramItsMenuEntryManualAndIcons)
{
    struct Entry {
        QString path;
        bool executable;
    };
    // The order counts: the comparison with the built desktop entry below takes it as files[2].
    const std::vector<Entry> files = {
        {QStringLiteral("usr/bin/kestrune"), true},
        {QStringLiteral("usr/bin/kestrune-desktop"), true},
        {QStringLiteral("usr/share/applications/") + kAppId + QStringLiteral(".desktop"), false},
        {QStringLiteral("usr/share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"), false},
        {QStringLiteral("usr/share/man/man6/kestrune.6.gz"), false},
        {QStringLiteral("usr/share/man/man6/kestrune-desktop.6.gz"), false},
        {QStringLiteral("usr/share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"), false},
        {QStringLiteral("usr/share/doc/kestrune/copyright"), false},
        {QStringLiteral("usr/libexec/kestrune/kestrune-starter"), true}, // the start made ready before the click
    };
    for (const Entry& entry : files) {
        const QFileInfo info(path(entry.path));
        EXPECT_TRUE(info.isFile() && info.size() > 0) << entry.path.toStdString();
        EXPECT_EQ(info.isExecutable(), entry.executable) << entry.path.toStdString();
    }
    // For 48 the path holds 48x48, since one arg() fills both %1. A missing or unreadable icon
    // gives nullopt, which equals no size.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString icon = QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
        EXPECT_EQ(pngSize(path(icon)), std::pair(size, size)) << icon.toStdString();
    }
    // What was validated above is what ships.
    QFile built(QStringLiteral(KESTRUNE_DESKTOP_FILE));
    QFile shipped(path(files[2].path));
    // Both must be open before the comparison, as two unopened files would read as empty and so as
    // equal.
    ASSERT_TRUE(built.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(built.readAll(), shipped.readAll());
    // Nothing outside /usr.
    for (const QString& top : QDir(root_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_EQ(top, QStringLiteral("usr"));
}

TEST_F(Package, DependsOnItsLibrariesAndRecommendsTheRunners)
{
    EXPECT_EQ(field("Package"), QStringLiteral("kestrune"));
    EXPECT_EQ(field("Section"), QStringLiteral("games"));
    // The names are looked for as parts of the field, so version conditions and longer package
    // names that contain them pass.
    const QString depends = field("Depends");
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libx11-6",
                                "libqt6svg6", "libzip4", "fonts-wine"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " not in: " << depends.toStdString();
    const QString recommends = field("Recommends");
    for (const char* runner : {"dosbox", "wine"})
        EXPECT_TRUE(recommends.contains(QLatin1String(runner))) << runner << " not in: " << recommends.toStdString();
}

TEST_F(Package, MenuEntryStartsTheSplashInTheUsersOwnFolder)
{
    SKIP_WITHOUT("Xvfb", "xvfb");
    SKIP_WITHOUT("openbox", "openbox");
    // Declared before the program, the server is destroyed after it.
    XServer server;
    ASSERT_EQ(server.start(true), "");

    // The command the menu runs, found on a PATH that leads to the package.
    QFile entry(path(QStringLiteral("usr/share/applications/") + kAppId + QStringLiteral(".desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The entry's own command, then its action's.
    QStringList execs;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("Exec="))
            execs << QString::fromUtf8(line.mid(5)).trimmed();
    // The list is compared whole and in file order, so a further command, an added argument or a
    // field code fails. The first command can then be started below without arguments.
    ASSERT_EQ(execs, (QStringList {QStringLiteral("kestrune-desktop"), QStringLiteral("kestrune-desktop --play")}))
        << "commands without field codes";
    const QString exec = execs.front();
    const QString bin = path(QStringLiteral("usr/bin"));

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kestrune-home-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral("config")); // not there yet
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The package's folder comes first, so its programs win over installed ones of the same name;
    // the rest of PATH stays for the system's tools.
    environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The display above is the test's own server; without this the tester's Wayland session would
    // still be named in the environment.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only the package's folder is searched. If the command is not there the path is empty and the
    // assertion on the start fails.
    program.start(QStandardPaths::findExecutable(exec, {bin}), {});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    const long pid = program.processId();

    // On screen: a window of its own, mostly black, with the name drawn in red.
    kestrune::testing::ShownWindow splash;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!splash.width && std::chrono::steady_clock::now() < deadline && program.state() == QProcess::Running) {
        // More than half the area must be black: a window of 400 x 300 has 120000 pixels and needs
        // over 60000. The limits on size and red pass over small windows and ones where the name
        // is not yet drawn. The product is taken as long so that it cannot overflow an int.
        for (const auto& shown : kestrune::testing::windowsOfProcess(server.display(), pid))
            if (shown.width > 100 && shown.height > 100 && shown.black * 2 > long(shown.width) * shown.height
                && shown.red > 300)
                splash = shown;
        QThread::msleep(50);
    }

    // The folder and the state are read before the program is ended, because its /proc entry goes
    // with it.
    const QString folder = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath();
    const bool wasRunning = program.state() == QProcess::Running;
    program.terminate(); // by its own id
    // The program is ended before the assertions, since a failing ASSERT leaves the test at once.
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(wasRunning) << "the program ended by itself, exit code " << program.exitCode();
    EXPECT_GT(splash.width, 0) << "no splash of process " << pid << " came on screen";
    EXPECT_EQ(folder, QDir(config + QStringLiteral("/kestrune")).canonicalPath())
        << "the menu entry starts the program in ${XDG_CONFIG_HOME}/kestrune";
}

// ---------------------------------------------------------------------------
// The screenshot tool, on the demo game folder.

TEST(Screenshots, EveryWindowIsPictured)
{
    SKIP_WITHOUT("Xvfb", "xvfb");
    SKIP_WITHOUT("openbox", "openbox");
    XServer server;
    ASSERT_EQ(server.start(true), "");
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const Result result = run(QStringLiteral(KESTRUNE_SCREENSHOTS), {QStringLiteral(KESTRUNE_DEMO_GAME), out.path()},
                           environment);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

    const auto main = pngSize(out.filePath(QStringLiteral("main-run.png")));
    ASSERT_TRUE(main.has_value());
    // At 96 dots per inch a pixel is 15 twips, so 6525 / 15 = 435 and 3345 / 15 = 223.
    EXPECT_EQ(*main, std::pair(435, 223)); // 6525 x 3345 twips
    for (const char* name : {"splash", "main-options", "main-setup", "main-exit", "viewer", "help", "about"}) {
        // A picture that is missing or not a PNG gives nullopt, and the assertion ends the test
        // there, leaving the later names unchecked.
        const auto size = pngSize(out.filePath(QLatin1String(name) + QStringLiteral(".png")));
        ASSERT_TRUE(size.has_value()) << name;
        EXPECT_GT(size->first, 100) << name;
        EXPECT_GT(size->second, 100) << name;
        // Pictures of the main window must match main-run.png exactly, so its size may not change
        // from one to the next; the other windows need only be over 100 pixels each way.
        if (QByteArray(name).startsWith("main-")) {
            EXPECT_EQ(*size, *main) << name;
        }
    }
}

} // namespace
