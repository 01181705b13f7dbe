/*
 * Gives each step its numbered heading and maps a plain number back to its step, with nothing for
 * a number that no step has.
 */
#include "DeliverStep.h"

#include <algorithm>
#include <cctype>

std::string DeliverStep::title(DriveFormat driveFormat) const
{
    switch (m_value) {
    case sourcePick:
        return "1. Select Source DCP";
    case drivePick:
        return "2. Select Destination Drive";
    case format: {
        std::string name = driveFormat.rawValue();
        // toupper is undefined for negative values other than EOF, so each char goes in as
        // unsigned char; "ext2" becomes "EXT2".
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return "3. Format Drive as " + name;
    }
    case sourceHash:
        return "4. Checksum Source";
    case copy:
        return "5. Copy DCP";
    case destHash:
        return "6. Checksum Destination";
    case verify:
        return "7. Verify";
    }
    return {};
}

std::optional<DeliverStep> DeliverStep::fromRawValue(int rawValue)
{
    for (DeliverStep step : allCases())
        if (step.rawValue() == rawValue)
            return step;
    return std::nullopt;
}
