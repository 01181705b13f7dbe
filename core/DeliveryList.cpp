/*
 * Packs the texts of all rows end to end in one string: append() records where each text ends, and
 * text() turns those ends back into views, which a later append() may invalidate.
 */
#include "DeliveryList.h"

namespace corvella {

// A text begins where the one before it ends. With first texts of 10 and 5 bytes the ends are 10
// and 15, so field 1 starts at textStart + 10 and is 5 bytes long.
std::string_view DeliveryList::text(std::size_t row, Text field) const
{
    const Row &entry = m_rows[row];
    const std::uint32_t begin = field == 0 ? 0 : entry.textEnds[field - 1];
    return std::string_view(m_texts).substr(entry.textStart + begin, entry.textEnds[field] - begin);
}

std::ptrdiff_t DeliveryList::indexOf(std::int64_t id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void DeliveryList::append(std::int64_t id, const std::array<std::string_view, textCount> &texts,
                          std::int64_t assetsTotal, std::int64_t assetsFailed)
{
    Row row{id, assetsTotal, assetsFailed, m_texts.size(), {}};
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        m_texts.append(texts[i]);
        // SQLite keeps a text below 2^31 bytes, so a row's texts fit the 32-bit ends.
        end += static_cast<std::uint32_t>(texts[i].size());
        row.textEnds[i] = end;
    }
    m_rows.push_back(row);
}

void DeliveryList::reserve(std::size_t rows)
{
    m_rows.reserve(rows);
}

std::size_t DeliveryList::memoryBytes() const
{
    return sizeof(*this) + m_rows.capacity() * sizeof(Row) + m_texts.capacity();
}

} // namespace corvella
