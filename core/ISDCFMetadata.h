#pragma once

#include <string>
#include <string_view>

namespace corvella {

// The fields of a folder name written after the ISDCF Digital Cinema Naming Convention
// ("MyFilm_FTR-2-3D_F_EN-XX_US-13_51_2K_STU_20240101_FAC_SMPTE_OV"), with display names for the
// known codes. Reading never fails: what matches no table stays as written (or upper-cased), and
// absent fields stay empty.
struct ISDCFMetadata
{
    std::string rawName{};
    std::string title{};
    std::string contentType{};
    std::string contentVersion{};
    bool is3D = false;
    std::string aspectRatio{};
    std::string aspectCode{};
    std::string language{};
    std::string languageCode{};
    std::string subtitle{};
    std::string territory{};
    std::string rating{};
    std::string audio{};
    std::string audioCode{};
    std::string resolution{};
    std::string studio{};
    std::string date{};
    std::string facility{};
    std::string standard{};
    std::string packageType{};

    static ISDCFMetadata parse(std::string_view folderName);

    // "Feature v2 · 3D", "Trailer", or empty.
    std::string contentSummary() const;

    // "MyGreatFilm" gives "My Great Film": a space before each upper-case character that follows
    // a lower-case one.
    static std::string splitCamelCase(std::string_view text);

    // Each sets its fields of `record` from one field of the name.
    static void parseContentType(std::string_view field, ISDCFMetadata &record);
    static void parseAspect(std::string_view field, ISDCFMetadata &record);
    static void parseLanguage(std::string_view field, ISDCFMetadata &record);
    static void parseAudio(std::string_view field, ISDCFMetadata &record);
    static void parseTerritory(std::string_view field, ISDCFMetadata &record);

    // Whether the field after the language is the audio field (no territory field in the name).
    static bool isAudioField(std::string_view field);

    static std::string parseResolution(std::string_view field);
    static std::string formatDate(std::string_view field);
    static std::string parseStandard(std::string_view field);
    static std::string parsePackageType(std::string_view field);

    friend bool operator==(const ISDCFMetadata &, const ISDCFMetadata &) = default;
};

} // namespace corvella
