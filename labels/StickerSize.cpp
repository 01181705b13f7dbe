/*
 * Keeps the three formats' texts and point sizes in one constant table, which the getters index by
 * case. Parsing and hashing go through the raw text that the table yields.
 */
#include "StickerSize.h"

#include <QHash>

namespace {

struct SizeRow
{
    const char *rawValue; // UTF-8
    const char *caption;  // UTF-8
    double width;
    double height;
};

// Inch sign is U+0022, the times sign U+00D7 with a space each side, the dash U+2014 and a space.
constexpr SizeRow kRows[] = {
    {"3.5\" \u00D7 2\"", "3.5\" \u00D7 2\"  \u2014 USB drives", 252.0, 144.0},
    {"3\" \u00D7 3\"", "3\" \u00D7 3\"    \u2014 Standard HDD enclosure", 216.0, 216.0},
    {"4\" \u00D7 3\"", "4\" \u00D7 3\"    \u2014 Large HDD enclosure", 288.0, 216.0},
};

const SizeRow &row(StickerSize::Case c)
{
    // The enumerator's number is the row index, so kRows must keep the enum's order: large is 2,
    // giving the 288 by 216 row.
    return kRows[static_cast<int>(c)];
}

} // namespace

QString StickerSize::rawValue() const
{
    return QString::fromUtf8(row(m_case).rawValue);
}

QString StickerSize::caption() const
{
    return QString::fromUtf8(row(m_case).caption);
}

double StickerSize::width() const
{
    return row(m_case).width;
}

double StickerSize::height() const
{
    return row(m_case).height;
}

std::optional<StickerSize> StickerSize::fromRawValue(const QString &text)
{
    for (StickerSize size : allCases()) {
        if (size.rawValue() == text)
            return size;
    }
    return std::nullopt;
}

std::array<StickerSize, 3> StickerSize::allCases()
{
    return {small, medium, large};
}

size_t qHash(StickerSize size, size_t seed) noexcept
{
    // Equal sizes share one raw text, so they hash alike, as operator== requires.
    return qHash(size.rawValue(), seed);
}
