#include "CompositionPlaylist.h"

#include "NumberTexts.h"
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

// The string value of the first `name` in `in`, or of the first `fallback` when that element is
// absent or has no text.
std::optional<std::string> textOrFallback(std::string_view name, std::string_view fallback,
                                          pugi::xml_node in)
{
    if (auto text = trimmedText(name, in))
        return text;
    return trimmedText(fallback, in);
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

    std::optional<double> lastEditRate;
    std::int64_t frames = 0;
    for (pugi::xml_node reel : elements("Reel", root)) {
        if (pugi::xml_node picture = firstElement("MainPicture", reel)) {
            if (!info.frameRate)
                if (const auto rate = parseRate(textOrFallback("FrameRate", "EditRate", picture)))
                    info.frameRate = roundedRate(*rate);
            if (!info.aspectRatio)
                info.aspectRatio = formatAspectRatio(trimmedText("ScreenAspectRatio", picture));
            if (const auto editRate = parseRate(trimmedText("EditRate", picture)))
                lastEditRate = editRate;
            if (const auto count = textOrFallback("Duration", "IntrinsicDuration", picture))
                if (const auto parsed = parseInt64(*count))
                    frames =
                        saturatingAdd(frames, *parsed); // a total past 64 bits is held at the end
            if (firstElement("KeyId", picture))
                info.encrypted = true;
        }
        if (pugi::xml_node sound = firstElement("MainSound", reel))
            if (firstElement("KeyId", sound))
                info.encrypted = true;
    }

    const std::optional<double> rate = info.frameRate ? info.frameRate : lastEditRate;
    if (rate && frames >= 1)
        info.durationSeconds = static_cast<double>(frames) / *rate;
    return info;
}

} // namespace corvella
