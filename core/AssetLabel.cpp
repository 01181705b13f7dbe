/*
 * Tries the sources for a display name in turn and returns at the first that exists, so ICU's
 * character segmentation runs only for an asset with neither annotation nor map entry.
 */
#include "AssetLabel.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace corvella {

namespace {

// The first `count` user-perceived characters of the text (the whole text when shorter).
std::string firstCharacters(const std::string &text, int count)
{
    bool ascii = true;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    // In plain ASCII only CR LF joins two characters into one.
    if (ascii && text.find('\r') == std::string::npos)
        return text.substr(0, static_cast<std::size_t>(count));

    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters)
        return text.substr(0, static_cast<std::size_t>(count));
    characters->setText(unicode);
    std::int32_t end = characters->first();
    // Boundaries are UTF-16 offsets, so the cut is made on `unicode`, not on the UTF-8 bytes.
    // `end` moves only to a boundary that exists, which keeps a shorter text whole.
    for (int i = 0; i < count; ++i) {
        const std::int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE)
            break;
        end = next;
    }
    std::string prefix;
    unicode.tempSubString(0, end).toUTF8String(prefix);
    return prefix;
}

std::string lastPathComponent(std::string_view path)
{
    // "a/b/" becomes "a/b" and then gives "b"; the size guard leaves one slash of "//".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // Without this case the text after the only slash would be an empty label.
    if (path == "/")
        return std::string(path);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::string assetLabel(const PKLAsset &asset, const AssetMapTable &assetMap)
{
    // A present annotation wins even when it is empty.
    if (asset.annotation)
        return *asset.annotation;
    if (const auto mapped = assetMap.find(asset.uuid); mapped != assetMap.end())
        return lastPathComponent(mapped->second);
    return firstCharacters(asset.uuid, 8);
}

} // namespace corvella
