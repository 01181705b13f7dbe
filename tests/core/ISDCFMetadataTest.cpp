/*
 * Checks ISDCFMetadata by running tables of inputs through its static parsers and comparing the
 * results with hand-written values. One test sends whole folder names through parse and compares
 * complete records, which pins how the fields share out between positions. The others feed single
 * fields or words to the individual parsers, where edge cases are easier to isolate. PrintTo sits
 * in the corvella namespace beside the type it prints so that googletest finds it by
 * argument-dependent lookup and uses it in failure messages.
 */
#include "ISDCFMetadata.h"

#include <gtest/gtest.h>

#include <ostream>

namespace corvella {
// Every field on failure, not just bytes.
void PrintTo(const ISDCFMetadata &m, std::ostream *out)
{
    *out << "{title=" << m.title << " contentType=" << m.contentType
         << " contentVersion=" << m.contentVersion << " is3D=" << m.is3D
         << " aspectRatio=" << m.aspectRatio << " aspectCode=" << m.aspectCode
         << " language=" << m.language << " languageCode=" << m.languageCode
         << " subtitle=" << m.subtitle << " territory=" << m.territory << " rating=" << m.rating
         << " audio=" << m.audio << " audioCode=" << m.audioCode << " resolution=" << m.resolution
         << " studio=" << m.studio << " date=" << m.date << " facility=" << m.facility
         << " standard=" << m.standard << " packageType=" << m.packageType << "}";
}
} // namespace corvella

using corvella::ISDCFMetadata;

