// Stands in for pkexec once the password has been typed, for the tests that run as an ordinary
// user: a copy of it is made setuid root in a folder that only that user's group may enter, and
// it runs its arguments as root with a plain environment, as pkexec does.
//
// With CORVELLA_TEST_PROMPT_HOLD naming a folder, the prompt stays up for as long as a file
// "held" lies in it (at most a minute); "shown" is made there as the prompt comes up, so a test can
// do what the user's other programs could do while a person types the password.

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void holdWhileAsked()
{
    const char *folder = std::getenv("CORVELLA_TEST_PROMPT_HOLD");
    if (folder == nullptr)
        return;
    const std::string shown = std::string(folder) + "/shown", held = std::string(folder) + "/held";
    const int mark = ::open(shown.c_str(), O_CREAT | O_WRONLY, 0644);
    if (mark >= 0)
        ::close(mark);
    for (int wait = 0; wait < 6000 && ::access(held.c_str(), F_OK) == 0; ++wait)
        ::usleep(10000);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 127;
    holdWhileAsked();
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
