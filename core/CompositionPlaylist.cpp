#include "CompositionPlaylist.h"

#include "NumberTexts.h"
#include "XmlBatchReading.h"
#include "XmlElements.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

namespace corvella {

namespace {

// The pieces of `text` between spaces that parse in full as numbers, in order.
std::vector<double> numbersIn(std::string_view text)
{
    std::vector<double> numbers;
    std::size_t from = 0;
    while (from <= text.size()) {
        auto space = text.find(' ', from);
        if (space == std::string_view::npos)
            space = text.size();
        if (space > from)
            if (const auto number = parseDouble(text.substr(from, space - from)))
                numbers.push_back(*number);
        from = space + 1;
    }
    return numbers;
}

double quotientOrFirst(const std::vector<double> &numbers)
{
    if (numbers.size() == 2 && numbers[1] != 0)
        return numbers[0] / numbers[1];
    return numbers.front();
}

// A rate rounded half away from zero, kept only when it is a finite whole number in the signed
// 64-bit range ("inf", "nan" and "1e300" give no rate).
std::optional<double> roundedRate(double rate)
{
    const double rounded = std::round(rate);
    if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18)
        return std::nullopt;
    return rounded;
}

} // namespace

std::optional<double> parseRate(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    std::string spaced = *text;
    for (char &c : spaced)
        if (c == '/')
            c = ' ';
    const auto numbers = numbersIn(spaced);
    if (numbers.empty())
        return std::nullopt;
    return quotientOrFirst(numbers);
}

std::optional<std::string> formatAspectRatio(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    const auto numbers = numbersIn(*text);
    if (numbers.empty())
        return text;
    return fmt::format("{:.2f}:1", quotientOrFirst(numbers));
}

CompositionInfo parseCPL(pugi::xml_node root, std::string_view fileName)
{
    CompositionInfo info;
    info.title = trimmedText("ContentTitleText", root);
    info.contentKind = trimmedText("ContentKind", root);
    info.file = std::string(fileName);

    // Every lookup of the reel loop below, made for all reels at once.
    const auto reels = elements("Reel", root);
    const auto pictures = firstElements("MainPicture", reels);
    const auto sounds = firstElements("MainSound", reels);
    // A blank FrameRate or Duration still has a value, so it does not fall back to the other
    // element; it just reads as nothing.
    const auto frameRates = elementTexts(firstElements("FrameRate", pictures), true);
    const auto editRates = elementTexts(firstElements("EditRate", pictures));
    const auto aspectRatios = elementTexts(firstElements("ScreenAspectRatio", pictures));
    const auto durations = elementTexts(firstElements("Duration", pictures), true);
    const auto intrinsicDurations = elementTexts(firstElements("IntrinsicDuration", pictures));
    const auto pictureKeys = firstElements("KeyId", pictures);
    const auto soundKeys = firstElements("KeyId", sounds);

    std::optional<double> lastEditRate;
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < reels.size(); ++i) {
        if (pictures[i]) {
            if (!info.frameRate)
                if (const auto rate = parseRate(frameRates[i] ? frameRates[i] : editRates[i]))
                    info.frameRate = roundedRate(*rate);
            if (!info.aspectRatio)
                info.aspectRatio = formatAspectRatio(aspectRatios[i]);
            if (const auto editRate = parseRate(editRates[i]))
                lastEditRate = editRate;
            // The intrinsic duration counts only when the picture has no Duration text at all
            // (a blank one counts as text).
            const auto &count = durations[i] ? durations[i] : intrinsicDurations[i];
            if (count)
                if (const auto parsed = parseInt64(*count))
                    frames =
                        saturatingAdd(frames, *parsed); // a total past 64 bits is held at the end
            if (pictureKeys[i])
                info.encrypted = true;
        }
        if (sounds[i] && soundKeys[i])
            info.encrypted = true;
    }

    const std::optional<double> rate = info.frameRate ? info.frameRate : lastEditRate;
    if (rate && frames >= 1)
        info.durationSeconds = static_cast<double>(frames) / *rate;
    return info;
}

} // namespace corvella
