#pragma once

#include "LogOutcome.h"

#include <cstdint>
#include <utility>

namespace corvella {

// What became of one row written to the delivery log: its id, or why it could not be stored.
struct LogWriteResult : LogOutcome
{
    LogWriteResult() = default;
    explicit LogWriteResult(LogOutcome outcome, std::int64_t rowId = -1)
        : LogOutcome(std::move(outcome)), id(rowId)
    {}

    std::int64_t id = -1;

    bool stored() const { return ok(); }
};

} // namespace corvella
