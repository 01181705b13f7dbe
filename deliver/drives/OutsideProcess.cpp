// Starting outside programs: one pipe for standard output and error, read to its end before the
// wait, so a program that prints more than a pipe holds cannot stall; with a time limit, neither
// the read nor the wait outlasts it.

#include "Ext2Manager.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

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

// Kills a program that ran out of time, with whatever it started; reaps it now if it has ended,
// else on a thread of its own once the kernel lets it go.
void abandon(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    int waitStatus = 0;
    if (::waitpid(pid, &waitStatus, WNOHANG) != 0)
        return;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

ProcessResult Ext2Manager::runProcess(const std::vector<std::string> &arguments,
                                      const std::optional<Environment> &environment,
                                      std::optional<std::chrono::milliseconds> timeLimit)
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
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (timeLimit) {
        // A group of its own, so that what it starts is killed with it.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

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
    const auto deadline =
        std::chrono::steady_clock::now() + timeLimit.value_or(std::chrono::milliseconds{});
    const auto timeLeft = [&]() -> std::optional<int> {
        if (!timeLimit)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    };
    std::string bytes;
    char buffer[65536];
    for (;;) {
        if (const std::optional<int> left = timeLeft()) {
            pollfd ready{reading.fd, POLLIN, 0};
            const int polled = *left > 0 ? ::poll(&ready, 1, *left) : 0;
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled == 0) {
                abandon(pid);
                return {std::move(bytes), -1, true};
            }
        }
        const ssize_t count = ::read(reading.fd, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }

    int waitStatus = 0;
    if (timeLimit) {
        // It closed its output; it may still not end.
        for (;;) {
            const pid_t ended = ::waitpid(pid, &waitStatus, WNOHANG);
            if (ended == pid || (ended < 0 && errno != EINTR))
                break;
            if (timeLeft().value_or(0) == 0) {
                abandon(pid);
                return {std::move(bytes), -1, true};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
    }
    int status = -1;
    if (WIFEXITED(waitStatus))
        status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        status = WTERMSIG(waitStatus); // as the platform's process status reports a signal

    // As written: a path in it must stay its bytes; whoever shows it repairs the text.
    return {std::move(bytes), status};
}
