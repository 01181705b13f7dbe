#include "Ext2Manager.h"
#include "PrivilegedCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(RunProcess, OutputOfBothStreamsAndTheStatus)
{
    const ProcessResult result =
        Ext2Manager::runProcess({"sh", "-c", "echo out; echo err >&2; echo again; exit 3"});
    EXPECT_EQ(result.output, "out\nerr\nagain\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(Ext2Manager::runProcess({"/bin/echo", "-n", "a b"}), (ProcessResult{"a b", 0}));
}

TEST(RunProcess, AProgramNotOnThePathIsEnvsComplaint)
{
    const ProcessResult result = Ext2Manager::runProcess(
        {"corvella-no-such-program"}, Ext2Manager::Environment{{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(result.status, 127);
    EXPECT_NE(result.output.find("corvella-no-such-program"), std::string::npos);
    EXPECT_EQ(Ext2Manager::runProcess({}), (ProcessResult{"", -1}));
}

TEST(RunProcess, MoreThanAPipeHoldsAndTextThatIsNotUtf8)
{
    const ProcessResult big = Ext2Manager::runProcess({"sh", "-c", "head -c 5000000 /dev/zero"});
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.output.size(), 5000000u);
    EXPECT_EQ(Ext2Manager::runProcess({"printf", "ok\\377\\n"}), (ProcessResult{"ok\377\n", 0}));
    EXPECT_EQ(Ext2Manager::runProcess({"sh", "-c", "printf '\\303\\251'; exit 4"}),
              (ProcessResult{"é", 4}));
}

// A program that has not ended when its time runs out is killed with what it started, also one
// that closed its output first; what it wrote until then is kept. One that ends in time is read
// as without a limit.
TEST(RunProcess, ATimeLimitEndsAProgramAndWhatItStarted)
{
    const fs::path folder =
        fs::temp_directory_path() / ("time-limit-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path child = folder / "child";
    const auto limit = std::chrono::milliseconds(300);
    const ProcessResult hanging = Ext2Manager::runProcess(
        {"sh", "-c", "echo started; sleep 60 & echo $! > '" + child.string() + "'; exec sleep 60"},
        std::nullopt, limit);
    EXPECT_TRUE(hanging.timedOut);
    EXPECT_EQ(hanging.status, -1);
    EXPECT_EQ(hanging.output, "started\n");
    std::ifstream in(child);
    pid_t started = 0;
    ASSERT_TRUE(in >> started);
    // Gone, or a zombie waiting for whoever adopted it.
    const auto alive = [started] {
        std::ifstream stat("/proc/" + std::to_string(started) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z";
    };
    for (int i = 0; i < 100 && alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(alive()) << "what the program started still runs";

    EXPECT_TRUE(
        Ext2Manager::runProcess({"sh", "-c", "exec >/dev/null 2>&1; sleep 60"}, std::nullopt, limit)
            .timedOut);
    EXPECT_EQ(Ext2Manager::runProcess({"sh", "-c", "echo quick; exit 3"}, std::nullopt,
                                      std::chrono::seconds(30)),
              (ProcessResult{"quick\n", 3}));
    fs::remove_all(folder);
}

TEST(RunProcess, AnEnvironmentReplacesTheWholeOne)
{
    const ProcessResult result =
        Ext2Manager::runProcess({"/usr/bin/env"}, Ext2Manager::Environment{{"ONLY", "this"}});
    EXPECT_EQ(result.output, "ONLY=this\n");
    ::setenv("CORVELLA_INHERITED", "yes", 1);
    EXPECT_NE(Ext2Manager::runProcess({"/usr/bin/env"}).output.find("CORVELLA_INHERITED=yes"),
              std::string::npos);
    ::unsetenv("CORVELLA_INHERITED");
}

TEST(RunProcess, StandardInputIsEmpty)
{
    EXPECT_EQ(Ext2Manager::runProcess({"sh", "-c", "cat; echo done"}),
              (ProcessResult{"done\n", 0}));
}

// The shell's text and how its output is read back: the status line is the run's own, and text
// that only looks like one is output.
TEST(PrivilegedCommand, TheCommandLineAndItsStatusLine)
{
    const PrivilegedCommand command("mkfs && debugfs");
    const std::string &mark = command.statusMark();
    ASSERT_EQ(mark.rfind("corvella-exit-status-", 0), 0u) << mark;
    const std::string id = mark.substr(21, 10);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    EXPECT_NE(mark, PrivilegedCommand("mkfs && debugfs").statusMark());
    EXPECT_EQ(command.shellText(), "exec 2>&1\n(\nmkfs && debugfs\n)\ns=$?\nprintf '\\n%s%d\\n' '" +
                                       mark + "' \"$s\"\nexit $s");
    EXPECT_TRUE(command.shellText(true).ends_with("\"$s\"\nexit 0"));

    const std::vector<std::pair<std::string, std::optional<ProcessResult>>> cases = {
        {"made\n\n" + mark + "0\n", ProcessResult{"made\n", 0}},
        {"no line break\n" + mark + "3\n", ProcessResult{"no line break", 3}},
        {"\n" + mark + "126\n", ProcessResult{"", 126}},
        {"out\n\n" + mark + "0\n\n", ProcessResult{"out\n", 0}}, // osascript's line break
        {"out\n\n" + mark + "0\nlate\n", ProcessResult{"out\nlate\n", 0}},
        {"\ncorvella-exit-status-0000000000 0\n", std::nullopt}, // another run's line
        {"Error executing command as another user: Not authorized\n", std::nullopt},
        {"\n" + mark + "x\n", std::nullopt},
        {"\n" + mark + "0", std::nullopt}, // cut off before its end
        {"", std::nullopt}};
    for (const auto &[printed, result] : cases)
        EXPECT_EQ(command.resultOf(printed), result) << printed;

    EXPECT_EQ(PrivilegedCommand::appleScriptText("echo \"a\\b\"\nexit 0"),
              "do shell script \"echo \\\"a\\\\b\\\"\\nexit 0\" with administrator privileges "
              "without altering line endings");
    EXPECT_TRUE(
        PrivilegedCommand::osascriptCancelled("0:102: execution error: User canceled. (-128)\n"));
    EXPECT_FALSE(PrivilegedCommand::osascriptCancelled("execution error: not allowed (1)\n"));
}

TEST(PrivilegedCommand, ExitCodes)
{
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"0\n", 0},
        {" 3 \n", 3},
        {"126", 126},
        {"-1\n", -1},
        {"+7", 7},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"3x", std::nullopt},
        {"2147483648", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt}};
    for (const auto &[text, code] : cases)
        EXPECT_EQ(PrivilegedCommand::parseExitCode(text), code) << text;
}

#if !defined(__APPLE__)

// The administrator route with a stand-in for pkexec: nobody can answer a password prompt here.
class PrivilegedRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fake-pkexec-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A pkexec that runs the program it is given, or ends with `status` as if the prompt went
    // the way `status` tells (126 dismissed, 127 not authorised).
    PrivilegeRoute fakePkexec(const std::string &body)
    {
        const fs::path path = m_folder / "pkexec";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return PrivilegeRoute{false, path.string()};
    }

    fs::path m_folder;
};

TEST_F(PrivilegedRun, StatusesAndOutputOfTheCommandLine)
{
    for (const PrivilegeRoute &route : {PrivilegeRoute{true, ""}, fakePkexec("exec \"$@\"")}) {
        const auto run = [&route](const std::string &commandLine) {
            return Ext2Manager::runPrivileged(commandLine, route);
        };
        EXPECT_EQ(run("echo hello; echo oops >&2"), (ProcessResult{"hello\noops\n", 0}));
        EXPECT_EQ(run("echo three && (exit 3)"), (ProcessResult{"three\n", 3}));
        // A command that itself ends with 126 is no refused prompt.
        EXPECT_EQ(run("echo found; (exit 126)"), (ProcessResult{"found\n", 126}));
        EXPECT_EQ(run("echo found; (exit 127)"), (ProcessResult{"found\n", 127}));
        // Bytes that are not UTF-8 are kept, the status line after them read all the same.
        EXPECT_EQ(run("printf 'bad \\377'; (exit 2)"), (ProcessResult{"bad \377", 2}));
        EXPECT_EQ(run("printf 'no line break'"), (ProcessResult{"no line break", 0}));
        // The command line's own words cannot end the run before its status line.
        EXPECT_EQ(run("echo before; exit 4"), (ProcessResult{"before\n", 4}));
    }
}

// Root reads no file: the command line is an argument of its shell, which has no script open
// (bash keeps the script it runs on descriptor 255).
TEST_F(PrivilegedRun, RootsShellReadsNoFile)
{
    const ProcessResult result = Ext2Manager::runPrivileged(
        "tr '\\0' ' ' < /proc/$$/cmdline; echo; [ -e /proc/$$/fd/255 ] && echo a script is open "
        "|| echo no script",
        fakePkexec("exec \"$@\""));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.rfind("/bin/bash -c exec 2>&1\n(\n", 0), 0u) << result.output;
    EXPECT_TRUE(result.output.ends_with("\nno script\n")) << result.output;
}

TEST_F(PrivilegedRun, RefusedPromptsAndMissingPkexec)
{
    EXPECT_EQ(Ext2Manager::runPrivileged("touch /tmp/should-not-exist", fakePkexec("exit 126")),
              PrivilegedCommand::cancelled());
    EXPECT_EQ(Ext2Manager::runPrivileged("true", fakePkexec("echo 'Not authorized' >&2; exit 127")),
              PrivilegedCommand::denied());
    EXPECT_EQ(Ext2Manager::runPrivileged("true", PrivilegeRoute{false, ""}),
              PrivilegedCommand::denied());
    EXPECT_EQ(Ext2Manager::runPrivileged("true", PrivilegeRoute{false, "/nonexistent/pkexec"}),
              PrivilegedCommand::denied());
    EXPECT_EQ(PrivilegedCommand::denied(),
              (ProcessResult{.output = "Administrator privileges denied or unavailable.",
                             .status = 126,
                             .promptRefused = true}));
    EXPECT_EQ(PrivilegedCommand::cancelled(),
              (ProcessResult{.output = "Cancelled", .status = 126, .promptRefused = true}));
    // A prompt program that fails some other way: its status, and what it wrote.
    EXPECT_EQ(Ext2Manager::runPrivileged("true", fakePkexec("echo broken; exit 1")),
              (ProcessResult{"broken\n", 1}));
    EXPECT_FALSE(fs::exists("/tmp/should-not-exist"));
}

#endif

} // namespace
