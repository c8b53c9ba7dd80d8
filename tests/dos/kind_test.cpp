// A program file's kind, told from its first bytes.

#include <gtest/gtest.h> // before the X11 headers, whose macros None and Bool it would meet

#include "dos_support.h"
#include "platform/posix/program_kind.h"
#include "tests/support/normal_user.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kestrune::platform::ProgramKind;
using namespace kestrune::testing;

namespace {

// An MZ header of 64 bytes whose 0x3C points at offset, then what lies there.
std::string mzPointingAt(std::uint32_t offset, const std::string& there)
{
    std::string file = "MZ";
    file.resize(64, '\0');
    // The offset is stored low byte first: 0x2000 becomes 00 20 00 00 at 0x3C to 0x3F.
    for (int i = 0; i < 4; ++i)
        file[0x3C + i] = static_cast<char>(offset >> (8 * i));
    // Taking the larger size keeps an offset below 64 from cutting the header short: 0x80 pads the
    // file to 128 bytes, while 0 and 0x40 leave it at 64, with the second part right behind the
    // header.
    file.resize(std::max<std::size_t>(file.size(), offset), '\0');
    return file + there;
}

struct KindCase {
    const char* name;
    std::string bytes; // the file's content
    ProgramKind kind;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name for a failure,
// instead of dumping the object's bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

std::vector<KindCase> kindCases()
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes, at which a plain literal would end on becoming a
    // std::string. \x7f stands apart from ELF because the hex escape would take the E as one more
    // digit. MzPointingPastTheEnd puts 00 00 01 00 at 0x3C, an offset of 65536 in a file of 64
    // bytes.
    return {
        {"Elf", "\x7f" "ELF\x02\x01\x01"s + std::string(57, '\0'), ProgramKind::Native},
        {"Script", "#!/bin/sh\nexit 0\n", ProgramKind::Native},
        {"WindowsPe", mzPointingAt(0x80, "PE\0\0\x64\x86"s), ProgramKind::Windows},
        {"WindowsPeRightAfterTheDosHeader", mzPointingAt(0x40, "PE\0\0"s), ProgramKind::Windows},
        {"DosExtenderLe", mzPointingAt(0x2000, "LE\0\0"s), ProgramKind::Dos},
        {"DosExtenderLx", mzPointingAt(0x100, "LX\0\0"s), ProgramKind::Dos},
        {"BareMz", dosRecorder(false), ProgramKind::Dos},
        {"MzPointingPastTheEnd", mzPointingAt(0, "").replace(0x3C, 4, "\0\0\1\0"s), ProgramKind::Dos},
        {"MzSpelledZm", "ZM" + dosRecorder(false).substr(2), ProgramKind::Dos},
        {"OnlyTheSignature", "MZ", ProgramKind::Dos},
        {"Empty", "", ProgramKind::Unknown},
        {"OneByte", "M", ProgramKind::Unknown},
        {"Text", "sw.exe\r\n", ProgramKind::Unknown},
        {"PeWithoutMz", "PE\0\0"s + std::string(60, '\0'), ProgramKind::Unknown},
    };
}

class KindTest : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override { dir_ = makeTempDir("kestrune-kind"); }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir_ / "sw.exe", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

} // namespace

// Each case is written under the same name, sw.exe, so a different answer can come from the
// content alone.
TEST_P(KindTest, IsToldFromTheStartOfTheFile)
{
    const fs::path file = dir_ / "sw.exe";
    writeFile(file, GetParam().bytes);
    EXPECT_EQ(kestrune::platform::programKind(file.string()), GetParam().kind);
}

// gtest accepts letters, digits and underscores in these suffixes and wants each one once, so a
// new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Files, KindTest, ::testing::ValuesIn(kindCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KindOfUnreadable, IsUnknown)
{
    const fs::path dir = makeTempDir("kestrune-kind");
    const fs::path locked = dir / "locked.exe";
    writeFile(locked, dosRecorder(false));
    fs::permissions(locked, fs::perms::none);
    const fs::path pipe = dir / "pipe.exe";
    // Nothing opens the other end of this pipe, so a plain blocking open for reading would hang
    // the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir / "folder.exe");

    EXPECT_EQ(kestrune::platform::programKind((dir / "missing.exe").string()), ProgramKind::Unknown);
    EXPECT_EQ(kestrune::platform::programKind((dir / "folder.exe").string()), ProgramKind::Unknown);
    EXPECT_EQ(kestrune::platform::programKind(pipe.string()), ProgramKind::Unknown); // and does not wait
    // A file the user may not read, looked at as a normal user even when the
    // tests run as root; readable again, the same file is told apart.
    fs::permissions(dir, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    // The callback hands its answer back as text, so the kind travels as its number, and the
    // expected kinds below are converted the same way.
    const auto kindAsUser = [&] {
        const NormalUserRun run = runAsNormalUser([&] {
            return std::to_string(static_cast<int>(kestrune::platform::programKind(locked.string())));
        });
        EXPECT_EQ(run.error, "");
        return run.result;
    };
    EXPECT_EQ(kindAsUser(), std::to_string(static_cast<int>(ProgramKind::Unknown)));
    // This replaces the whole mode. The others' read bit lets in a user who does not own the file.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EQ(kindAsUser(), std::to_string(static_cast<int>(ProgramKind::Dos)));

    fs::permissions(locked, fs::perms::owner_all);
    fs::remove_all(dir);
}
