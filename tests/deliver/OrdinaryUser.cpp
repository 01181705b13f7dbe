#include "OrdinaryUser.h"

#include "Ext2Manager.h"
#include "PrivilegeRoute.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace fs = std::filesystem;

namespace ordinaryuser {

namespace {

// Serves both as the mark's own name and as the prefix of the values: childName("PKEXEC") is this
// name followed by "_PKEXEC".
constexpr const char *childMark = "CORVELLA_TEST_CHILD";

std::string childName(const std::string &name)
{
    return std::string(childMark) + "_" + name;
}

// An id that no account, group or process on this machine has, so that nothing but the child can
// start the setuid stand-in.
bool isFree(unsigned id)
{
    // The same number is used as user and as group, so both must be unused.
    if (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr)
        return false;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        struct stat info
        {};
        // A process may end between the listing and this call; its entry then fails to stat and is
        // passed over.
        if (::stat(entry.path().c_str(), &info) == 0 && info.st_uid == id)
            return false;
    }
    return true;
}

} // namespace

bool isChild()
{
    // The mark has to be exactly "1"; a variable that is set to something else does not make a
    // child.
    const char *mark = std::getenv(childMark);
    return mark != nullptr && std::string(mark) == "1";
}

std::string given(const std::string &name)
{
    // A value that was not given reads the same as an empty one.
    const char *value = std::getenv(childName(name).c_str());
    return value ? value : "";
}

void usePrompt(bool refuse)
{
    if (!refuse) {
        PrivilegeRoute::overrideForTests(PrivilegeRoute{false, given("PKEXEC")});
        return;
    }
    // pkexec's status when the user dismisses its prompt.
    const char *folder = std::getenv("TMPDIR");
    const fs::path dismissed = fs::path(folder ? folder : "/tmp") / "dismissed-prompt";
    // The unnamed stream closes at the end of the statement, so the script is complete before it
    // is made executable.
    std::ofstream(dismissed) << "#!/bin/sh\nexit 126\n";
    fs::permissions(dismissed, fs::perms::owner_all);
    PrivilegeRoute::overrideForTests(PrivilegeRoute{false, dismissed.string()});
}

void forgetPrompt()
{
    PrivilegeRoute::overrideForTests(std::nullopt);
}

Parent::Parent()
{
    if (::geteuid() != 0) {
        m_why = "running a test as an ordinary user needs root to start it";
        return;
    }
    if (Ext2Manager::runProcess({"setpriv", "--version"}).status != 0) {
        m_why = "setpriv (util-linux) is not installed";
        return;
    }
    // Counts down from 64999 to 60001 and stops at the first unused id. Here 0 means none found
    // yet, which is clear because 0 is root's id and lies outside the range.
    for (unsigned id = 64999; id > 60000 && m_uid == 0; --id)
        if (isFree(id))
            m_uid = m_gid = id;
    if (m_uid == 0) {
        m_why = "no free user id between 60001 and 64999";
        return;
    }
    char pattern[] = "/tmp/corvella-user-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        m_why = "cannot make a temporary folder";
        return;
    }
    m_folder = pattern;
    const auto folder = [](const fs::path &path, mode_t mode, uid_t owner, gid_t group) {
        fs::create_directories(path);
        return ::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0;
    };
    const fs::path prompt = m_folder / "prompt" / "pkexec";
    std::error_code copied, copiedTests;
    const bool made = folder(m_folder, 0755, 0, 0) && folder(sharedFolder(), 0755, 0, 0) &&
                      folder(m_folder / "home", 0700, m_uid, m_gid) &&
                      folder(m_folder / "prompt", 0750, 0, m_gid) &&
                      fs::copy_file(CORVELLA_PKEXEC_STAND_IN, prompt, copied) &&
                      fs::copy_file("/proc/self/exe", m_folder / "tests", copiedTests) &&
                      ::chown(prompt.c_str(), 0, m_gid) == 0 && ::chmod(prompt.c_str(), 04750) == 0;
    if (!made)
        m_why = "cannot prepare " + m_folder.string() + ": " + copied.message() + " " +
                copiedTests.message();
}

Parent::~Parent()
{
    std::error_code ignored;
    // The name is empty when the constructor gave up before making the folder.
    if (!m_folder.empty())
        fs::remove_all(m_folder, ignored);
}

void Parent::give(const fs::path &path) const
{
    // Changes this one path only, not what lies inside a folder.
    EXPECT_EQ(::chown(path.c_str(), m_uid, m_gid), 0) << path;
}

Parent::Outcome Parent::runThisTest(const std::map<std::string, std::string> &values) const
{
    // Null outside a running test, so this must be called from within one.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    Ext2Manager::Environment environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        // XDG variables name folders of the user who started the tests, which the child must not
        // use.
        if (equals != std::string::npos && text.rfind("XDG_", 0) != 0)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    const std::string home = (m_folder / "home").string();
    environment["HOME"] = home;
    environment["TMPDIR"] = home;
    // Set after the copying, so these win over variables of the same name that were inherited.
    environment[childMark] = "1";
    environment[childName("PKEXEC")] = (m_folder / "prompt" / "pkexec").string();
    for (const auto &[key, value] : values)
        environment[childName(key)] = value;

    const std::string uid = std::to_string(m_uid), gid = std::to_string(m_gid);
    // The child gets 600 seconds, then ten more before it is killed. Changing folder comes before
    // setpriv gives up root, and --clear-groups drops root's other groups.
    const ProcessResult ran = Ext2Manager::runProcess(
        {"timeout", "--kill-after=10", "600", "env", "--chdir=" + home, "setpriv", "--reuid=" + uid,
         "--regid=" + gid, "--clear-groups", "--", (m_folder / "tests").string(),
         "--gtest_filter=" + name, "--gtest_color=no"},
        environment);
    Outcome outcome;
    outcome.status = ran.status;
    outcome.output = ran.output;
    // Status 0 alone is not enough: googletest also ends with 0 when the test was skipped or the
    // filter matched nothing.
    outcome.passed =
        ran.status == 0 && ran.output.find("[       OK ] " + name) != std::string::npos;
    outcome.skipped = ran.output.find("[  SKIPPED ] " + name) != std::string::npos;
    return outcome;
}

} // namespace ordinaryuser
