#pragma once

#include <cstdint>

namespace bench {

// How far the process's resident memory rises above where it stood when this was made: the peak
// (VmHWM) is reset at the start, so memory used before does not hide what is used after.
class PeakMemory
{
public:
    PeakMemory();

    // The highest resident size since construction minus the resident size at construction.
    std::int64_t growthBytes() const;

private:
    std::int64_t m_startBytes;
};

} // namespace bench
