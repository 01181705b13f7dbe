/*
 * Finds the programs that keep a volume in use and words them for a message. On Linux it walks the
 * process folders and compares the device of what each process has open with the device of the
 * mount; for macOS it reads the programs out of what diskutil printed. Both ways give the same
 * list type, which describe turns into text. On other systems onLinux gives an empty list.
 */
#include "MountUsers.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

#if defined(__linux__)
bool isNumber(const std::string &text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Whether what a /proc link leads to lies on `device`. The link is followed by stat itself, so a
// deleted file that is still open counts too.
bool onDevice(const fs::path &link, dev_t device)
{
    // A link that cannot be followed, because access is denied or the process has ended, counts as
    // not on the device.
    struct stat info
    {};
    return ::stat(link.c_str(), &info) == 0 && info.st_dev == device;
}

// A file mapped into the process (a program or library run from the drive, a mapped file): the
// maps list gives each mapping's device as hexadecimal major:minor and its inode (0: memory).
bool mapsOnDevice(const fs::path &maps, dev_t device)
{
    std::ifstream in(maps);
    std::string line;
    while (std::getline(in, line)) {
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // The three skipped fields are address, permissions and offset. A line with "08:11 42"
        // after them gives major 8, minor 17 and inode 42.
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 &&
            inode != 0 && makedev(major, minor) == device)
            return true;
    }
    return false;
}

// Empty when the process has ended meanwhile; describe then gives the number alone. The kernel
// cuts this name to 15 characters.
std::string processName(const fs::path &process)
{
    std::ifstream in(process / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}
#endif

} // namespace

std::vector<MountUsers::Program> MountUsers::onLinux(const std::string &mountPath,
                                                     const std::string &proc)
{
    std::vector<Program> found;
#if defined(__linux__)
    struct stat mount
    {};
    if (::stat(mountPath.c_str(), &mount) != 0)
        return found;
    // Compared by device, not by path, so `mountPath` must be a mounted volume: for a plain folder
    // this is the file system around it, and that one's users would be listed.
    const dev_t device = mount.st_dev;
    std::error_code error;
    // A folder that cannot be opened gives an end iterator, and the list stays empty.
    for (const auto &entry : fs::directory_iterator(proc, error)) {
        const std::string pid = entry.path().filename().string();
        // Processes are the folders with a number for a name; entries such as "self" or "meminfo"
        // are not.
        if (!isNumber(pid))
            continue;
        const fs::path process = entry.path();
        bool uses = onDevice(process / "cwd", device) || onDevice(process / "root", device) ||
                    onDevice(process / "exe", device);
        std::error_code unreadable; // another user's process, or one that has ended
        // increment with an error code ends the loop when the process goes away midway, where ++
        // would throw. The first match ends it too.
        for (auto fd = fs::directory_iterator(process / "fd", unreadable);
             !uses && !unreadable && fd != fs::directory_iterator(); fd.increment(unreadable))
            uses = onDevice(fd->path(), device);
        // The maps list is read last, and only for a process that nothing else has matched.
        if (!uses)
            uses = mapsOnDevice(process / "maps", device);
        if (uses)
            found.push_back({std::stoi(pid), processName(process)});
    }
    std::sort(found.begin(), found.end(),
              [](const Program &a, const Program &b) { return a.pid < b.pid; });
#else
    (void)mountPath;
    (void)proc;
#endif
    return found;
}

std::vector<MountUsers::Program> MountUsers::fromDiskutil(const std::string &output)
{
    // "dissented by PID 321 (/Applications/Player.app/)" gives 321 and, once the final slash and
    // the folders are cut off below, "Player.app". The part in parentheses may be missing, which
    // leaves the name empty.
    static const std::regex dissent(R"(dissented by PID (\d+)(?: \(([^)\n]*)\))?)");
    std::vector<Program> found;
    for (auto match = std::sregex_iterator(output.begin(), output.end(), dissent);
         match != std::sregex_iterator(); ++match) {
        std::string name = (*match)[2].str();
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);
        const std::string pid = (*match)[1].str();
        // Nine digits fit in an int; stoi would throw on a number too large for it, so longer ones
        // are passed over.
        if (pid.size() > 9)
            continue;
        Program program{std::stoi(pid), name};
        // A program that diskutil names more than once is listed once.
        if (std::find(found.begin(), found.end(), program) == found.end())
            found.push_back(std::move(program));
    }
    return found;
}

std::string MountUsers::describe(const std::vector<Program> &programs)
{
    // With seven programs the text names five and ends in " and 2 more"; with none it is empty.
    constexpr std::size_t named = 5;
    std::string text;
    for (std::size_t i = 0; i < programs.size() && i < named; ++i) {
        const Program &program = programs[i];
        const std::string process = "process " + std::to_string(program.pid);
        text += (text.empty() ? "" : ", ") +
                (program.name.empty() ? process : program.name + " (" + process + ")");
    }
    if (programs.size() > named)
        text += " and " + std::to_string(programs.size() - named) + " more";
    return text;
}
