// Stands in for pkexec once the password has been typed, for the tests that run as an ordinary
// user: a copy of it is made setuid root in a folder that only that user's group may enter, and
// it runs its arguments as root with a plain environment, as pkexec does.

#include <grp.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 127;
    if (::setgroups(0, nullptr) != 0 || ::setgid(0) != 0 || ::setuid(0) != 0) {
        std::perror("pkexec stand-in");
        return 127;
    }
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char home[] = "HOME=/root";
    char *environment[] = {path, home, nullptr};
    ::execve(argv[1], argv + 1, environment);
    std::perror(argv[1]);
    return 127;
}
