// The texts of the detail sheet and the reading of a stored report, apart from any log.
#include "DeliveryDetail.h"
#include "DeliveryListModel.h"

#include <nlohmann/json.hpp>

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using corvella::AssetStatus;
using corvella::DeliveryRow;

namespace {

// Checks the text and parsing helpers behind the delivery detail sheet by comparing their results
// with literal values, mostly from tables of cases. Rows are filled in by hand and reports are
// JSON literals, so no stored log is needed. The later tests follow a report inward: first whether
// the whole text is accepted, then how one asset object is read, and last how the run's mode turns
// an asset's status into a pass mark.
TEST(DeliveryDetail, VideoSummaryNamesRateRatioDurationAndEncryption)
{
    struct Case
    {
        double rate;
        std::optional<std::string> ratio;
        std::optional<double> duration;
        bool encrypted;
        const char *expected;
    };
    // An absent ratio or duration drops its segment together with the separator, while an infinite
    // duration keeps its place as a dash. Rates and seconds are rounded to whole numbers: 29.97
    // gives 30 fps, and 59.5 seconds carries over into 1m 00s. Hours appear only once reached, as
    // in 5400 seconds giving 1h 30m 00s.
    const Case cases[] = {
        {24, std::nullopt, std::nullopt, false, "24 fps  \u00B7  Unencrypted (OV)"},
        {24, "1.85:1", 5400, true,
         "24 fps  \u00B7  1.85:1  \u00B7  1h 30m 00s  \u00B7  ENCRYPTED (KDM)"},
        {29.97, std::nullopt, 59.5, false, "30 fps  \u00B7  1m 00s  \u00B7  Unencrypted (OV)"},
        {47.952, "2.39:1", std::nullopt, false, "48 fps  \u00B7  2.39:1  \u00B7  Unencrypted (OV)"},
        {120, std::nullopt, std::numeric_limits<double>::infinity(), false,
         "120 fps  \u00B7  \u2014  \u00B7  Unencrypted (OV)"},
    };
    for (const Case &c : cases) {
        DeliveryRow row;
        row.frameRate = c.rate;
        row.aspectRatio = c.ratio;
        row.durationSeconds = c.duration;
        row.encrypted = c.encrypted;
        EXPECT_EQ(DeliveryDetail::videoSummary(row), QString::fromUtf8(c.expected)) << c.rate;
    }
}

TEST(DeliveryDetail, CardLinesFollowTheRow)
{
    DeliveryRow row;
    row.id = 42;
    row.createdAt = "2025-03-01T10:20:30Z";
    row.title = "My Film";
    row.mode = "quick";
    row.result = "VALID";
    row.assetsTotal = 10;
    row.assetsFailed = 2;
    row.dcpPath = "/packages/My_Film";
    // Joins each label to its value, so a single list comparison covers the wording, the values
    // and the order of the lines.
    const auto values = [](const DeliveryRow &r) {
        QStringList list;
        for (const auto &[label, value] : DeliveryDetail::detailRows(r))
            list << label + QLatin1Char('=') + value;
        return list;
    };
    // Unset cinema, screen and drive still get a line, shown as a dash, whereas video and notes
    // have none until they hold something. The asset count is passed over total: 10 assets with 2
    // failed gives 8/10.
    EXPECT_EQ(values(row),
              (QStringList{"Cinema=\u2014", "Screen=\u2014", "Drive=\u2014", "Title=My Film",
                           "Date=2025-03-01  10:20:30Z", "Result=VALID  (quick check)",
                           "Assets=8/10 passed", "Path=/packages/My_Film"}));
    EXPECT_EQ(DeliveryDetail(row).heading(), QStringLiteral("Delivery #42"));

    // A frame rate alone is enough to bring in the video line. It and the notes go in before the
    // path, which stays last even when empty.
    row.frameRate = 24;
    row.notes = "courier";
    row.dcpPath.clear();
    const QStringList withVideo = values(row);
    // Stops the test here if the count is off, since the indexes below would run past the end of
    // the list.
    ASSERT_EQ(withVideo.size(), 10);
    EXPECT_EQ(withVideo[7], QStringLiteral("Video=24 fps  \u00B7  Unencrypted (OV)"));
    EXPECT_EQ(withVideo[8], QStringLiteral("Notes=courier"));
    EXPECT_EQ(withVideo[9], QStringLiteral("Path=\u2014"));
}

TEST(DeliveryDetail, TableTextsOfARow)
{
    EXPECT_EQ(DeliveryListModel::dateText("2025-03-01T10:20:30Z"),
              QStringLiteral("2025-03-01  10:20:30Z"));
    // Each T becomes two spaces, not just the one between date and time, so two of them give four
    // spaces.
    EXPECT_EQ(DeliveryListModel::dateText("TT"), QStringLiteral("    "));
    EXPECT_EQ(DeliveryListModel::assetsText(10, 2), QStringLiteral("8/10"));
    EXPECT_EQ(DeliveryListModel::assetsText(0, 0), QStringLiteral("0/0"));
    EXPECT_EQ(DeliveryListModel::resultTone("VALID"), QStringLiteral("success"));
    EXPECT_EQ(DeliveryListModel::resultTone("CANCELLED"), QStringLiteral("warning"));
    // The result must match exactly: other case, a trailing space or an empty text all get the
    // error tone.
    for (const char *other : {"INVALID", "valid", "Cancelled", "", "VALID "})
        EXPECT_EQ(DeliveryListModel::resultTone(other), QStringLiteral("error")) << other;
}

TEST(DeliveryDetail, ReportsAreReadOnlyWhenAssetsIsAListOfObjects)
{
    struct Case
    {
        const char *json;
        int records; // -1: none
    };
    // An empty asset list is a valid report with 0 records, distinct from no report at all. One
    // element that is not an object rejects the whole list, even after a good one. Trailing text,
    // empty input and bytes that are not UTF-8 must give no value rather than an exception, which
    // would fail the test.
    const Case cases[] = {
        {R"({"dcp":"/p","valid":true,"cancelled":false,"mode":"full","assets":[{"label":"a"},{}]})",
         2},
        {R"({"assets":[]})", 0},
        {R"({})", -1},
        {R"({"assets":{}})", -1},
        {R"({"assets":[{"label":"a"},"b"]})", -1},
        {R"({"assets":[null]})", -1},
        {R"([])", -1},
        {R"("text")", -1},
        {R"({"assets":[]} trailing)", -1},
        {"", -1},
        {"\xff\xfe", -1},
    };
    for (const Case &c : cases) {
        const auto records = DeliveryDetail::parseReport(c.json);
        ASSERT_EQ(records.has_value(), c.records >= 0) << c.json;
        if (records) {
            EXPECT_EQ(records->size(), static_cast<std::size_t>(c.records)) << c.json;
        }
    }
}

TEST(DeliveryDetail, AssetObjectsTakeDefaultsForMissingOrOtherKindsOfMembers)
{
    // The parse throws on malformed JSON, so the cases below vary only the members of well-formed
    // objects.
    const auto read = [](const char *json) {
        return DeliveryDetail::assetRecord(nlohmann::json::parse(json));
    };
    auto record = read(R"({"label":"reel.mxf","status":"ok","size":1024,"detail":"verified"})");
    EXPECT_EQ(record.label, "reel.mxf");
    EXPECT_EQ(record.status, AssetStatus::ok);
    EXPECT_EQ(record.size, 1024);
    EXPECT_EQ(record.detail, "verified");

    // A member of the wrong kind counts as missing and does not reject the object; the text "10"
    // is not converted to a number.
    record = read(R"({"label":5,"status":null,"size":"10","detail":[]})");
    EXPECT_EQ(record.label, "");
    EXPECT_EQ(record.status, AssetStatus::hashMismatch);
    EXPECT_EQ(record.size, std::nullopt);
    EXPECT_EQ(record.detail, "");

    struct StatusCase
    {
        const char *json;
        AssetStatus status;
    };
    // Any status text other than the recognised ones, including "OK" in capitals, reads as a hash
    // mismatch, so an unknown status never passes for ok.
    for (const StatusCase &c :
         {StatusCase{R"({"status":"skipped"})", AssetStatus::skipped},
          StatusCase{R"({"status":"missing"})", AssetStatus::hashMismatch},
          StatusCase{R"({"status":"size_mismatch"})", AssetStatus::hashMismatch},
          StatusCase{R"({"status":"OK"})", AssetStatus::hashMismatch},
          StatusCase{R"({})", AssetStatus::hashMismatch}})
        EXPECT_EQ(read(c.json).status, c.status) << c.json;

    struct SizeCase
    {
        const char *json;
        std::optional<std::int64_t> size;
    };
    // The limits are those of a signed 64-bit integer: 9223372036854775807 is kept, one more gives
    // no size. A floating-point number counts only if it is whole and in range, so 1024.0 reads as
    // 1024 but 1.5 and 1e300 do not. Negative sizes are kept as they are.
    for (const SizeCase &c :
         {SizeCase{R"({"size":0})", 0}, SizeCase{R"({"size":-3})", -3},
          SizeCase{R"({"size":9223372036854775807})", std::numeric_limits<std::int64_t>::max()},
          SizeCase{R"({"size":9223372036854775808})", std::nullopt},
          SizeCase{R"({"size":1024.0})", 1024}, SizeCase{R"({"size":1.5})", std::nullopt},
          SizeCase{R"({"size":1e300})", std::nullopt}, SizeCase{R"({"size":true})", std::nullopt}})
        EXPECT_EQ(read(c.json).size, c.size) << c.json;

    // Every reading makes new identifiers.
    EXPECT_NE(read("{}").id, read("{}").id);
}

// The marks say what the run counted: a full run failed an asset it could not hash.
TEST(DeliveryDetail, ASkippedAssetPassesOnlyInAQuickRun)
{
    for (const auto &[mode, passed] : {std::pair{"quick", true}, std::pair{"full", false}}) {
        DeliveryRow row;
        row.mode = mode;
        row.reportJSON = R"({"assets":[{"label":"a.mxf","status":"ok"},)"
                         R"({"label":"b.mxf","status":"skipped","detail":"no hash in PKL"}]})";
        DeliveryDetail detail(row);
        ASSERT_NE(detail.assets(), nullptr);
        // Reads the mark through the model's role, as a view would.
        const auto mark = [&](int index) {
            return detail.assets()
                ->data(detail.assets()->index(index), ReportAssetModel::PassedRole)
                .toBool();
        };
        // The ok asset passes in both modes, so the mode affects only the skipped one.
        EXPECT_TRUE(mark(0)) << mode;
        EXPECT_EQ(mark(1), passed) << mode;
    }
}

} // namespace
