// The programs that keep a volume busy: real processes whose working folder, open file or mapped
// file lies on a memory file system of this machine, found by the process table as an eject that
// failed finds them; the dissenters diskutil names; and the words an eject that failed says.
#include "MountUsers.h"
#include "ProgramAtWork.h"

#include "Ext2Error.h"
#include "MacDisks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Program = MountUsers::Program;

namespace {

TEST(MountUsers, DissentersThatDiskutilNames)
{
    // One output of diskutil and the programs expected from it, in order.
    struct Case
    {
        const char *output;
        std::vector<Program> programs;
    };
    // A path is cut to its last part, so /usr/bin/vim gives "vim", while a bare name stays as it
    // is. The parent named after a dissenter (launchd) is not taken for one, a PID without a name
    // keeps an empty name, and PID 7, named twice, is listed once.
    for (const Case &c : {
             Case{"Volume DCP on disk4s1 failed to unmount: dissented by PID 4242 (/usr/bin/vim)\n",
                  {{4242, "vim"}}},
             Case{"Unmount failed for /Volumes/DCP: dissented by PID 190 (loginwindow)",
                  {{190, "loginwindow"}}},
             Case{
                 "Unmount of disk2 failed: at least one volume could not be unmounted\n"
                 "Unmount was dissented by PID 2134 (Preview)\nDissenter parent PPID 1 (launchd)\n",
                 {{2134, "Preview"}}},
             Case{"Volume Media on disk4 failed to unmount: dissented by PID 123", {{123, ""}}},
             Case{"dissented by PID 7 "
                  "(/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder)"
                  " dissented by PID 7 "
                  "(/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder)",
                  {{7, "Finder"}}},
             Case{"Unmount failed for /Volumes/DCP", {}},
             Case{"", {}},
         }) {
        // All cases share one expectation, so the trace is what tells which output failed.
        SCOPED_TRACE(c.output);
        EXPECT_EQ(MountUsers::fromDiskutil(c.output), c.programs);
    }
}

TEST(MountUsers, WhatAnEjectThatFailedSays)
{
    // No programs give an empty text, and stillInUse leaves out its last sentence when it is
    // handed one. A program without a name is told by its process number alone.
    EXPECT_EQ(MountUsers::describe({}), "");
    EXPECT_EQ(MountUsers::describe({{4242, "bash"}, {4250, ""}}),
              "bash (process 4242), process 4250");
    // Five programs are named and the rest are counted: of seven, 7 - 5 = 2 more.
    std::vector<Program> many;
    for (int pid = 1; pid <= 7; ++pid)
        many.push_back({pid, "sh"});
    EXPECT_EQ(MountUsers::describe(many), "sh (process 1), sh (process 2), sh (process 3), "
                                          "sh (process 4), sh (process 5) and 2 more");

    EXPECT_EQ(Ext2Error::stillInUse("/media/DCP-sdb", "bash (process 4242)").description(),
              "/media/DCP-sdb is still in use; it was not ejected. Still using it: bash (process "
              "4242).");
    EXPECT_EQ(Ext2Error::stillInUse("/media/DCP-sdb", "").description(),
              "/media/DCP-sdb is still in use; it was not ejected.");
    // A refusal for another reason than use still has the kind ejectFailed.
    EXPECT_EQ(
        Ext2Error::notEjected("/media/DCP-sdb", "Administrator privileges were denied.").kind(),
        Ext2Error::Kind::ejectFailed);

    // What macOS's diskutil leaves to say.
    EXPECT_EQ(MacDisks::unmountFailure("/Volumes/DCP-disk4",
                                       {"Volume DCP on disk4 failed to unmount: dissented by PID "
                                        "812 (/Applications/Photos.app/Contents/MacOS/Photos)\n",
                                        1})
                  .description(),
              "/Volumes/DCP-disk4 is still in use; it was not ejected. Still using it: Photos "
              "(process 812).");
    // "Resource busy" means in use even when diskutil names no dissenter.
    EXPECT_EQ(MacDisks::unmountFailure("/Volumes/DCP-disk4", {"Resource busy\n", 1}).description(),
              "/Volumes/DCP-disk4 is still in use; it was not ejected.");
    // Neither a dissenter nor a busy volume: diskutil's own words are passed on, without their
    // line end.
    EXPECT_EQ(MacDisks::unmountFailure("/Volumes/DCP-disk4",
                                       {"Unmount failed for /Volumes/DCP-disk4\n", 1})
                  .description(),
              "/Volumes/DCP-disk4 was not ejected: Unmount failed for /Volumes/DCP-disk4");
    // With no output to quote, the exit status is told instead.
    EXPECT_EQ(MacDisks::unmountFailure("/Volumes/DCP-disk4", {"", 1}).description(),
              "/Volumes/DCP-disk4 was not ejected: diskutil ended with status 1.");
}

#if defined(__linux__)

// A copy of this process that maps `file`, closes it and waits; returns once the mapping is made.
pid_t forkMapping(const std::string &file)
{
    // Carries a single byte from the child, 'y' or 'n', so the parent goes on only once the
    // mapping exists or has failed.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The descriptor is closed again after mapping, which leaves the mapping as the child's
        // only hold on the file. A lookup that reads only working folders and open files would
        // miss this process.
        const int fd = ::open(file.c_str(), O_RDONLY);
        void *mapped = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (fd >= 0)
            ::close(fd);
        // A failed open ends up here as MAP_FAILED too, so one letter covers both failures.
        const char word = mapped == MAP_FAILED ? 'n' : 'y';
        (void)!::write(ready[1], &word, 1);
        // The child must not return into the test's code, where it would run the rest of the test
        // a second time; it waits here until a signal ends it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its writing end, so if the child dies before it writes, the read
    // returns 0 instead of blocking, and the word stays 'n'.
    char word = 'n';
    const bool mapped = ::read(ready[0], &word, 1) == 1 && word == 'y';
    ::close(ready[0]);
    // The check on pid matters: after a failed fork it is -1, and kill with -1 signals every
    // process the caller may signal. The waitpid clears away the killed child.
    if (pid > 0 && !mapped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Processes that use a file system that is not the root's: /dev/shm, a memory file system.
TEST(MountUsers, FindsTheProcessesWorkingOnTheFileSystem)
{
    struct stat shm
    {
    }, root{};
    // A lookup by file system can tell the programs apart only if /dev/shm has a device number of
    // its own; otherwise the program working in "/" would rightly be found as well.
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/", &root) != 0 || shm.st_dev == root.st_dev)
        GTEST_SKIP() << "/dev/shm is no file system of its own here";
    char pattern[] = "/dev/shm/mount-users-XXXXXX";
    // mkdtemp writes the name it chose into the array itself, so it has to be a writable array and
    // is read only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    // Removes the folder also when an ASSERT leaves the test early. Being declared before the
    // programs, it is destroyed after them.
    struct Remove
    {
        fs::path path;
        ~Remove() { fs::remove_all(path); }
    } remove{folder};
    const fs::path file = folder / "reel.mxf";
    // 8192 bytes, so the 4096 that forkMapping maps lie within the file.
    std::ofstream(file) << std::string(8192, 'x');
    // A file that is open but deleted still holds the volume.
    const fs::path deleted = folder / "deleted.mxf";
    std::ofstream(deleted) << "gone";

    // Each program holds the file system in just one way: by its working folder, an open file, a
    // deleted open file or a mapping. The last one works in "/" and must not be found.
    ProgramAtWork inFolder(folder);
    ProgramAtWork withFile("/", file);
    ProgramAtWork withDeleted("/", deleted);
    ProgramAtWork mapping(forkMapping(file.string()));
    ProgramAtWork elsewhere("/");
    for (const ProgramAtWork *program : {&inFolder, &withFile, &withDeleted, &elsewhere})
        ASSERT_TRUE(program->isAtWork());
    // forkMapping gives -1 when it fails, so a positive pid means the mapping is in place.
    ASSERT_GT(mapping.pid(), 0);
    // Deleted only now, because withDeleted had to open the file by its name first.
    fs::remove(deleted);

    const std::vector<Program> found = MountUsers::onLinux(folder.string());
    // Looks by pid, since other programs of the machine may be in the list and names may repeat.
    const auto has = [&found](pid_t pid) {
        return std::any_of(found.begin(), found.end(),
                           [pid](const Program &p) { return p.pid == pid; });
    };
    for (const ProgramAtWork *program : {&inFolder, &withFile, &withDeleted, &mapping})
        EXPECT_TRUE(has(program->pid())) << "process " << program->pid() << " not found";
    EXPECT_FALSE(has(elsewhere.pid()));
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                               [](const Program &a, const Program &b) { return a.pid < b.pid; }));
    const auto named = std::find_if(found.begin(), found.end(),
                                    [&](const Program &p) { return p.pid == inFolder.pid(); });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(named, found.end());
    EXPECT_EQ(named->name, "sleep");

    // Ended, they are gone from it (other programs of this machine may use /dev/shm too).
    std::vector<pid_t> ended;
    // The pids are noted before the programs end, so the check below does not depend on what pid()
    // gives afterwards.
    for (ProgramAtWork *program : {&inFolder, &withFile, &withDeleted, &mapping}) {
        ended.push_back(program->pid());
        program->end();
    }
    for (const Program &program : MountUsers::onLinux(folder.string()))
        EXPECT_EQ(std::count(ended.begin(), ended.end(), program.pid), 0) << program.pid;
    // A path that does not exist gives an empty list, not an error.
    EXPECT_TRUE(MountUsers::onLinux((folder / "missing").string()).empty());
}

#endif

} // namespace
