#include "PeakMemory.h"

#include <fstream>
#include <string>

namespace bench {

namespace {

// A "Vm...:  1234 kB" line of /proc/self/status, in bytes; 0 when absent.
std::int64_t statusBytes(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    return 0;
}

} // namespace

PeakMemory::PeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current resident size
    m_startBytes = statusBytes("VmRSS");
}

std::int64_t PeakMemory::growthBytes() const
{
    return statusBytes("VmHWM") - m_startBytes;
}

} // namespace bench
