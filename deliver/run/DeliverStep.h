#pragma once

#include "DriveFormat.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The seven steps of a delivery: the user's two choices, then the pipeline from format to verify.
class DeliverStep
{
public:
    enum Value
    {
        sourcePick,
        drivePick,
        format,
        sourceHash,
        copy,
        destHash,
        verify
    };

    constexpr DeliverStep(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    constexpr int rawValue() const { return static_cast<int>(m_value); }

    // "1. Select Source DCP" and so on; only the format step names the format ("EXT2").
    std::string title(DriveFormat format) const;

    // 0 to 6 give the steps in order; any other number gives none.
    static std::optional<DeliverStep> fromRawValue(int rawValue);

    static constexpr std::array<DeliverStep, 7> allCases()
    {
        return {sourcePick, drivePick, format, sourceHash, copy, destHash, verify};
    }

private:
    Value m_value;
};

template <> struct std::hash<DeliverStep>
{
    std::size_t operator()(DeliverStep step) const noexcept
    {
        return std::hash<int>()(step.rawValue());
    }
};
