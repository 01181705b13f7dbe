/*
 * Turns a folder name into a record by splitting it at "_" into fields and most fields at "-" into
 * pieces, then looking up upper-cased codes in constant tables. parse() drives this by position:
 * the first four fields are fixed, and whether the fifth is audio or territory shifts the ones
 * after it. Splitting goes by user-perceived characters found with ICU, and the parts are views
 * into the text passed in, so that text must outlive them. Results are copied into the record's
 * own strings.
 */
#include "ISDCFMetadata.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvella {

namespace {

// One table row. Codes are written in upper case, because the lookups compare them exactly with
// text that has been upper-cased first.
struct CodeName
{
    std::string_view code;
    std::string_view name;
};

constexpr CodeName contentTypes[] = {
    {"FTR", "Feature"},       {"TLR", "Trailer"},
    {"TSR", "Teaser"},        {"SHR", "Short"},
    {"PRO", "Promo"},         {"PSA", "PSA"},
    {"ADV", "Advertisement"}, {"XSN", "Exhibition Short"},
    {"POL", "Policy"},        {"SPL", "Spot"},
    {"RTG", "Rating"},        {"LBY", "Lobby"},
    {"SRL", "Showreel"},      {"DOC", "Documentary"},
};

// Several codes may share a name: "S", "C" and "F239" all show as "Scope (2.39:1)". The record
// keeps the code beside the name, so the difference is not lost.
constexpr CodeName aspects[] = {
    {"F", "Flat (1.85:1)"},    {"S", "Scope (2.39:1)"},      {"C", "Scope (2.39:1)"},
    {"F133", "1.33:1"},        {"F137", "1.37:1 (Academy)"}, {"F166", "1.66:1"},
    {"F178", "1.78:1 (HDTV)"}, {"F185", "Flat (1.85:1)"},    {"F239", "Scope (2.39:1)"},
};

// "XX" shows as "None" for the spoken language, but parseLanguage passes over it when it looks for
// a subtitle.
constexpr CodeName languages[] = {
    {"EN", "English"},
    {"FR", "French"},
    {"DE", "German"},
    {"ES", "Spanish"},
    {"PT", "Portuguese"},
    {"IT", "Italian"},
    {"JA", "Japanese"},
    {"ZH", "Chinese"},
    {"KO", "Korean"},
    {"RU", "Russian"},
    {"AR", "Arabic"},
    {"HI", "Hindi"},
    {"QFC", "French Canadian"},
    {"QSP", "Spanish"},
    {"MX", "Spanish"},
    {"PL", "Polish"},
    {"CS", "Czech"},
    {"NL", "Dutch"},
    {"SV", "Swedish"},
    {"NO", "Norwegian"},
    {"DA", "Danish"},
    {"FI", "Finnish"},
    {"TR", "Turkish"},
    {"HU", "Hungarian"},
    {"RO", "Romanian"},
    {"TH", "Thai"},
    {"XX", "None"},
    {"LAS", "Lat. Am. Spanish"},
};

// Its codes are also the set that tells an audio field from a territory field.
constexpr CodeName audios[] = {
    {"51", "5.1 Surround"}, {"71", "7.1 Surround"},   {"20", "Stereo (2.0)"},
    {"10", "Mono"},         {"ATMOS", "Dolby Atmos"}, {"IAB", "Immersive Audio (IAB)"},
    {"DBOX", "D-BOX"},      {"AURO", "Auro 11.1"},    {"SDDS", "SDDS"},
    {"DTS", "DTS"},
};

// Some codes also stand in the language table with another meaning, such as "MX", Spanish there
// and Mexico here. The position of the field decides which table is asked.
constexpr CodeName territories[] = {
    {"US", "USA"},          {"CA", "Canada"},  {"UK", "UK"},
    {"AU", "Australia"},    {"FR", "France"},  {"DE", "Germany"},
    {"JP", "Japan"},        {"BR", "Brazil"},  {"INT", "International"},
    {"OV", "Open Version"}, {"MX", "Mexico"},  {"CN", "China"},
    {"KR", "Korea"},        {"IN", "India"},   {"RU", "Russia"},
    {"AE", "UAE"},          {"LB", "Lebanon"}, {"ZA", "South Africa"},
};

constexpr CodeName ratings[] = {
    {"G", "G"},        {"PG", "PG"}, {"13", "PG-13"}, {"R", "R"}, {"NR", "NR"},
    {"NC17", "NC-17"}, {"U", "U"},   {"UA", "UA"},    {"A", "A"},
};

constexpr std::string_view resolutions[] = {"2K", "4K", "1080P", "1080", "2048", "4096", "HD"};

constexpr CodeName packageTypes[] = {
    {"OV", "Original Version (OV)"},
    {"VF", "Version File (VF)"},
    {"VFE", "Version File + Extras (VFE)"},
    {"DM", "Dubbed Master (DM)"},
};

// Gives nullopt rather than a default for an unknown code, since isAudioField needs to know
// whether the code is in the table at all.
template <std::size_t N>
std::optional<std::string_view> lookUp(const CodeName (&table)[N], std::string_view code)
{
    for (const CodeName &row : table)
        if (row.code == code)
            return row.name;
    return std::nullopt;
}

template <std::size_t N>
std::string nameOr(const CodeName (&table)[N], std::string_view code, std::string_view fallback)
{
    // The copy detaches the result from `fallback`, which is often a view into a caller's local
    // string.
    return std::string(lookUp(table, code).value_or(fallback));
}

// Full Unicode upper-case mapping, without any language's special rules.
std::string upper(std::string_view text)
{
    // ICU takes lengths as int32_t, so longer text is returned unchanged.
    if (text.size() > INT32_MAX)
        return std::string(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// The iterator belongs to the thread and is shared by its calls, so each use must set its own text
// first. If making it fails, the null is kept for the life of the thread and characters() goes by
// code points there.
icu::BreakIterator *characterBreaks()
{
    // Made once per thread: making one reads the break rules.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// The user-perceived characters (grapheme clusters) of UTF-8 text, as slices of it.
std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    if (text.empty())
        return result;
    icu::BreakIterator *breaks = text.size() <= INT32_MAX ? characterBreaks() : nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UText *utext =
        breaks ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status)
               : nullptr;
    if (breaks && U_SUCCESS(status))
        breaks->setText(utext, status);
    if (utext && U_SUCCESS(status)) {
        std::size_t start = 0;
        // Boundaries come back as byte offsets, because the text was opened as UTF-8. An "e" with
        // a combining acute takes three bytes and gives one slice, 0 to 3.
        for (int32_t end = breaks->following(0); end != icu::BreakIterator::DONE;
             end = breaks->next()) {
            const auto stop = std::min(static_cast<std::size_t>(end), text.size());
            // Keeps empty slices out, which baseOf relies on.
            if (stop > start) {
                result.push_back(text.substr(start, stop - start));
                start = stop;
            }
        }
        // Whatever follows the last boundary becomes one more slice, so the slices together still
        // cover the whole text.
        if (start < text.size())
            result.push_back(text.substr(start));
    } else {
        // No break rules to be had: one character per code point.
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
        const auto length =
            static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
        std::int32_t index = 0;
        while (index < length) {
            const std::int32_t start = index;
            UChar32 c = 0;
            // Moves on by at least one byte even where the bytes are ill-formed, so the loop ends.
            U8_NEXT(bytes, index, length, c);
            result.push_back(text.substr(static_cast<std::size_t>(start),
                                         static_cast<std::size_t>(index - start)));
        }
    }
    if (utext)
        utext_close(utext);
    return result;
}

// A character's properties are those of its base, its first code point.
UChar32 baseOf(std::string_view character)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(character.data());
    // A code point takes at most four bytes in UTF-8, so the cap loses nothing. The character must
    // not be empty, as U8_NEXT reads a byte before it looks at the length.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(character.size(), 4));
    std::int32_t index = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    // Ill-formed bytes give a negative value; U+FFFD in its place is neither a letter with case
    // nor a number.
    return c < 0 ? 0xFFFD : c;
}

bool isUpperCase(std::string_view character)
{
    return u_isUUppercase(baseOf(character));
}

bool isLowerCase(std::string_view character)
{
    return u_isULowercase(baseOf(character));
}

bool isNumeric(std::string_view character)
{
    // Wider than the digits 0 to 9: any character with a Unicode numeric type counts, "½" among
    // them.
    return u_getIntPropertyValue(baseOf(character), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// True for an empty list as well, so formatDate checks the count separately.
bool allNumeric(const std::vector<std::string_view> &chars)
{
    return std::all_of(chars.begin(), chars.end(), isNumeric);
}

// Splits at every character that is exactly the separator (a separator carrying a combining mark
// is another character); empty parts are kept, so "" gives one empty part.
std::vector<std::string_view> splitOn(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    std::size_t position = 0;
    for (const std::string_view character : characters(text)) {
        if (character == separator) {
            // For "US-13" the separator is at 2, so "US" is added and `start` moves to 3; the last
            // push below adds "13".
            parts.push_back(text.substr(start, position - start));
            start = position + character.size();
        }
        position += character.size();
    }
    // Runs even when no separator was found, so there is at least one part and callers may take
    // element 0 unchecked.
    parts.push_back(text.substr(start));
    return parts;
}

std::vector<std::string_view> piecesOf(std::string_view field)
{
    return splitOn(field, "-");
}

} // namespace

ISDCFMetadata ISDCFMetadata::parse(std::string_view folderName)
{
    ISDCFMetadata record;
    record.rawName = folderName;
    const std::vector<std::string_view> fields = splitOn(folderName, "_");
    const auto has = [&](std::size_t index) {
        return index < fields.size();
    };

    record.title = splitCamelCase(fields[0]);
    if (has(1))
        parseContentType(fields[1], record);
    if (has(2))
        parseAspect(fields[2], record);
    if (has(3))
        parseLanguage(fields[3], record);
    if (!has(4))
        return record;

    // Index of the audio field, from which the later ones are counted. With "US-13" as the fifth
    // field it becomes 5 and the package type is field 11; without a territory it stays 4 and the
    // package type is field 10.
    std::size_t next = 4;
    if (!isAudioField(fields[4]))
        parseTerritory(fields[next++], record);
    if (has(next))
        parseAudio(fields[next], record);
    if (has(next + 1))
        record.resolution = parseResolution(fields[next + 1]);
    if (has(next + 2))
        record.studio = fields[next + 2];
    if (has(next + 3))
        record.date = formatDate(fields[next + 3]);
    if (has(next + 4))
        record.facility = fields[next + 4];
    if (has(next + 5))
        record.standard = parseStandard(fields[next + 5]);
    if (has(next + 6))
        record.packageType = parsePackageType(fields[next + 6]);
    return record;
}

std::string ISDCFMetadata::contentSummary() const
{
    std::string summary = contentType;
    if (!contentVersion.empty())
        summary += " v" + contentVersion;
    // Only 3D is marked; a "2D" piece in the name leaves no trace in the record.
    if (is3D)
        summary += " · 3D";
    return summary;
}

std::string ISDCFMetadata::splitCamelCase(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 8);
    bool previousLower = false;
    for (const std::string_view character : characters(text)) {
        // A run of capitals stays together, as does a capital after a digit: "IMAXFilm" and
        // "Film2Go" come back unchanged.
        if (previousLower && isUpperCase(character))
            result += ' ';
        result += character;
        previousLower = isLowerCase(character);
    }
    return result;
}

void ISDCFMetadata::parseContentType(std::string_view field, ISDCFMetadata &record)
{
    const std::vector<std::string_view> pieces = piecesOf(field);
    const std::string code = upper(pieces[0]);
    record.contentType = nameOr(contentTypes, code, code);
    // The pieces may come in any order. In "FTR-2-3D" the "2" becomes the version and "3D" sets
    // the flag; if several pieces could be the version, the last one wins.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string piece = upper(pieces[i]);
        if (piece == "3D")
            record.is3D = true;
        else if (piece != "2D" && !pieces[i].empty())
            record.contentVersion = pieces[i];
    }
}

