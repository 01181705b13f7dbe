// One delivery at a time across two processes of the program, as two windows of one user are: the
// test program started again (the second window) holds a delivery at its password prompt while
// this one tries to start, with both in one runtime folder; a second window that crashes mid-run
// holds nothing afterwards; and the lock file is used only where no other user can reach it.
#include "DeliverTestSupport.h"

#include "DeliveryLockFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;
using namespace delivertest;

namespace {

// In the second window: the runtime folder the first one uses.
constexpr const char *kSecondWindow = "CORVELLA_SECOND_WINDOW_RUNTIME_DIR";
constexpr const char *kHolding = "holding a delivery";

bool isSecondWindow()
{
    return std::getenv(kSecondWindow) != nullptr;
}

// The second window's part of a test: starts a delivery in the first one's runtime folder, says so
// on its standard output, keeps it at its password prompt until its standard input ends, then
// lets it end.
void holdADelivery()
{
    qputenv("XDG_RUNTIME_DIR", qgetenv(kSecondWindow));
    QTemporaryDir source;
    HeldPrompt prompt;
    DeliverViewModel vm;
    prepareHeld(vm, prompt, source);
    vm.startDelivery();
    ASSERT_TRUE(vm.isRunning());
    ASSERT_TRUE(prompt.waitUntilShown());
    std::cout << kHolding << std::endl;
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    prompt.answer(HeldPrompt::refuse);
    ASSERT_TRUE(waitForDeliveryEnd());
}

// The test at work, run again as a second process of the program in the same runtime folder.
class SecondWindow
{
public:
    SecondWindow()
    {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter =
            "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
        const std::string program = fs::read_symlink("/proc/self/exe").string();
        int input[2] = {-1, -1}, output[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> variables;
        for (char **entry = environ; *entry != nullptr; ++entry)
            variables.emplace_back(*entry);
        variables.push_back(std::string(kSecondWindow) + "=" +
                            qgetenv("XDG_RUNTIME_DIR").toStdString());
        std::vector<char *> environment;
        for (std::string &variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::vector<char *> argv{const_cast<char *>(program.c_str()),
                                 const_cast<char *>(filter.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(),
                          environment.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
        // Its word that the delivery is held, or its end.
        std::string line;
        char c = 0;
        while (m_pid > 0 && ::read(m_output, &c, 1) == 1) {
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            m_said += line + "\n";
            if (line == kHolding) {
                m_holding = true;
                break;
            }
            line.clear();
        }
    }
    ~SecondWindow() { crash(); }
    SecondWindow(const SecondWindow &) = delete;
    SecondWindow &operator=(const SecondWindow &) = delete;

    bool isHolding() const { return m_holding; }
    const std::string &said() const { return m_said; }

    // Lets its delivery end and waits for it to end; whether its own test passed.
    bool release()
    {
        closeInput();
        return waitForEnd() && m_status == 0;
    }
    // Ends it at once, as a crash does.
    void crash()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        closeInput();
        waitForEnd();
    }

private:
    void closeInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    bool waitForEnd()
    {
        if (m_output >= 0) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(m_output, buffer, sizeof buffer)) > 0)
                m_said.append(buffer, std::size_t(got));
            ::close(m_output);
            m_output = -1;
        }
        if (m_pid <= 0)
            return m_pid == 0;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_status = -1;
    bool m_holding = false;
    std::string m_said;
};

// This window, with every choice made and its format held at the prompt, and the second window.
class DeliveryAcrossProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (isSecondWindow())
            return;
        prepareHeld(vm, prompt, source);
        EXPECT_FALSE(vm.deliveryBusy());
        other = std::make_unique<SecondWindow>();
        ASSERT_TRUE(other->isHolding()) << other->said();
        // This tab learns it by itself, and says so as for a run of its own still at work.
        ASSERT_TRUE(QTest::qWaitFor([this] { return vm.deliveryAtWork(); }, 5000));
    }

    // Once the other window's delivery has gone, Start starts here.
    void expectStartToStart()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !vm.deliveryBusy(); }, 5000));
        vm.startDelivery();
        EXPECT_TRUE(vm.isRunning());
        ASSERT_TRUE(prompt.waitUntilShown());
        prompt.answer(HeldPrompt::refuse);
        ASSERT_TRUE(waitForDeliveryEnd());
    }

    QTemporaryDir source;
    HeldPrompt prompt;
    DeliverViewModel vm;
    std::unique_ptr<SecondWindow> other;
};

} // namespace

