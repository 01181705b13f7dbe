#include "Ext2Manager.h"
#include "PrivilegedScript.h"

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

TEST(PrivilegedScript, FourLinesAsWritten)
{
    EXPECT_EQ(PrivilegedScript::scriptText("mkfs && debugfs", "/tmp/x/o.txt", "/tmp/x/r.txt"),
              "#!/bin/bash\nexec > '/tmp/x/o.txt' 2>&1\nmkfs && debugfs\necho $? > '/tmp/x/r.txt'");
    const std::string id = PrivilegedScript::runIdentifier();
    ASSERT_EQ(id.size(), 10u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    EXPECT_NE(id, PrivilegedScript::runIdentifier());
    EXPECT_EQ(PrivilegedScript::appleScriptText("/tmp/corvella_ab/corvella_1.sh"),
              "do shell script \"/bin/bash '/tmp/corvella_ab/corvella_1.sh'\" with administrator "
              "privileges");
    EXPECT_EQ(PrivilegedScript::appleScriptText("/tmp/it's"),
              "do shell script \"/bin/bash '/tmp/it'\\''s'\" with administrator privileges");
}

TEST(PrivilegedScript, ExitCodes)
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
        EXPECT_EQ(PrivilegedScript::parseExitCode(text), code) << text;
}

TEST(PrivilegedScript, PrivateFolderHoldsTheFilesAndGoesWithThem)
{
    fs::path folder;
    {
        const PrivilegedScript script("true");
        ASSERT_TRUE(script.isValid());
        folder = script.folder();
        struct stat info
        {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(folder.parent_path(), "/tmp");
        EXPECT_EQ(folder.filename().string().rfind("corvella_", 0), 0u);
        EXPECT_EQ(script.scriptPath().parent_path(), folder);
        ASSERT_EQ(::stat(script.scriptPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(script.outputPath().string(),
                  script.scriptPath().string().substr(0, script.scriptPath().string().size() - 3) +
                      "_o.txt");
        EXPECT_EQ(fs::directory_iterator(folder)->path(), script.scriptPath()); // nothing else
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(PrivilegedScript("true", "/nonexistent-folder").isValid());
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

    // Runs the command line, noting where its private folder was, and checks that the folder is
    // gone afterwards.
    ProcessResult run(const std::string &commandLine, const PrivilegeRoute &route)
    {
        const fs::path where = m_folder / "where";
        fs::remove(where);
        const ProcessResult result = Ext2Manager::runPrivileged(
            "dirname \"$0\" > '" + where.string() + "'; " + commandLine, route);
        std::ifstream in(where);
        std::string folder;
        if (std::getline(in, folder)) {
            EXPECT_EQ(folder.rfind("/tmp/corvella_", 0), 0u) << folder;
            EXPECT_FALSE(fs::exists(folder)) << folder << " was left behind";
        }
        return result;
    }

    fs::path m_folder;
};

TEST_F(PrivilegedRun, StatusesAndOutputOfTheCommandLine)
{
    for (const PrivilegeRoute &route : {PrivilegeRoute{true, ""}, fakePkexec("exec \"$@\"")}) {
        EXPECT_EQ(run("echo hello; echo oops >&2", route), (ProcessResult{"hello\noops\n", 0}));
        EXPECT_EQ(run("echo three && (exit 3)", route), (ProcessResult{"three\n", 3}));
        // A command that itself ends with 126 cannot be told from a refusal by its status.
        EXPECT_EQ(run("echo found; (exit 126)", route), (ProcessResult{"found\n", 126}));
        EXPECT_EQ(run("printf 'bad \\377'; (exit 2)", route), (ProcessResult{"", 2}));
    }
}

TEST_F(PrivilegedRun, TheCommandSeesItsPrivateFolder)
{
    const ProcessResult result =
        run("stat -c '%a' \"$(dirname \"$0\")\"; ls \"$(dirname \"$0\")\" | sed 's/.*_//' | sort",
            fakePkexec("exec \"$@\""));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> list;
        std::istringstream in(result.output);
        for (std::string line; std::getline(in, line);)
            list.push_back(line);
        return list;
    }();
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], "700");
    // The script and the output file are there while it runs; the exit code comes after.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), ".sh");
    EXPECT_EQ(lines[2], "o.txt");
}

TEST_F(PrivilegedRun, RefusedPromptsAndMissingPkexec)
{
    EXPECT_EQ(Ext2Manager::runPrivileged("touch /tmp/should-not-exist", fakePkexec("exit 126")),
              (ProcessResult{"Cancelled", 126}));
    EXPECT_EQ(Ext2Manager::runPrivileged("true", fakePkexec("echo 'Not authorized' >&2; exit 127")),
              (ProcessResult{"Administrator privileges denied or unavailable.", 126}));
    EXPECT_EQ(Ext2Manager::runPrivileged("true", PrivilegeRoute{false, ""}),
              (ProcessResult{"Administrator privileges denied or unavailable.", 126}));
    EXPECT_EQ(Ext2Manager::runPrivileged("true", PrivilegeRoute{false, "/nonexistent/pkexec"}),
              (ProcessResult{"Administrator privileges denied or unavailable.", 126}));
    // A prompt program that fails some other way: its status, and what the command wrote.
    EXPECT_EQ(Ext2Manager::runPrivileged("true", fakePkexec("exit 1")), (ProcessResult{"", 1}));
    EXPECT_FALSE(fs::exists("/tmp/should-not-exist"));
}

#endif

} // namespace
