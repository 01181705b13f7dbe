#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A loop device for the delivery tests and the benchmark: a sparse image file in a folder of the
// caller's, attached with partition scanning, so that the drive tools can erase and fill a real
// block device without any real disk being touched. Destroying it unmounts everything mounted
// from it (and its partitions), detaches it and removes the mount folder the drive tools made for
// it when that is left empty. Needs root.
class LoopDevice
{
public:
    LoopDevice(const std::filesystem::path &folder, std::int64_t bytes);
    ~LoopDevice();
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    // Why loop devices cannot be used here ("" when they can): not root, no losetup.
    static std::string whyUnavailable();

    // Why an exFAT drive cannot be mounted here ("" when it can): the kernel's driver or
    // exfat-fuse on FUSE is needed.
    static std::string whyNoExFAT();

    bool isAttached() const { return !m_device.empty(); }
    // What went wrong when it is not attached.
    const std::string &error() const { return m_error; }
    // "/dev/loop3" and "loop3".
    const std::string &device() const { return m_device; }
    std::string name() const;
    const std::filesystem::path &image() const { return m_image; }

    // Makes the device end after `bytes`, as a drive pulled out mid-write does: every read or
    // write past that fails.
    void shrinkTo(std::int64_t bytes);

    // Unmounts everything mounted from the device or its partitions.
    void unmountAll() const;
    // Whether anything is mounted from the device or its partitions.
    bool isMounted() const;

    // Writes a partition table (an sfdisk script) as a drive from the shop carries one, and makes
    // the kernel list its partitions, as it does when such a drive is plugged in (also where the
    // kernel reads no partition tables itself). What went wrong, or "".
    std::string writeTable(const std::string &sfdiskScript) const;

    // The partitions the kernel lists for the device ("loop3p1", ...), in order.
    std::vector<std::string> partitions() const;

    // Gives the device's name to another image, as when the drive is pulled out and another one
    // is plugged in and the kernel names it the same: detaches the device and attaches `image`
    // under that name explicitly. Another process may take the name in between (other tests
    // attach loop devices at the same time): the device is then theirs, and this object forgets
    // it and never touches it again. What went wrong, or "".
    std::string replaceWith(const std::filesystem::path &image);
    // The shell commands that do the same, for a stand-in that swaps the drive while the password
    // prompt is up; they end with status 0 only when `image` is attached under the name. Then
    // adopt() tells this object what became of the name.
    std::string replacementCommands(const std::filesystem::path &image) const;
    // Whether `image` is attached under the name now, which this object then holds. When the name
    // is neither that image's nor still this object's own, someone else has it and it is
    // forgotten.
    bool adopt(const std::filesystem::path &image);

    // `count` bytes of the device at `offset`, read through the device itself.
    std::string readAt(std::int64_t offset, std::size_t count) const;

private:
    std::filesystem::path m_image;
    std::string m_device;
    std::string m_error;
};
