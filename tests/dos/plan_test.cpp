// How the launch command really starts: directly, through Wine, or through
// DOSBox, and the clear messages when it cannot.

#include <gtest/gtest.h> // before the X11 headers, whose macros None and Bool it would meet

#include "core/dos_rules.h"
#include "core/launch_command.h"
#include "dos_support.h"
#include "platform/start_plan.h"
#include "tests/support/launch_options.h"

namespace fs = std::filesystem;
using namespace kestrune;
using namespace kestrune::testing;

namespace {

// Holds 68 bytes: "MZ", zeros up to 64, then the PE signature. The byte 40h at offset 3Ch is the
// low byte of the field that says where that signature lies, and 40h is just where the padding
// ends. The explicit length 4 keeps the two zero bytes, at which a plain literal would stop.
const std::string kWindowsProgram = [] {
    std::string file = "MZ";
    file.resize(0x40, '\0');
    file[0x3C] = 0x40;
    return file + std::string("PE\0\0", 4);
}();

// A game folder with sw.exe of a given kind, and a PATH of our own whose only
// runners are the real dosbox and wine (or none).
class PlanTest : public ::testing::Test {
protected:
    // PATH itself stays as it was here; each test then calls withRunners() or withoutRunners()
    // before it plans.
    void SetUp() override
    {
        // Copied into a string, since a later setenv may invalidate the pointer getenv gave.
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // onPath reads PATH as it is at the call, so both lookups must come before a test narrows
        // PATH to bin_.
        realDosbox_ = onPath("dosbox");
        realWine_ = onPath("wine");
        dir_ = makeTempDir("kestrune-plan");
        bin_ = dir_ / "bin";
        // The blank in the name makes the tests cover quoting, in DOSBox's mount command and in
        // the plan's text.
        game_ = dir_ / "Shadow Warrior";
        fs::create_directories(bin_);
        fs::create_directories(game_);
    }
    // PATH belongs to the whole process, so it is put back even after a failed or skipped test;
    // otherwise the next test would look for the runners in a deleted folder.
    void TearDown() override
    {
        setenv("PATH", savedPath_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // GTEST_SKIP returns from this helper only, so the calling test must check IsSkipped() and
    // return itself.
    void withRunners()
    {
        if (realDosbox_.empty() || realWine_.empty())
            GTEST_SKIP() << "skipped: dosbox and wine are not both installed (tools/setup.sh installs them)";
        // Links in bin_ give the runners a path the tests know in advance, wherever the real ones
        // are installed.
        fs::create_symlink(realDosbox_, bin_ / "dosbox");
        fs::create_symlink(realWine_, bin_ / "wine");
        setenv("PATH", bin_.c_str(), 1);
    }
    // Works because bin_ stays empty unless withRunners() has put its links there.
    void withoutRunners() { setenv("PATH", bin_.c_str(), 1); }

    // The program is written before nameOnDisk looks for it in the folder. A second call with the
    // same name replaces the content, but one with another name leaves the earlier file beside it.
    // The check is an EXPECT because an ASSERT cannot stand in a function that returns a value.
    LaunchCommand command(const std::string& programBytes, const LaunchOptions& options,
                          const std::string& name = "SW.EXE")
    {
        writeFile(game_ / name, programBytes);
        const std::string gamePath = game_.string() + "/";
        LaunchBuild build = buildLaunchCommand(NativePath(gamePath), nameOnDisk(gamePath, kProgramName), options);
        EXPECT_TRUE(build.ok()) << build.error;
        return build.command;
    }

    std::string savedPath_;
    std::string realDosbox_;
    std::string realWine_;
    fs::path dir_;
    fs::path bin_;
    fs::path game_;
};

} // namespace

TEST_F(PlanTest, DosProgramStartsInDosBoxWithTheGameFolderAsDriveC)
{
    withRunners();
    if (IsSkipped())
        return;
    const LaunchCommand launch = command(dosRecorder(false), withMap("e1l1.map"));
    const platform::StartPlan plan = platform::planStart(launch);

    ASSERT_TRUE(plan.ok()) << plan.error;
    const std::string dosbox = (bin_ / "dosbox").string();
    const std::string folder = game_.string();
    EXPECT_EQ(plan.program, dosbox);
    // Each -c carries one DOS command, and they run in order: mount the folder, change to the
    // drive, run the game, leave DOSBox. The folder stands in double quotes because of its blank,
    // while the game's whole command line is a single argument.
    EXPECT_EQ(plan.arguments, (std::vector<std::string>{"-noautoexec", "-c", "mount c \"" + folder + "\"", "-c",
                                                         "c:", "-c", "SW.EXE -level1 -map e1l1.map", "-c", "exit"}));
    EXPECT_EQ(plan.workingFolder, launch.workingFolder);
    EXPECT_EQ(plan.text, dosbox + " -noautoexec -c 'mount c \"" + folder + "\"' -c c: -c 'SW.EXE -level1 -map "
                                  "e1l1.map' -c exit");
}

TEST_F(PlanTest, WindowsProgramStartsThroughWineWithItsArgumentsUnchanged)
{
    withRunners();
    if (IsSkipped())
        return;
    LaunchOptions options = withMap("my map.map");
    options.useSkill = true;
    // A shell would take this as two commands; it must reach the program as the single argument
    // "-s1; touch x".
    options.skill = "1; touch x";
    const LaunchCommand launch = command(kWindowsProgram, options, "sw.exe");
    const platform::StartPlan plan = platform::planStart(launch);

    ASSERT_TRUE(plan.ok()) << plan.error;
    const std::string wine = (bin_ / "wine").string();
    EXPECT_EQ(plan.program, wine);
    EXPECT_EQ(plan.arguments, (std::vector<std::string>{launch.program, "-level1", "-s1; touch x", "-map", "my map.map"}));
    EXPECT_EQ(plan.workingFolder, launch.workingFolder);
    EXPECT_EQ(plan.text, wine + " " + launch.text);
    // The comparison above would also hold if launch.text were quoted wrongly, so the quoting is
    // spelled out here.
    EXPECT_NE(plan.text.find(" -level1 '-s1; touch x' -map 'my map.map'"), std::string::npos) << plan.text;
}

TEST_F(PlanTest, ProgramsOfThisSystemAndUnknownFilesStartDirectly)
{
    withoutRunners(); // no runner is needed, so none is missed
    // The ELF literal is split because E is a hex digit and would otherwise be read as part of the
    // \x escape. The last entry is an empty file.
    for (const std::string& bytes : {std::string("#!/bin/sh\n"), std::string("\x7f" "ELF", 4), std::string()}) {
        const LaunchCommand launch = command(bytes, withSkill("3"), "sw.exe");
        const platform::StartPlan plan = platform::planStart(launch);
        EXPECT_TRUE(plan.ok()) << plan.error;
        EXPECT_EQ(plan.program, launch.program);
        EXPECT_EQ(plan.arguments, launch.arguments);
        EXPECT_EQ(plan.workingFolder, launch.workingFolder);
        EXPECT_EQ(plan.text, launch.text);
    }
}

TEST_F(PlanTest, ADirectStartThatCannotWorkSaysWhyBeforeTrying)
{
    withoutRunners();
    writeFile(dir_ / "plain", "not a program"); // in a folder without blanks, which would end the name
    // With no execute bit for anyone, even root is refused.
    fs::permissions(dir_ / "plain", fs::perms::owner_read | fs::perms::owner_write);
    writeFile(game_ / "interp", "#!/bin/sh\n");
    // This one can be run, and its script names it without a folder: the plan must look for it in
    // the game folder, not in the folder of the tests.
    fs::permissions(game_ / "interp", fs::perms::owner_all);
    // The problem is searched for within the error, so an entry may be just a part of the message.
    const struct {
        const char* name;
        std::string script;
        std::string problem; // empty: it starts
    } cases[] = {
        {"a missing interpreter", "#!/usr/bin/no-such-shell -e\nexit 0\n",
         "it is a script, and its interpreter /usr/bin/no-such-shell (named on its first line, after #!) is missing."},
        {"blanks before the interpreter", "#! \t/bin/sh\n", ""},
        {"an interpreter that is a folder", "#!/usr/bin\n",
         "its interpreter /usr/bin (named on its first line, after #!) is a folder"},
        {"an interpreter that may not run", "#!" + (dir_ / "plain").string() + "\n",
         "may not be run: Permission denied."},
        {"a relative interpreter, missing", "#!no-such-shell\n", "its interpreter no-such-shell (named"},
        {"a relative interpreter in the game folder", "#!interp\n", ""},
        {"nothing after #!", "#!\n", ""}, // the system itself says what it is
    };
    for (const auto& c : cases) {
        const LaunchCommand launch = command(c.script, {}, "sw.exe");
        const platform::StartPlan plan = platform::planStart(launch);
        if (c.problem.empty()) {
            EXPECT_TRUE(plan.ok()) << c.name << ": " << plan.error;
        } else {
            EXPECT_NE(plan.error.find("Could not start " + launch.program + ": "), std::string::npos) << c.name;
            EXPECT_NE(plan.error.find(c.problem), std::string::npos) << c.name << ": " << plan.error;
        }
    }

    // A file given as the game folder.
    const std::string gamePath = (dir_ / "plain").string() + "/";
    const LaunchBuild build = buildLaunchCommand(NativePath(gamePath), nameOnDisk(gamePath, kProgramName), {});
    EXPECT_EQ(platform::planStart(build.command).error,
              "Could not start " + gamePath + "sw.exe: the game folder " + (dir_ / "plain").string()
                  + " is a file, not a folder.");
}

TEST_F(PlanTest, MissingRunnerSaysWhatTheFileIsAndWhichPackageRunsIt)
{
    withoutRunners();
    const platform::StartPlan dos = platform::planStart(command(dosRecorder(false), {}));
    EXPECT_EQ(dos.error, "SW.EXE is a DOS program; install DOSBox (package dosbox) to start it.");
    // The plan's text is there even without the runner, which then appears by its bare name.
    // Searching backwards from position 0 can match only at the start, so 0 means "begins with".
    EXPECT_EQ(dos.text.rfind("dosbox -noautoexec ", 0), 0u) << dos.text;

    // Without this, SW.EXE and sw.exe would lie side by side and the lookup would have two
    // candidates.
    fs::remove(game_ / "SW.EXE");
    const platform::StartPlan windows = platform::planStart(command(kWindowsProgram, {}, "sw.exe"));
    EXPECT_EQ(windows.error, "sw.exe is a Windows program; install Wine (package wine) to start it.");
    EXPECT_EQ(windows.text.rfind("wine '" + game_.string() + "/sw.exe' -level1", 0), 0u) << windows.text;
}

namespace {

// A DOS program the rules refuse, as a file of this name in a folder of this
// name beside the game's.
struct DosRefusal {
    const char* name;
    LaunchOptions options;
    const char* file;
    const char* folder;
};

// GoogleTest finds this by argument type and shows the case's name instead of the struct's raw
// bytes.
void PrintTo(const DosRefusal& c, std::ostream* out) { *out << c.name; }

// PlanTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PlanDosRefusal : public PlanTest, public ::testing::WithParamInterface<DosRefusal> {};

} // namespace

// The rules themselves and their messages are tested in tests/core
// (dos_rules_test), and what they let through is started in DOSBox by
// dosbox_test; here, that the plan asks them about the program's own file
// name, its folder and its command line, and makes their answer its error.
TEST_P(PlanDosRefusal, IsThePlansError)
{
    // With the runners there, a missing DOSBox cannot be the error that comes back.
    withRunners();
    if (IsSkipped())
        return;
    const DosRefusal& c = GetParam();
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    writeFile(folder / c.file, dosRecorder(false));
    // The file name is passed as it stands, without nameOnDisk, since one case uses a name other
    // than the game's.
    const LaunchBuild build = buildLaunchCommand(NativePath(folder.string() + "/"), c.file, c.options);
    ASSERT_TRUE(build.ok()) << build.error;
    const std::string refusal = dosCommandProblem(build.command, c.file, folder.string());
    // Without this, a case the rules accept could pass below by comparing two empty texts.
    ASSERT_NE(refusal, "") << "the rules take this one";
    EXPECT_EQ(platform::planStart(build.command).error, refusal);
}

// The tail of 127 is " -level1 -s", 11 characters, plus 116 nines; with 115 nines it is 126, which
// dosbox_test starts as its longest. The double quote in the last folder would end the quoted path
// in the mount command early.
INSTANTIATE_TEST_SUITE_P(
    Dos, PlanDosRefusal,
    ::testing::Values(DosRefusal {"OptionWithARedirection", withSkill("1>x"), "SW.EXE", "Shadow Warrior"},
                      DosRefusal {"CommandTailOf127", withSkill(std::string(116, '9')), "SW.EXE", "Shadow Warrior"},
                      DosRefusal {"MapThatIsNoDosName", withMap("my map.map"), "SW.EXE", "Shadow Warrior"},
                      DosRefusal {"ProgramWhoseNameIsNoDosName", {}, "Shadow Warrior.exe", "Shadow Warrior"},
                      DosRefusal {"FolderWithADoubleQuote", {}, "SW.EXE", "say \"hi\""}),
    [](const auto& info) { return std::string(info.param.name); });
