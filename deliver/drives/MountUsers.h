#pragma once

#include <string>
#include <vector>

// The programs that keep a mounted volume busy, so that an eject that could not be done names
// what to close. Holds no state; safe from any thread.
class MountUsers
{
public:
    struct Program
    {
        int pid = 0;
        std::string name; // as the system lists the process ("bash", "nautilus"); may be empty

        bool operator==(const Program &) const = default;
    };

    MountUsers() = delete;

    // Linux: the processes whose working folder, root folder, program, open files or mapped files
    // lie on the file system mounted at `mountPath`, by process id. Only processes this user may
    // look into are seen (every one as root). `proc` is where the process table is read.
    static std::vector<Program> onLinux(const std::string &mountPath,
                                        const std::string &proc = "/proc");

    // macOS: the programs that diskutil names as dissenting from an unmount ("… failed to
    // unmount: dissented by PID 412 (/usr/bin/vim)"), in the order named; a path is given by its
    // last component.
    static std::vector<Program> fromDiskutil(const std::string &output);

    // "bash (process 4242), less (process 4250)"; a program without a name as "process 4242";
    // after the first five, how many more. "" for none.
    static std::string describe(const std::vector<Program> &programs);
};
