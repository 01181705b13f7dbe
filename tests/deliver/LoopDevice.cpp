#include "LoopDevice.h"

#include "DriveFlush.h"
#include "Ext2Manager.h"
#include "ShellText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Mount points whose source is the device or one of its partitions, in mounting order.
std::vector<std::string> mountsOf(const std::string &device)
{
    std::vector<std::string> targets;
    for (const LinuxBlockDevices::MountInfo &mount : mountTable()) {
        const std::string &source = mount.source;
        const bool partition =
            source.rfind(device + "p", 0) == 0 && source.size() > device.size() + 1 &&
            source.find_first_not_of("0123456789", device.size() + 1) == std::string::npos;
        if (source == device || partition)
            targets.push_back(mount.target);
    }
    return targets;
}

} // namespace

std::string LoopDevice::whyUnavailable()
{
    if (::geteuid() != 0)
        return "attaching loop devices needs root (CI runs these tests as root)";
    if (::access("/dev/loop-control", F_OK) != 0)
        return "this system has no loop devices (/dev/loop-control is missing)";
    const ProcessResult version = Ext2Manager::runProcess({"losetup", "--version"});
    if (version.status != 0)
        return "losetup is not installed";
    return {};
}

std::string LoopDevice::whyNoExFAT()
{
    std::ifstream table("/proc/filesystems");
    const std::string kinds((std::istreambuf_iterator<char>(table)), {});
    if (kinds.find("exfat") != std::string::npos)
        return {};
    std::error_code ignored;
    if (fs::exists("/dev/fuse", ignored) && fs::exists("/usr/sbin/mount.exfat-fuse", ignored))
        return {};
    return "no exFAT driver here: neither the kernel's nor exfat-fuse on /dev/fuse";
}

LoopDevice::LoopDevice(const fs::path &folder, std::int64_t bytes) : m_image(folder / "drive.img")
{
    {
        std::ofstream image(m_image, std::ios::binary);
    }
    // Whole megabytes, as a drive has whole sectors.
    constexpr std::int64_t megabyte = 1024 * 1024;
    const std::int64_t rounded = (bytes + megabyte - 1) / megabyte * megabyte;
    std::error_code error;
    fs::resize_file(m_image, static_cast<std::uintmax_t>(rounded), error);
    if (error) {
        m_error = "cannot make the image: " + error.message();
        return;
    }
    const ProcessResult attached =
        Ext2Manager::runProcess({"losetup", "--find", "--show", "--partscan", m_image.string()});
    if (attached.status != 0) {
        m_error = "losetup: " + trimmed(attached.output);
        return;
    }
    // The device is the last line; losetup may warn before it.
    const std::string output = trimmed(attached.output);
    m_device = output.substr(output.rfind('\n') + 1);
    if (m_device.rfind("/dev/loop", 0) != 0) {
        m_error = "losetup: " + output;
        m_device.clear();
    }
}

LoopDevice::~LoopDevice()
{
    if (m_device.empty())
        return;
    unmountAll();
    // A file system in user space lets go of the device a moment after its unmount.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Ext2Manager::runProcess({"losetup", "-d", m_device}).status == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::error_code ignored;
    fs::remove(fs::path("/media") / ("DCP-" + name()), ignored); // only when empty
}

std::string LoopDevice::name() const
{
    return fs::path(m_device).filename().string();
}

void LoopDevice::unmountAll() const
{
    std::vector<std::string> targets = mountsOf(m_device);
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if (Ext2Manager::runProcess({"umount", *it}).status != 0)
            Ext2Manager::runProcess({"umount", "-l", *it});
    }
}

bool LoopDevice::isMounted() const
{
    return !m_device.empty() && !mountsOf(m_device).empty();
}

std::string LoopDevice::writeTable(const std::string &sfdiskScript) const
{
    const fs::path script = m_image.parent_path() / "table.sfdisk";
    std::ofstream(script) << sfdiskScript;
    const ProcessResult written = Ext2Manager::runProcess(
        {"sh", "-c",
         "sfdisk --quiet " + shellQuoted(m_device) + " < " + shellQuoted(script.string())});
    if (written.status != 0)
        return "sfdisk: " + trimmed(written.output);
    const ProcessResult listed = Ext2Manager::runProcess({"partx", "--update", m_device});
    if (listed.status != 0)
        return "partx: " + trimmed(listed.output);
    return {};
}

std::vector<std::string> LoopDevice::partitions() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(fs::path("/sys/block") / name(), error))
        if (fs::exists(entry.path() / "partition"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string LoopDevice::readAt(std::int64_t offset, std::size_t count) const
{
    std::string bytes(count, '\0');
    const int descriptor = ::open(m_device.c_str(), O_RDONLY);
    if (descriptor < 0)
        return {};
    const ssize_t read = ::pread(descriptor, bytes.data(), count, static_cast<off_t>(offset));
    ::close(descriptor);
    bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    return bytes;
}

std::string LoopDevice::replacementCommands(const fs::path &image) const
{
    // A device that a listing or udev has open is let go of only once they close it: the detach
    // and then the attach may take a moment. An attach that fails because another process took
    // the name in between keeps failing, and leaves that device alone.
    const std::string device = shellQuoted(m_device);
    return "(for i in $(seq 20); do losetup -d " + device +
           " && break; sleep 0.1; done; for i in $(seq 20); do losetup --partscan " + device + " " +
           shellQuoted(fs::absolute(image).string()) + " && exit 0; sleep 0.1; done; exit 1)";
}

std::string LoopDevice::replaceWith(const fs::path &image)
{
    if (m_device.empty())
        return "no device to replace";
    const ProcessResult replaced =
        Ext2Manager::runProcess({"sh", "-c", replacementCommands(image)});
    const std::string device = m_device;
    if (adopt(image))
        return {};
    return "could not attach " + image.string() + " as " + device + " again (" +
           trimmed(replaced.output) + "): another process may have taken the name in between";
}

bool LoopDevice::adopt(const fs::path &image)
{
    if (m_device.empty())
        return false;
    std::ifstream in("/sys/block/" + name() + "/loop/backing_file");
    std::string backing;
    std::getline(in, backing);
    std::error_code error;
    if (!backing.empty() && fs::equivalent(backing, image, error)) {
        m_image = image;
        return true;
    }
    if (backing.empty() || !fs::equivalent(backing, m_image, error))
        m_device.clear(); // someone else's now
    return false;
}

void LoopDevice::shrinkTo(std::int64_t bytes)
{
    // The device takes the image's size as it is when told; a write still on its way to the
    // image between the cut and that moment lengthens it again, so the cut is made until the
    // device really ends there.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ::truncate(m_image.c_str(), bytes);
        Ext2Manager::runProcess({"losetup", "--set-capacity", m_device});
        const ProcessResult size = Ext2Manager::runProcess({"blockdev", "--getsize64", m_device});
        if (size.status == 0 && trimmed(size.output) == std::to_string(bytes))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
