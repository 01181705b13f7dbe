/*
 * Runs a listing tool under a time limit and turns a run that hits the limit into an exception
 * whose text names the tool and the time it was given. run reads the limit once, so the process
 * and the message use the same value even when a test changes it meanwhile.
 */
#include "ListingTimeout.h"

#include "Ext2Manager.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace {

constexpr std::chrono::milliseconds kLimit{15000};
std::atomic<long long> testLimitMs{0}; // 0: none set

std::string seconds(std::chrono::milliseconds limit)
{
    // 15000 ms gives "15 s"; 1500 ms falls through to "1.5 s".
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

} // namespace

ListingTimeout::ListingTimeout(const std::string &tool, std::chrono::milliseconds limit)
    : std::runtime_error(std::filesystem::path(tool).filename().string() +
                         " did not answer within " + seconds(limit) +
                         " (a drive may not be responding)")
{}

std::chrono::milliseconds ListingTimeout::limit()
{
    const long long set = testLimitMs.load();
    return set > 0 ? std::chrono::milliseconds(set) : kLimit;
}

void ListingTimeout::overrideLimitForTests(std::optional<std::chrono::milliseconds> limit)
{
    // No value is stored as 0, which limit() reads as none set, so the 15 s apply again.
    testLimitMs.store(limit ? limit->count() : 0);
}

ProcessResult ListingTimeout::run(const std::vector<std::string> &arguments)
{
    const std::chrono::milliseconds given = limit();
    ProcessResult result = Ext2Manager::runProcess(arguments, std::nullopt, given);
    if (result.timedOut)
        throw ListingTimeout(arguments.empty() ? std::string() : arguments.front(), given);
    return result;
}
