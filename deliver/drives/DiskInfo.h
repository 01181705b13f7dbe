#pragma once

#include "DiskIdentity.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One external disk or partition as the disk listing found it. Its id is the device name;
// equality takes every field, so a disk that was remounted, renamed or swapped for another under
// the same name compares unequal.
struct DiskInfo
{
    std::string bsdName;    // the device's name: disk4 or disk4s2 on macOS, sdb or sdb1 on Linux
    std::string volumeName; // empty when the volume has none
    std::string mountPoint; // empty when not mounted
    std::int64_t sizeBytes = 0;
    // What tells the whole disk it lies on from another of the same name and size, as the
    // listing found it; empty where nothing was recorded (the name and size are all there is).
    DiskIdentity identity{};

    const std::string &id() const { return bsdName; }

    // The volume name (or the device name when there is none), two spaces and the size in
    // parentheses: "disk4  (1.0 MB)".
    std::string displayName() const;

    friend bool operator==(const DiskInfo &, const DiskInfo &) = default;
};

template <> struct std::hash<DiskInfo>
{
    std::size_t operator()(const DiskInfo &disk) const noexcept
    {
        std::size_t seed = 0;
        const auto mix = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        mix(std::hash<std::string>()(disk.bsdName));
        mix(std::hash<std::string>()(disk.volumeName));
        mix(std::hash<std::string>()(disk.mountPoint));
        mix(std::hash<std::int64_t>()(disk.sizeBytes));
        return seed; // the identity is left out: equal disks still hash alike
    }
};