// A member left out of a row keeps its default, and the whole record is compared, so an omission
// is an expectation too: in the first row, the missing subtitle says that "XX" after "EN" yields
// none. Designated initialisers must follow the declaration order of the members, so a new field
// has to be slotted into its place here.
TEST(ISDCFMetadata, ReadsFolderNames)
{
    // Codes differ in how they keep their case. The aspect code comes back in upper case ("f185"
    // gives "F185"), while language and audio codes stay as written ("fr", "51-hi"). In the first
    // row "FTR-2-3D" fills three members: the type, version "2" and the 3D flag.
    const ISDCFMetadata cases[] = {
        {.rawName = "MyGreatFilm_FTR-2-3D_F_EN-XX_US-13_51_2K_STU_20240101_FAC_SMPTE_OV",
         .title = "My Great Film",
         .contentType = "Feature",
         .contentVersion = "2",
         .is3D = true,
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F",
         .language = "English",
         .languageCode = "EN",
         .territory = "USA",
         .rating = "PG-13",
         .audio = "5.1 Surround",
         .audioCode = "51",
         .resolution = "2K",
         .studio = "STU",
         .date = "2024-01-01",
         .facility = "FAC",
         .standard = "SMPTE",
         .packageType = "Original Version (OV)"},
        // No territory field: the audio field moves up.
        {.rawName = "MyGreatFilm_FTR-2-3D_F_EN-XX_51_2K_STU_20240101_FAC_SMPTE_OV",
         .title = "My Great Film",
         .contentType = "Feature",
         .contentVersion = "2",
         .is3D = true,
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F",
         .language = "English",
         .languageCode = "EN",
         .audio = "5.1 Surround",
         .audioCode = "51",
         .resolution = "2K",
         .studio = "STU",
         .date = "2024-01-01",
         .facility = "FAC",
         .standard = "SMPTE",
         .packageType = "Original Version (OV)"},
        {.rawName = "Trailer_tlr_s_fr-de_int-td-pg",
         .title = "Trailer",
         .contentType = "Trailer",
         .aspectRatio = "Scope (2.39:1)",
         .aspectCode = "S",
         .language = "French",
         .languageCode = "fr",
         .subtitle = "German",
         .territory = "International",
         .rating = "PG"},
        // Lower case throughout; trailing fields past the package type are ignored.
        {.rawName = "amelie_ftr-3d_f185_fr-en_fr-u_51-hi_4k-3d_std_20010425_fac_smpte_vf_x_y",
         .title = "amelie",
         .contentType = "Feature",
         .is3D = true,
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F185",
         .language = "French",
         .languageCode = "fr",
         .subtitle = "English",
         .territory = "France",
         .rating = "U",
         .audio = "5.1 Surround",
         .audioCode = "51-hi",
         .resolution = "4K",
         .studio = "std",
         .date = "2001-04-25",
         .facility = "fac",
         .standard = "SMPTE",
         .packageType = "Version File (VF)"},
        {.rawName = "BigBuckBunny_SHR-1_F_EN-XX_INT_20_2K_BLENDER_20080530_ICE_IOP_OV",
         .title = "Big Buck Bunny",
         .contentType = "Short",
         .contentVersion = "1",
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F",
         .language = "English",
         .languageCode = "EN",
         .territory = "International",
         .audio = "Stereo (2.0)",
         .audioCode = "20",
         .resolution = "2K",
         .studio = "BLENDER",
         .date = "2008-05-30",
         .facility = "ICE",
         .standard = "Interop",
         .packageType = "Original Version (OV)"},
        // Codes that no table lists, and a rating outside the table.
        {.rawName = "Some_ABC-1-2_xy_xy-zz_qq-PG13_dolby_uhd_S_2024011_F_Interop_SUPP",
         .title = "Some",
         .contentType = "ABC",
         .contentVersion = "2",
         .aspectRatio = "XY",
         .aspectCode = "XY",
         .language = "xy",
         .languageCode = "xy",
         .subtitle = "zz",
         .territory = "QQ",
         .rating = "PG13",
         .audio = "DOLBY",
         .audioCode = "dolby",
         .resolution = "UHD",
         .studio = "S",
         .date = "2024011",
         .facility = "F",
         .standard = "Interop",
         .packageType = "SUPP"},
        // An empty fifth field counts as audio; "2D" is no version.
        {.rawName = "Film_FTR-2D_F_EN__2K",
         .title = "Film",
         .contentType = "Feature",
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F",
         .language = "English",
         .languageCode = "EN",
         .resolution = "2K"},
        // Numerals of any script make an audio field.
        {.rawName = "Film_FTR_F_EN_\xEF\xBC\x95\xEF\xBC\x91_2K",
         .title = "Film",
         .contentType = "Feature",
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F",
         .language = "English",
         .languageCode = "EN",
         .audio = "\xEF\xBC\x95\xEF\xBC\x91",
         .audioCode = "\xEF\xBC\x95\xEF\xBC\x91",
         .resolution = "2K"},
        // Full upper-casing without language rules: "ß" gives "SS", "ﬁ" gives "FI", "in" "IN".
        {.rawName = "\xC3\x89t\xC3\xA9\xC3\x80Paris_\xEF\xAC\x81lm_stra\xC3\x9F"
                    "e_de_in-nc17",
         .title = "\xC3\x89t\xC3\xA9 \xC3\x80Paris",
         .contentType = "FILM",
         .aspectRatio = "STRASSE",
         .aspectCode = "STRASSE",
         .language = "German",
         .languageCode = "de",
         .territory = "India",
         .rating = "NC-17"},
        {.rawName = "NoUnderscoresHere", .title = "No Underscores Here"},
        {.rawName = "", .title = ""},
        {.rawName = "___", .title = ""},
        {.rawName = "Film_FTR_F",
         .title = "Film",
         .contentType = "Feature",
         .aspectRatio = "Flat (1.85:1)",
         .aspectCode = "F"},
    };
    // The raw name is both the input and the failure message; PrintTo does not print it, so the
    // message is what identifies the row. EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const ISDCFMetadata &expected : cases)
        EXPECT_EQ(ISDCFMetadata::parse(expected.rawName), expected) << expected.rawName;
}