TEST_F(DeliveryAcrossProcesses, AnotherWindowsDeliveryHoldsStartBackUntilItEnds)
{
    if (isSecondWindow())
        return holdADelivery();
    EXPECT_TRUE(vm.deliveryBusy());
    EXPECT_FALSE(vm.ejectAtWork());
    vm.startDelivery();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_TRUE(vm.logLines().isEmpty());
    // Nor does a tab shown meanwhile start one.
    {
        DeliverViewModel fresh;
        EXPECT_TRUE(fresh.deliveryAtWork());
        prepareHeld(fresh, prompt, source);
        fresh.startDelivery();
        EXPECT_FALSE(fresh.isRunning());
    }

    ASSERT_TRUE(other->release()) << other->said();
    expectStartToStart();
}

TEST_F(DeliveryAcrossProcesses, AWindowThatCrashedMidDeliveryHoldsNothing)
{
    if (isSecondWindow())
        return holdADelivery();
    other->crash();
    // The file stays behind; its lock went with the process.
    EXPECT_TRUE(fs::exists(fs::path(qgetenv("XDG_RUNTIME_DIR").toStdString()) /
                           DeliveryLockFile::fileName));
    expectStartToStart();
}

// Another window's delivery, on another drive, leaves this window's Eject of its own drive free:
// a drive is never left mounted for the hours another delivery takes.
TEST_F(DeliveryAcrossProcesses, AnotherWindowsDeliveryLeavesThisWindowsEjectFree)
{
    if (isSecondWindow())
        return holdADelivery();
    const QString mounted = QDir(source.path()).filePath(QStringLiteral("mounted"));
    ASSERT_TRUE(QDir().mkpath(mounted));
    std::vector<std::string> unmounted;
    DriveOperations operations = vm.driveOperations();
    operations.unmount = [&unmounted](const std::string &mountPath) {
        unmounted.push_back(mountPath);
    };
    vm.setDriveOperations(operations);
    vm.setMountPath(mounted.toStdString());
    EXPECT_FALSE(vm.ejectWaits());
    vm.ejectDrive();
    ASSERT_TRUE(QTest::qWaitFor([&vm = vm] { return vm.mountPoint().isEmpty(); }, 5000));
    EXPECT_EQ(unmounted, std::vector<std::string>{mounted.toStdString()});
    EXPECT_TRUE(vm.ejectProblem().isEmpty());
    // Start still waits for the other window's delivery.
    EXPECT_TRUE(vm.deliveryAtWork());
    ASSERT_TRUE(other->release()) << other->said();
}

// Places where another user, or what another user's program put there, could hold the lock or
// turn it onto another file: none of them is used, and nothing is made or changed there.
TEST(DeliveryLockFile, IsUsedOnlyInAFolderPrivateToTheUser)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const fs::path root = scratch.path().toStdString();
    const auto privateFolder = [&root](const char *name) {
        const fs::path folder = root / name;
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        return folder;
    };

    {
        DeliveryLockFile lock;
        lock.useFolder(privateFolder("own").string());
        EXPECT_EQ(lock.state(), DeliveryLockFile::State::free);
        EXPECT_EQ(lock.tryLock(), DeliveryLockFile::State::heldHere);
        struct stat file
        {};
        ASSERT_EQ(::stat((root / "own" / DeliveryLockFile::fileName).c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        lock.unlock();
        EXPECT_EQ(lock.state(), DeliveryLockFile::State::free);
    }

    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
    const fs::path elsewhere = root / "elsewhere";
    std::ofstream(elsewhere) << "kept";
    const fs::path linked = privateFolder("linked");
    fs::create_symlink(elsewhere, linked / DeliveryLockFile::fileName);
    const fs::path linkToFolder = root / "link-to-own";
    fs::create_directory_symlink(root / "own", linkToFolder);
    const fs::path piped = privateFolder("piped");
    ASSERT_EQ(::mkfifo((piped / DeliveryLockFile::fileName).c_str(), 0600), 0);

    for (const fs::path &folder : {shared, linked, linkToFolder, piped, root / "missing"}) {
        SCOPED_TRACE(folder.string());
        DeliveryLockFile lock;
        lock.useFolder(folder.string());
        EXPECT_EQ(lock.tryLock(), DeliveryLockFile::State::unusable);
        EXPECT_FALSE(lock.whyUnusable().empty());
    }
    EXPECT_FALSE(fs::exists(shared / DeliveryLockFile::fileName));
    std::ifstream kept(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");

    // A folder of another user's, even one private to them: only root can make one here.
    if (::geteuid() == 0) {
        const fs::path theirs = privateFolder("theirs");
        ASSERT_EQ(::chown(theirs.c_str(), 64998, 64998), 0);
        DeliveryLockFile lock;
        lock.useFolder(theirs.string());
        EXPECT_EQ(lock.tryLock(), DeliveryLockFile::State::unusable);
        EXPECT_FALSE(fs::exists(theirs / DeliveryLockFile::fileName));
    }
}
