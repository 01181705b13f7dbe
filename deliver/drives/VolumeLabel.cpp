#include "VolumeLabel.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

constexpr int extCharacters = 16, extBytes = 16;
constexpr int exFATCharacters = 11, exFATUnits = 11;

bool keptInExtLabel(UChar32 c)
{
    if (c == '-' || c == '_')
        return true;
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The longest prefix of at most `characters` grapheme clusters whose size, as `measure` counts
// it, stays within `limit`.
template <typename Measure>
icu::UnicodeString cut(const icu::UnicodeString &text, int characters, int limit, Measure measure)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return text.tempSubString(0, std::min(text.length(), limit));
    graphemes->setText(text);
    int end = 0, taken = 0;
    for (int next = graphemes->next(); next != icu::BreakIterator::DONE && taken < characters;
         next = graphemes->next(), ++taken) {
        if (measure(text.tempSubString(0, next)) > limit)
            break;
        end = next;
    }
    return text.tempSubString(0, end);
}

int utf8Bytes(const icu::UnicodeString &text)
{
    std::string bytes;
    text.toUTF8String(bytes);
    return static_cast<int>(bytes.size());
}

std::string toUtf8(const icu::UnicodeString &text)
{
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

} // namespace

namespace VolumeLabel {

std::string ext(const std::string &label)
{
    // Bytes that are not UTF-8 come in as U+FFFD, which is no letter or digit and so becomes "-".
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(label.empty() ? "DCP" : label);
    icu::UnicodeString cleaned;
    for (int i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        cleaned.append(keptInExtLabel(c) ? c : UChar32('-'));
        i += U16_LENGTH(c);
    }
    int begin = 0, end = cleaned.length();
    while (begin < end && cleaned[begin] == u'-')
        ++begin;
    while (end > begin && cleaned[end - 1] == u'-')
        --end;
    if (begin == end)
        return "DCP";
    // One character can be longer than the whole field (a letter under many marks).
    const icu::UnicodeString kept =
        cut(cleaned.tempSubString(begin, end - begin), extCharacters, extBytes, utf8Bytes);
    return kept.isEmpty() ? "DCP" : toUtf8(kept);
}

std::string exFAT(const std::string &label)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(label.empty() ? "DCP" : label);
    const icu::UnicodeString kept =
        cut(text, exFATCharacters, exFATUnits,
            [](const icu::UnicodeString &piece) { return piece.length(); });
    return kept.isEmpty() ? "DCP" : toUtf8(kept);
}

} // namespace VolumeLabel
