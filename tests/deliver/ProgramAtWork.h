#pragma once

// A program at work in a folder, as a shell or a file manager left open there: `sleep` whose
// working folder is the folder and which, when a file is given, holds it open; or a child process
// the test started itself. Ended (killed and waited for) by end() or when it goes. POSIX only.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

extern char **environ;

class ProgramAtWork
{
public:
    explicit ProgramAtWork(const std::filesystem::path &folder,
                           const std::filesystem::path &file = {})
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!file.empty())
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, file.c_str(), O_RDONLY, 0);
        std::string chdir = "--chdir=" + folder.string();
        char env[] = "env", sleep[] = "sleep", seconds[] = "120";
        char *argv[] = {env, chdir.data(), sleep, seconds, nullptr};
        if (::posix_spawnp(&m_pid, "env", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // At work once env has become sleep in that folder.
        for (int i = 0; m_pid > 0 && i < 500 && name() != "sleep"; ++i)
            ::usleep(10000);
    }
    // A child process already started (-1: none).
    explicit ProgramAtWork(pid_t child) : m_pid(child) {}
    ~ProgramAtWork() { end(); }
    ProgramAtWork(const ProgramAtWork &) = delete;
    ProgramAtWork &operator=(const ProgramAtWork &) = delete;

    pid_t pid() const { return m_pid; }
    // The sleep started, in its folder.
    bool isAtWork() const { return m_pid > 0 && name() == "sleep"; }
    // As the system lists the process ("sleep").
    std::string name() const
    {
        std::ifstream comm("/proc/" + std::to_string(m_pid) + "/comm");
        std::string text;
        std::getline(comm, text);
        return text;
    }
    void end()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};