void ISDCFMetadata::parseAspect(std::string_view field, ISDCFMetadata &record)
{
    // Only the piece before the first hyphen counts. An unknown code such as "F200" fills both the
    // code and the display name.
    record.aspectCode = upper(piecesOf(field)[0]);
    record.aspectRatio = nameOr(aspects, record.aspectCode, record.aspectCode);
}

void ISDCFMetadata::parseLanguage(std::string_view field, ISDCFMetadata &record)
{
    const std::vector<std::string_view> pieces = piecesOf(field);
    // Kept as written, while the lookup below uses the upper-cased form: "en" stays "en" here and
    // still gives "English".
    record.languageCode = pieces[0];
    record.language = nameOr(languages, upper(pieces[0]), pieces[0]);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string piece = upper(pieces[i]);
        // The first piece other than "XX" is the subtitle: "EN-XX" leaves it empty, "EN-FR" gives
        // "French".
        if (piece != "XX") {
            record.subtitle = nameOr(languages, piece, pieces[i]);
            break;
        }
    }
}

bool ISDCFMetadata::isAudioField(std::string_view field)
{
    // Held in a named string because `first` is a view into it; a temporary would be gone before
    // the lookup.
    const std::string upperField = upper(field);
    const std::string_view first = piecesOf(upperField)[0];
    // A numeric piece passes even when the table lacks it, so "91" is taken as audio, while
    // "US-13" starts with "US" and is left to parseTerritory.
    return lookUp(audios, first).has_value() || allNumeric(characters(first));
}

