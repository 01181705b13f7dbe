/*
 * Maps symbol names to icon font codepoints through a table fixed at compile time. A lookup walks
 * the table from the top and compares whole names, so the sorting helps the reader and the search
 * does not depend on it. Several names may share a glyph: "doc" and "doc.fill" both give 0xe24d.
 * Nothing here loads the font or checks that it holds these codepoints.
 */
#include "SymbolTable.h"

#include <QLatin1StringView>

#include <array>

namespace {

// Sorted by symbol name. Material Icons has no drive-with-badge or page-with-badge glyphs, so those
// names take the nearest shape that says the same thing; the comment names the choice.
constexpr std::array kTable{
    SymbolGlyph{"arrow.clockwise", "refresh", 0xe5d5},
    SymbolGlyph{"arrow.down.circle.fill", "download_for_offline", 0xf000},
    SymbolGlyph{"arrow.down.doc", "sim_card_download", 0xf068}, // a page with a down arrow
    SymbolGlyph{"arrow.right.circle.fill", "arrow_circle_right", 0xeaaa},
    SymbolGlyph{"arrow.up.circle.fill", "arrow_circle_up", 0xf182},
    SymbolGlyph{"checkmark.circle.fill", "check_circle", 0xe86c},
    SymbolGlyph{"checkmark.seal.fill", "verified", 0xef76},
    SymbolGlyph{"checkmark.shield.fill", "verified_user", 0xe8e8},
    SymbolGlyph{"chevron.right", "chevron_right", 0xe5cc},
    SymbolGlyph{"circle", "radio_button_unchecked", 0xe836},
    SymbolGlyph{"circle.dotted", "blur_circular", 0xe3a2}, // a ring of dots
    SymbolGlyph{"clock.fill", "access_time_filled", 0xefd6},
    SymbolGlyph{"doc", "insert_drive_file", 0xe24d},
    SymbolGlyph{"doc.badge.gearshape.fill", "plagiarism", 0xea5a}, // a page being examined
    SymbolGlyph{"doc.fill", "insert_drive_file", 0xe24d},
    SymbolGlyph{"doc.on.clipboard.fill", "content_paste", 0xe14f},
    SymbolGlyph{"doc.richtext", "article", 0xef42},
    SymbolGlyph{"doc.text", "description", 0xe873},
    SymbolGlyph{"eject.fill", "eject", 0xe8fb},
    SymbolGlyph{"ellipsis.circle", "pending", 0xef64},
    SymbolGlyph{"exclamationmark.triangle.fill", "warning", 0xe002},
    SymbolGlyph{"externaldrive.badge.checkmark", "offline_pin", 0xe90a}, // stored and checked
    SymbolGlyph{"externaldrive.badge.exclamationmark", "sd_card_alert", 0xf057},
    SymbolGlyph{"externaldrive.fill", "sd_storage", 0xe1c2},
    SymbolGlyph{"film", "local_movies", 0xe54d},
    SymbolGlyph{"folder", "folder_open", 0xe2c8},
    SymbolGlyph{"folder.badge.plus", "create_new_folder", 0xe2cc},
    SymbolGlyph{"folder.fill", "folder", 0xe2c7},
    SymbolGlyph{"internaldrive", "storage", 0xe1db},
    SymbolGlyph{"minus", "remove", 0xe15b},
    SymbolGlyph{"moon", "dark_mode", 0xe51c},
    SymbolGlyph{"play.fill", "play_arrow", 0xe037},
    SymbolGlyph{"plus", "add", 0xe145},
    SymbolGlyph{"printer.fill", "print", 0xe8ad},
    SymbolGlyph{"sun.max", "light_mode", 0xe518},
    SymbolGlyph{"tag.fill", "sell", 0xf05b},
    SymbolGlyph{"terminal", "terminal", 0xeb8e},
    SymbolGlyph{"waveform", "graphic_eq", 0xe1b8},
    SymbolGlyph{"xmark.circle.fill", "cancel", 0xe5c9},
    SymbolGlyph{"xmark.seal.fill", "dangerous", 0xe99a},
};

} // namespace

namespace SymbolTable {

std::span<const SymbolGlyph> all()
{
    // The span views the static table without copying it, so it stays valid for the whole run and
    // follows the table's order.
    return kTable;
}

char32_t codepointFor(QStringView symbolName)
{
    for (const SymbolGlyph &entry : kTable) {
        // The match is exact and case-sensitive. The names are plain ASCII, so reading them as
        // Latin-1 loses nothing; a new name with other characters would need another view type.
        if (symbolName == QLatin1StringView(entry.symbolName))
            return entry.codepoint;
    }
    // No entry has codepoint 0, which leaves it free to mean "not found"; an empty name ends here
    // too.
    return 0;
}

} // namespace SymbolTable
