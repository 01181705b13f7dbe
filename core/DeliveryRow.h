#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvella {

// One row of the delivery log as read back, fields in column order.
struct DeliveryRow
{
    std::int64_t id = 0;
    std::string createdAt;
    std::string cinema;
    std::string screen;
    std::string driveLabel;
    std::string title;
    std::string dcpPath;
    std::string mode;
    std::string result;
    std::int64_t assetsTotal = 0;
    std::int64_t assetsFailed = 0;
    std::int64_t bytesHashed = 0;
    double elapsedSeconds = 0;
    std::optional<double> frameRate;
    std::optional<std::string> aspectRatio;
    bool encrypted = false;
    std::optional<double> durationSeconds;
    std::string notes;
    std::string reportJSON;

    bool operator==(const DeliveryRow &) const = default;
};

} // namespace corvella
