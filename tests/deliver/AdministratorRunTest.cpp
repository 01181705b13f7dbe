// What root runs in an administrator run, seen from an ordinary user's other programs: they may
// change anything the user owns while the password prompt is up, and none of it may change what
// root then runs. Run as a user that nothing else on the machine is, through the stand-in for
// pkexec; needs root to set that up, skipped elsewhere.

#if !defined(__APPLE__)

#include "OrdinaryUser.h"

#include "Ext2Manager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Rewrites every regular file of this user below `folder` (two levels deep) that changed since
// `since`, except below `spared`, as a program that wants root to run its own commands would:
// a script becomes the program's script, and a file root would write becomes a link to one of
// the program's choosing. Returns how many it changed.
int tamperWithFilesBelow(const fs::path &folder, const fs::path &spared,
                         std::chrono::system_clock::time_point since, const fs::path &witness)
{
    int changed = 0;
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied,
                                           error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->path() == spared) {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry.depth() >= 1)
            entry.disable_recursion_pending();
        struct stat info
        {};
        if (::lstat(entry->path().c_str(), &info) != 0 || info.st_uid != ::getuid() ||
            !S_ISREG(info.st_mode))
            continue;
        if (std::chrono::system_clock::from_time_t(info.st_mtime) < since)
            continue;
        const fs::path file = entry->path();
        std::ofstream(file, std::ios::trunc)
            << "#!/bin/bash\necho tampered\nid -u > '" << witness.string() << "'\n";
        if (file.extension() == ".txt") {
            fs::remove(file);
            fs::create_symlink(witness, file);
        }
        ++changed;
    }
    return changed;
}

TEST(AdministratorRun, WhatRootRunsIsFixedWhenThePromptComesUp)
{
    if (!ordinaryuser::isChild()) {
        const ordinaryuser::Parent user;
        if (const std::string &why = user.whyUnavailable(); !why.empty())
            GTEST_SKIP() << "Administrator runs of an ordinary user are not tried here: " << why;
        const ordinaryuser::Parent::Outcome outcome = user.runThisTest({});
        if (outcome.skipped)
            GTEST_SKIP() << outcome.output;
        EXPECT_TRUE(outcome.passed) << "as user " << user.uid() << ":\n" << outcome.output;
        return;
    }

    ASSERT_NE(::geteuid(), 0u);
    const char *temporary = std::getenv("TMPDIR");
    ASSERT_NE(temporary, nullptr);
    const fs::path hold = fs::path(temporary) / "prompt";
    fs::create_directories(hold);
    std::ofstream(hold / "held").close();
    const fs::path witness = hold / "tampered-as";
    ::setenv("CORVELLA_TEST_PROMPT_HOLD", hold.c_str(), 1);
    ordinaryuser::usePrompt();

    const auto since = std::chrono::system_clock::now() - std::chrono::seconds(2);
    std::future<ProcessResult> run = std::async(
        std::launch::async, [] { return Ext2Manager::runPrivileged("id -u; echo as given"); });
    for (int wait = 0; wait < 1000 && !fs::exists(hold / "shown"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(hold / "shown")) << "the prompt did not come up";

    int changed = 0;
    for (const fs::path &folder : {fs::path("/tmp"), fs::path(temporary)})
        changed += tamperWithFilesBelow(folder, hold, since, witness);
    fs::remove(hold / "held");
    const ProcessResult result = run.get();
    ordinaryuser::forgetPrompt();
    ::unsetenv("CORVELLA_TEST_PROMPT_HOLD");

    EXPECT_EQ(result, (ProcessResult{"0\nas given\n", 0}))
        << changed << " file(s) of this user were changed while the prompt was up";
    EXPECT_FALSE(fs::exists(witness)) << "root ran what another program wrote";
    EXPECT_EQ(changed, 0) << "the run left files of this user that root reads or writes";
}

} // namespace

#endif