TEST(ISDCFMetadata, FieldRules)
{
    // A row describes either a language field or a territory field, and the columns of the other
    // kind stay empty.
    const struct
    {
        std::string field;
        // In "EN-XX-xx-DE" the "XX" pieces are passed over in either case, so the subtitle comes
        // from "DE". In "US-INT-TD-13" the pieces "INT" and "TD" are likewise passed over, and
        // "13" becomes "PG-13"; under "uk" the piece "15" stays "15". In "lb-ua-a" the earlier
        // rating wins over the later "a".
        std::string language, subtitle, territory, rating;
    } pieces[] = {
        {"EN-XX-xx-DE", "English", "German", "", ""},
        {"EN--FR", "English", "", "", ""}, // the first later piece, even an empty one
        {"US-INT-TD-13", "", "", "USA", "PG-13"},
        {"uk-15", "", "", "UK", "15"},
        {"lb-ua-a", "", "", "Lebanon", "UA"},
    };
    // Both parsers run on every row, with fresh records so that nothing carries over from the row
    // before.
    for (const auto &c : pieces) {
        ISDCFMetadata languageRecord;
        ISDCFMetadata::parseLanguage(c.field, languageRecord);
        ISDCFMetadata territoryRecord;
        ISDCFMetadata::parseTerritory(c.field, territoryRecord);
        // A non-empty language selects which result is checked, so territory values added to a
        // language row would go untested.
        if (!c.language.empty()) {
            EXPECT_EQ(languageRecord.language, c.language) << c.field;
            EXPECT_EQ(languageRecord.subtitle, c.subtitle) << c.field;
        } else {
            EXPECT_EQ(territoryRecord.territory, c.territory) << c.field;
            EXPECT_EQ(territoryRecord.rating, c.rating) << c.field;
        }
    }

    const struct
    {
        std::string field;
        // The part before the first hyphen decides: "-US" counts as audio because that part is
        // empty, as it is for "". Digits count at any length ("123"), but a mix such as "5A" does
        // not.
        bool audio;
    } audioFields[] = {{"51", true},  {"atmos-hi", true}, {"", true},    {"-US", true},
                       {"123", true}, {"US-13", false},   {"5A", false}, {"INT", false}};
    for (const auto &c : audioFields)
        EXPECT_EQ(ISDCFMetadata::isAudioField(c.field), c.audio) << c.field;

    // Eight digits are grouped four, two, two. The next four inputs have seven, ten, nine and zero
    // characters and come back unchanged.
    EXPECT_EQ(ISDCFMetadata::formatDate("20240101"), "2024-01-01");
    EXPECT_EQ(ISDCFMetadata::formatDate("2024011"), "2024011");
    EXPECT_EQ(ISDCFMetadata::formatDate("2024-01-01"), "2024-01-01");
    EXPECT_EQ(ISDCFMetadata::formatDate("202401011"), "202401011");
    EXPECT_EQ(ISDCFMetadata::formatDate(""), "");
    // Eight characters by what a reader sees: a digit with a combining mark is one of them.
    EXPECT_EQ(ISDCFMetadata::formatDate("2024011\xE2\x83\xA3"), "2024011\xE2\x83\xA3");
    // Sixteen bytes here make eight two-byte digits. The dashes belong after the fourth and sixth
    // characters, at byte offsets 8 and 12, so cutting at byte offsets 4 and 6 would fail. The
    // digits keep their own script.
    EXPECT_EQ(ISDCFMetadata::formatDate("\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4\xD9\xA0\xD9\xA1\xD9\xA0"
                                        "\xD9\xA1"),
              "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-\xD9\xA0\xD9\xA1-\xD9\xA0\xD9\xA1");

    // Known standards match in any case and may carry a suffix, as "smpte-ov" does. An unknown
    // name keeps its spelling, unlike an unknown resolution, which is upper-cased.
    EXPECT_EQ(ISDCFMetadata::parseStandard("iop"), "Interop");
    EXPECT_EQ(ISDCFMetadata::parseStandard("smpte-ov"), "SMPTE");
    EXPECT_EQ(ISDCFMetadata::parseStandard("Interop"), "Interop");
    EXPECT_EQ(ISDCFMetadata::parseStandard("Dolby"), "Dolby");

    // The suffix is dropped after "4K" and "1080p", but "8k-3d" keeps it and is merely
    // upper-cased.
    EXPECT_EQ(ISDCFMetadata::parseResolution("4K-3D"), "4K");
    EXPECT_EQ(ISDCFMetadata::parseResolution("uhd"), "UHD");
    EXPECT_EQ(ISDCFMetadata::parseResolution("1080p-hfr"), "1080P");
    EXPECT_EQ(ISDCFMetadata::parseResolution("8k-3d"), "8K-3D");

    // Here a suffix prevents a match: "ov-2" is returned as written, not read as "OV".
    EXPECT_EQ(ISDCFMetadata::parsePackageType("vfe"), "Version File + Extras (VFE)");
    EXPECT_EQ(ISDCFMetadata::parsePackageType("dm"), "Dubbed Master (DM)");
    EXPECT_EQ(ISDCFMetadata::parsePackageType("ov-2"), "ov-2");
}