void ISDCFMetadata::parseTerritory(std::string_view field, ISDCFMetadata &record)
{
    const std::vector<std::string_view> pieces = piecesOf(field);
    const std::string code = upper(pieces[0]);
    record.territory = nameOr(territories, code, code);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string piece = upper(pieces[i]);
        // "INT" and "TD" after the territory are passed over, and the first other piece is the
        // rating: "US-13" gives "USA" and "PG-13", "INT-TD" gives "International" and no rating.
        if (piece != "INT" && piece != "TD") {
            record.rating = nameOr(ratings, piece, pieces[i]);
            break;
        }
    }
}

void ISDCFMetadata::parseAudio(std::string_view field, ISDCFMetadata &record)
{
    // The whole field is kept, although only its first piece is named: "51-HI" stays as the code
    // and shows as "5.1 Surround".
    record.audioCode = field;
    const std::string upperField = upper(field);
    const std::string_view first = piecesOf(upperField)[0];
    record.audio = nameOr(audios, first, first);
}

std::string ISDCFMetadata::parseResolution(std::string_view field)
{
    const std::string upperField = upper(field);
    const std::string_view first = piecesOf(upperField)[0];
    // The part after a hyphen is dropped only for a known resolution: "4k-x" gives "4K", but
    // "8k-x" gives "8K-X".
    if (std::find(std::begin(resolutions), std::end(resolutions), first) != std::end(resolutions))
        return std::string(first);
    return upperField;
}

std::string ISDCFMetadata::formatDate(std::string_view field)
{
    const std::vector<std::string_view> chars = characters(field);
    // Counts characters, not bytes, and does not test the month or day. Anything but eight numeric
    // characters is returned as written.
    if (chars.size() != 8 || !allNumeric(chars))
        return std::string(field);
    std::string date;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Hyphens go in before the fifth and seventh characters, so "20240101" becomes
        // "2024-01-01".
        if (i == 4 || i == 6)
            date += '-';
        date += chars[i];
    }
    return date;
}

std::string ISDCFMetadata::parseStandard(std::string_view field)
{
    const std::string upperField = upper(field);
    // Searched for anywhere in the field, so "SMPTE-3D" also gives "SMPTE", which wins if both
    // names occur.
    if (upperField.find("SMPTE") != std::string::npos)
        return "SMPTE";
    if (upperField.find("IOP") != std::string::npos)
        return "Interop";
    return std::string(field);
}

std::string ISDCFMetadata::parsePackageType(std::string_view field)
{
    // The whole field is looked up, not its first piece, so "vf" finds its row while "VF-2" stays
    // as written.
    return nameOr(packageTypes, upper(field), field);
}

} // namespace corvella
