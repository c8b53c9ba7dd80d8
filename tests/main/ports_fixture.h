#pragma once
// The window with the ports where packages put them: the stand-in game under
// the ports' names in a PATH folder and a home folder of the test's own, the
// game folder holding the full game's data, and what the started game
// recorded.

#include "main_window_fixture.h"

#include "core/game_programs.h"
#include "forced_crc.h"
#include "grp_file.h"
#include "platform/game_watch.h"
#include "platform/launcher.h"
#include "quiet_environment.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrune::testing {

namespace fs = std::filesystem;

inline std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A folder nobody may write in, root included: without write permission, and
// for root immutable. False when this file system cannot do that.
inline bool makeUnwritable(const fs::path& folder)
{
    fs::permissions(folder,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
                        | fs::perms::others_read | fs::perms::others_exec);
    if (geteuid() != 0)
        return true;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return done;
}

inline void makeWritable(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
}

class PortsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        fs::remove(game_ / "sw.exe");
        writeGrp(game_ / "SW.GRP", kFullGameLumps);
        bin_ = root_ / "bin";
        home_ = root_ / "home";
        fs::create_directories(bin_);
        fs::create_directories(home_);
        record_ = root_ / "record.txt";
        started_ = root_ / "program.txt";
        for (const char* name : {"PATH", "HOME"})
            saved_.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        kestrune::testing::setEnvironment("PATH", bin_.c_str());
        kestrune::testing::setEnvironment("HOME", home_.c_str());
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_RECORD", record_.c_str());
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_PROGRAM", started_.c_str());
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_SECONDS", "1");
        kestrune::testing::setEnvironment("XDG_STATE_HOME", (root_ / "state").c_str());
    }
    void TearDown() override
    {
        makeWritable(game_);
        for (const auto& [name, value] : saved_)
            kestrune::testing::setEnvironment(name.c_str(), value.c_str());
        for (const char* name : {"KESTRUNE_STANDIN_RECORD", "KESTRUNE_STANDIN_PROGRAM", "XDG_STATE_HOME"})
            kestrune::testing::unsetEnvironment(name);
        MainWindowTest::TearDown();
    }


    // The one program "here" finds, afresh: "bin/<name>" a port on the PATH
    // (installPort), else the stand-in under that name in the game folder;
    // the window is made again at the next form().
    void onlyProgram(const std::string& program)
    {
        fs::remove_all(bin_);
        fs::remove(game_ / "sw.exe");
        if (program.starts_with("bin/"))
            installPort(bin_, program.substr(4));
        else
            fs::copy_file(KESTRUNE_STANDIN, game_ / program);
        form_.reset();
    }

    // Points "here" at folder with program stored, and waits for the look-up.
    void useGame(const fs::path& folder, const std::string& program = {})
    {
        form().setGame(kestrune::NativePath(folder.string() + "/"), kestrune::NativePath(program));
        ASSERT_TRUE(listsSettle(form()));
    }

    void clickHere() { QTest::mouseClick(child<QLabel>("Label3"), Qt::LeftButton, {}, QPoint(3, 3)); }
    void type(const char* name, const QString& text)
    {
        child<QLineEdit>(name)->selectAll();
        QTest::keyClick(child<QLineEdit>(name), Qt::Key_Delete);
        QTest::keyClicks(child<QLineEdit>(name), text);
    }

    // The question on screen, once it is; answered and its text returned.
    // Empty when the start ends without one.
    QString answer(bool yes)
    {
        QMessageBox* box = nullptr;
        const bool settled = QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->objectName() == "question" && b->isVisible())
                        box = b;
                return box || form().launcher()->pending() == 0;
            },
            10000);
        EXPECT_TRUE(settled);
        if (!box)
            return {};
        const QString text = box->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)) << "Return agrees to nothing";
        QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        return text;
    }

    // What the game last started recorded: its program, folder and arguments.
    struct Start {
        std::string program;
        Recorded record;
    };
    bool waitForStart(Start& start)
    {
        if (!waitFor([&] { return readRecord(record_, start.record) && fs::exists(started_); }))
            return false;
        start.program = fileText(started_);
        return true;
    }
    bool nothingStarted()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return form().launcher()->pending() == 0; }, 10000));
        QApplication::processEvents();
        return !fs::exists(record_);
    }
    bool gamesEnded()
    {
        return waitFor([this] { return form().launcher()->gameWatch()->running() == 0; }, std::chrono::seconds(15));
    }
    void forget()
    {
        std::error_code ec;
        fs::remove(record_, ec);
        fs::remove(started_, ec);
    }

    fs::path bin_;
    fs::path home_;
    fs::path record_;
    fs::path started_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The full game 1.2's SW.GRP in the game folder (its size and CRC32), and
// the environment the started game had, recorded by the stand-in.
class FullGameTest : public PortsTest {
protected:
    void SetUp() override
    {
        PortsTest::SetUp();
        writeFileWithCrc(game_ / "SW.GRP", 47536148, 0x7545319F);
        environment_ = root_ / "environment.txt";
        kestrune::testing::setEnvironment("KESTRUNE_STANDIN_ENVIRONMENT", environment_.c_str());
    }
    void TearDown() override
    {
        kestrune::testing::unsetEnvironment("KESTRUNE_STANDIN_ENVIRONMENT");
        PortsTest::TearDown();
    }

    // The variable as the started game had it; empty when it had none.
    std::string startedWith(const std::string& name)
    {
        for (const std::string& line : readLines(environment_))
            if (line.rfind(name + "=", 0) == 0)
                return line.substr(name.size() + 1);
        return {};
    }

    fs::path environment_;
};

} // namespace kestrune::testing
