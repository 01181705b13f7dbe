#pragma once

// A real second program holding a write lock on a delivery log (tests/LogLockHolder.cpp), for
// the tests of what the log does while another program has it locked. Standard library and POSIX
// only, so the core's tests use it too. The holder's path comes from CORVELLA_LOCK_HOLDER.

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class HeldLock
{
public:
    // Starts the holder on `file` and returns once it holds the lock (held()) or has failed
    // (error()). `mode` is "EXCLUSIVE" (readers kept out too) or "IMMEDIATE".
    explicit HeldLock(const std::filesystem::path &file, const char *mode = "EXCLUSIVE")
    {
        int input[2] = {-1, -1};
        int output[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            m_error = "pipe failed";
            closeAll(input, output);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string program = CORVELLA_LOCK_HOLDER;
        const std::string path = file.string();
        std::string kind = mode;
        char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(path.c_str()),
                        kind.data(), nullptr};
        const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        if (spawned != 0) {
            m_pid = -1;
            m_error = "cannot start " + program;
            ::close(output[0]);
            return;
        }
        // The holder's first line: "locked", or why not.
        std::string line;
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(output[0]);
        if (line == "locked")
            m_held = true;
        else
            m_error = line.empty() ? std::string("the holder ended without a word") : line;
    }

    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    bool held() const { return m_held; }
    const std::string &error() const { return m_error; }

    // Lets the holder roll back and end; returns once it has.
    void release()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        m_held = false;
    }

private:
    static void closeAll(int *a, int *b)
    {
        for (int fd : {a[0], a[1], b[0], b[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    pid_t m_pid = -1;
    int m_input = -1;
    bool m_held = false;
    std::string m_error;
};
