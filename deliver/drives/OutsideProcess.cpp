// Starting outside programs: one pipe for standard output and error, read to its end before the
// wait, so a program that prints more than a pipe holds cannot stall.

#include "Ext2Manager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char **environ;

namespace {

std::vector<char *> pointers(std::vector<std::string> &texts)
{
    std::vector<char *> list;
    list.reserve(texts.size() + 1);
    for (std::string &text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Closes what it holds when it goes, whichever way the run ends.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// A pipe whose ends are closed in every child that does not take them over explicitly.
bool closeOnExecPipe(int ends[2])
{
#if defined(__APPLE__)
    if (::pipe(ends) != 0)
        return false;
    for (int k = 0; k < 2; ++k)
        ::fcntl(ends[k], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return ::pipe2(ends, O_CLOEXEC) == 0;
#endif
}

} // namespace

ProcessResult Ext2Manager::runProcess(const std::vector<std::string> &arguments,
                                      const std::optional<Environment> &environment)
{
    if (arguments.empty())
        return {"", -1};

    std::vector<std::string> argv{"/usr/bin/env"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> argvPointers = pointers(argv);

    std::vector<std::string> envTexts;
    std::vector<char *> envPointers;
    if (environment) {
        for (const auto &[name, value] : *environment)
            envTexts.push_back(name + "=" + value);
        envPointers = pointers(envTexts);
    }

    int ends[2];
    if (!closeOnExecPipe(ends))
        return {"", -1};
    Descriptor reading{ends[0]}, writing{ends[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writing.fd, STDERR_FILENO);

    // The child starts with no blocked signals and SIGPIPE at its default, whatever the calling
    // thread has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, pipeSignal;
    sigemptyset(&noSignals);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int started =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, argvPointers.data(),
                      environment ? envPointers.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return {"", -1};

    // Only the child may hold the writing end now, so the read ends when the child (and whatever
    // it left running on the same pipe) is done.
    writing.close();
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(reading.fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }

    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    int status = -1;
    if (WIFEXITED(waitStatus))
        status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        status = WTERMSIG(waitStatus); // as the platform's process status reports a signal

    // As written: a path in it must stay its bytes; whoever shows it repairs the text.
    return {std::move(bytes), status};
}
