#pragma once

#include "ProcessResult.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A listing tool (lsblk, blkid, findmnt; diskutil on macOS) that did not end in time. A drive
// that does not answer can hang one, and neither the list of drives nor the check just before a
// format may wait for it: each listing tool gets limit(). what() is the line the user sees:
// "lsblk did not answer within 15 s (a drive may not be responding)".
class ListingTimeout : public std::runtime_error
{
public:
    ListingTimeout(const std::string &tool, std::chrono::milliseconds limit);

    // 15 s, time for a drive that spins up; or what a test set.
    static std::chrono::milliseconds limit();
    static void overrideLimitForTests(std::optional<std::chrono::milliseconds> limit);

    // Runs a listing tool within limit(); throws ListingTimeout when it runs out.
    static ProcessResult run(const std::vector<std::string> &arguments);
};
