#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvella {

// Rows of the delivery log with only what its list shows and searches (id, createdAt, cinema,
// screen, driveLabel, title, mode, result, assetsTotal, assetsFailed), packed: the texts of all
// rows share one buffer. A list of a large log is read on every keystroke of a search, and this
// keeps both the time to build it and its memory to a small part of whole DeliveryRow records.
class DeliveryList
{
public:
    enum Text
    {
        createdAt,
        cinema,
        screen,
        driveLabel,
        title,
        mode,
        result,
        textCount
    };

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    std::int64_t id(std::size_t row) const { return m_rows[row].id; }
    std::int64_t assetsTotal(std::size_t row) const { return m_rows[row].assetsTotal; }
    std::int64_t assetsFailed(std::size_t row) const { return m_rows[row].assetsFailed; }
    std::string_view text(std::size_t row, Text field) const;

    // The row's position, or -1.
    std::ptrdiff_t indexOf(std::int64_t id) const;

    void append(std::int64_t id, const std::array<std::string_view, textCount> &texts,
                std::int64_t assetsTotal, std::int64_t assetsFailed);
    void reserve(std::size_t rows);

    // Bytes the list holds.
    std::size_t memoryBytes() const;

private:
    struct Row
    {
        std::int64_t id;
        std::int64_t assetsTotal;
        std::int64_t assetsFailed;
        std::size_t textStart;
        // Where each text ends, counted from textStart.
        std::array<std::uint32_t, textCount> textEnds;
    };

    std::vector<Row> m_rows;
    std::string m_texts;
};

} // namespace corvella
