/*
 * Turns a folder or file read-only for the life of one object. The constructor picks the way by
 * effective user and records which one took effect, and the destructor undoes just that. A failed
 * mount or permission change is not thrown, so a caller has to ask ok() before relying on the
 * place, and error() says what went wrong.
 */
#pragma once

// Makes a folder or a file unwritable until it is destroyed, in a way that holds for root too:
// root ignores permissions, so as root the place gets a read-only bind mount of itself; anyone
// else gets its write permissions removed. Standard library and POSIX only.

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class ReadOnlyPlace
{
public:
    explicit ReadOnlyPlace(std::filesystem::path path) : m_path(std::move(path))
    {
        if (::geteuid() == 0) {
            // Binding the path onto itself gives it a mount of its own, whose flags can change
            // without touching the file system around it. It has to come first, because the
            // remount below needs a mount point at this path.
            if (run({"mount", "--bind", m_path.string(), m_path.string()}) != 0) {
                m_error = "cannot bind-mount " + m_path.string() + " (no mount rights here?)";
                return;
            }
            if (run({"mount", "-o", "remount,bind,ro", m_path.string()}) != 0) {
                // The bind mount is already in place here, and with m_mounted still false the
                // destructor would leave it behind.
                run({"umount", m_path.string()});
                m_error = "cannot remount " + m_path.string() + " read-only";
                return;
            }
            m_mounted = true;
            return;
        }
        std::error_code failed;
        // Kept whole so the destructor restores exactly what was there: a file with 0644 goes to
        // 0444 and back to 0644, not to write access for everyone.
        m_permissions = std::filesystem::status(m_path, failed).permissions();
        std::filesystem::permissions(m_path,
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, failed);
        if (failed) {
            m_error = "cannot make " + m_path.string() + " read-only: " + failed.message();
            return;
        }
        m_chmodded = true;
    }

    ~ReadOnlyPlace()
    {
        if (m_mounted)
            run({"umount", m_path.string()});
        if (m_chmodded) {
            std::error_code ignored;
            std::filesystem::permissions(m_path, m_permissions, ignored);
        }
    }

    ReadOnlyPlace(const ReadOnlyPlace &) = delete;
    ReadOnlyPlace &operator=(const ReadOnlyPlace &) = delete;

    bool ok() const { return m_mounted || m_chmodded; }
    const std::string &error() const { return m_error; }
    const char *how() const { return m_mounted ? "a read-only bind mount" : "its permissions"; }

private:
    // Exit status of the program, run without a shell; its output is dropped.
    static int run(std::vector<std::string> arguments)
    {
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        // The list must end in a null pointer. The other pointers lead into `arguments`, which is
        // this call's own copy and outlives the spawn.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        // A program ended by a signal has no exit status and counts as -1, which the callers'
        // comparison with 0 takes as failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path m_path;
    bool m_mounted = false;
    bool m_chmodded = false;
    std::filesystem::perms m_permissions = std::filesystem::perms::none;
    std::string m_error;
};