// A space goes in where a capital directly follows a lower-case letter: "MyGreatFilm" breaks
// before "G" and "F". "ABCFilm" has no such place, since its "F" follows a capital, and in
// "Film2Go" the "G" follows a digit.
TEST(ISDCFMetadata, SplitCamelCase)
{
    // Some literals are broken in two after a hex escape because "\x" takes in as many hex digits
    // as follow. Joining "\xBB" to "Film" would pull the "F" into the escape. In the accented case
    // the space must land after the combining mark, not between it and its "e".
    const struct
    {
        const char *text, *split;
    } cases[] = {
        {"MyGreatFilm", "My Great Film"},
        {"ABCFilm", "ABCFilm"},
        {"theMATRIX", "the MATRIX"},
        {"Film2Go", "Film2Go"},
        {"", ""},
        {"Already Spaced", "Already Spaced"},
        {"Cafe\xCC\x81Noir", "Cafe\xCC\x81 Noir"}, // "é" written as "e" and a combining accent
        {"\xCE\x9C\xCE\xB5\xCE\xB3\xCE\xAC\xCE\xBB\xCE\xB7\xCE\xA4\xCE\xB1\xCE\xB9\xCE\xBD\xCE\xAF"
         "\xCE\xB1",
         "\xCE\x9C\xCE\xB5\xCE\xB3\xCE\xAC\xCE\xBB\xCE\xB7 \xCE\xA4\xCE\xB1\xCE\xB9\xCE\xBD\xCE\xAF"
         "\xCE\xB1"}, // Greek
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE6\x98\xA0\xE7\x94\xBB"
         "Film", // no case before "F"
         "\xE6\x97\xA5\xE6\x9C\xAC\xE6\x98\xA0\xE7\x94\xBB"
         "Film"},
        {"bad\xFFName", "bad\xFFName"}, // not UTF-8, kept
    };
    for (const auto &c : cases)
        EXPECT_EQ(ISDCFMetadata::splitCamelCase(c.text), c.split) << c.text;
}

// The summary is built from a record filled by parseContentType, so a failure here can come from
// either step.
TEST(ISDCFMetadata, ContentSummary)
{
    const struct
    {
        // Later pieces can override earlier ones: "FTR-1-RU" ends with version "RU", not "1". In
        // "ftr-3d-2d" the "2d" neither sets a version nor clears the 3D flag. An empty field gives
        // an empty summary, with no stray "v" or dot.
        const char *field, *summary;
    } cases[] = {
        {"FTR-2-3D", "Feature v2 · 3D"}, {"TLR", "Trailer"},          {"", ""}, {"xyz-3", "XYZ v3"},
        {"ftr-3d-2d", "Feature · 3D"},   {"FTR-1-RU", "Feature vRU"},
    };
    for (const auto &c : cases) {
        ISDCFMetadata record;
        ISDCFMetadata::parseContentType(c.field, record);
        EXPECT_EQ(record.contentSummary(), c.summary) << c.field;
    }
}
