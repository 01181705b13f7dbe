/*
 * Exercises the delivery log, an SQLite file behind DCPDatabase: writing, listing, searching,
 * counting and deleting rows, exporting them as CSV, and doing reads and writes on background
 * threads. Each fixture test gets its own temporary folder and a clock it sets itself, so
 * timestamps can be compared exactly. Results are also checked from outside, through a separate
 * SQLite connection, a small CSV reader and byte-for-byte file comparison. Failures are provoked
 * with held locks, read-only places and a zeroed page. Background calls answer through callbacks,
 * so a test must wait for the answer, or close the log, before it looks at the result.
 */
#include "DCPDatabase.h"

#include "../HeldLock.h"
#include "../ReadOnlyPlace.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvella;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings and odd bytes as they are. A file that cannot be opened reads as
// an empty string, so a comparison with non-empty content also shows that the file is still there.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the next read
// sees the whole content. An existing file is truncated first. A failed write is not reported
// here.
void writeFile(const fs::path &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A plain RFC 4180 reader, so the export is checked by parsing it back rather than by its bytes.
std::vector<std::vector<std::string>> parseCSV(const std::string &text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // True between an opening quote and its closing one, where commas and line breaks are data and
    // do not end a field.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one. The second has to be
            // skipped here, or the next round would take it for the closing quote: "a ""b""" reads
            // as a "b".
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\n') {
            // Only a line feed ends a record. A carriage return outside quotes is kept as data, so
            // CRLF line ends would show up in the last field of each record.
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
        } else {
            field.push_back(c);
        }
    }
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    // Anything left over means the text stopped in the middle of a line; such a record is reported
    // and not returned.
    EXPECT_TRUE(field.empty() && record.empty()) << "last line has no line feed";
    return records;
}

// Every field is filled, so a value that gets lost on the way through the log shows up as a
// difference. Passing nullopt makes a composition without a title.
CompositionInfo composition(std::optional<std::string> title)
{
    CompositionInfo info;
    info.title = std::move(title);
    info.contentKind = "feature";
    info.frameRate = 24;
    info.aspectRatio = "1.85:1";
    info.encrypted = true;
    info.durationSeconds = 5400.5;
    info.file = "cpl.xml";
    return info;
}

// The two flags are set independently, so a report can be both valid and cancelled. The asset
// counts are fixed numbers and do not follow the asset list, which starts out empty here.
ValidationReport makeReport(bool valid, bool cancelled)
{
    ValidationReport report;
    // The trailing slash matters: the folder name that stands in for a missing title has to be
    // found in spite of it.
    report.dcp = "/media/packages/Feature_FTR_F_EN-XX_51_2K_20240101_SMPTE_OV/";
    report.valid = valid;
    report.cancelled = cancelled;
    report.mode = "full";
    report.assetsTotal = 5;
    report.assetsFailed = 3;
    // More than 32 bits can hold, so a column read or written as a 32-bit integer would fail the
    // round trip.
    report.bytesHashed = 5'000'000'000LL;
    report.elapsedSeconds = 12.25;
    return report;
}

constexpr std::int64_t december17 = 1797548709; // 2026-12-17T23:05:09Z

// Opens a new log in a temporary folder for each test and removes the folder afterwards.
// Timestamps come from the member now, which a test changes to place rows at chosen times.
class DCPDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters in place, so it needs a string
        // that can be modified.
        std::string pattern = (fs::temp_directory_path() / "dcpdb-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "deliveries.db";
        ASSERT_TRUE(db.open(file));
        // The clock reads now each time it is called, so a change to now affects the rows inserted
        // after it.
        db.setClock([this] { return std::chrono::system_clock::time_point(now); });
    }
    void TearDown() override
    {
        // Closed before the folder goes, so that the log is no longer using files that are being
        // deleted.
        db.close();
        fs::remove_all(dir);
    }

    // Returns the new row's id, or -1 when nothing was stored. The defaults let a test name only
    // the columns it cares about.
    std::int64_t insert(const ValidationReport &report, const std::string &cinema = "Roxy",
                        const std::string &screen = "1", const std::string &drive = "DRIVE-01",
                        const std::string &notes = "")
    {
        return db.insertDelivery(report, cinema, screen, drive, notes);
    }

    // The rows of a fetch of every column, after checking that the list of the same search and
    // filter gives the same rows in the same order, with the same listed columns.
    std::vector<DeliveryRow> fetch(const std::string &search, const std::string &filter)
    {
        const std::vector<DeliveryRow> all = db.fetchDeliveries(search, filter);
        const DeliveryList list = db.fetchDeliveryList(search, filter);
        EXPECT_EQ(list.size(), all.size()) << search << " / " << filter;
        // A difference in size has been reported above but does not stop the test, so the loop
        // runs only as far as both lists reach.
        for (std::size_t i = 0; i < std::min(all.size(), list.size()); ++i) {
            SCOPED_TRACE(search + " / " + filter + " row " + std::to_string(i));
            const DeliveryRow &row = all[i];
            EXPECT_EQ(list.id(i), row.id);
            EXPECT_EQ(list.text(i, DeliveryList::createdAt), row.createdAt);
            EXPECT_EQ(list.text(i, DeliveryList::cinema), row.cinema);
            EXPECT_EQ(list.text(i, DeliveryList::screen), row.screen);
            EXPECT_EQ(list.text(i, DeliveryList::driveLabel), row.driveLabel);
            EXPECT_EQ(list.text(i, DeliveryList::title), row.title);
            EXPECT_EQ(list.text(i, DeliveryList::mode), row.mode);
            EXPECT_EQ(list.text(i, DeliveryList::result), row.result);
            EXPECT_EQ(list.assetsTotal(i), row.assetsTotal);
            EXPECT_EQ(list.assetsFailed(i), row.assetsFailed);
            // Looking up a row by its id must lead back to the same position, the reverse of
            // list.id(i).
            EXPECT_EQ(list.indexOf(row.id), static_cast<std::ptrdiff_t>(i));
        }
        return all;
    }

    // Reads one value through a separate connection, as another tool would see the file (this
    // test's log unless another is named).
    std::string sqlText(const std::string &sql, const fs::path &on = {})
    {
        sqlite3 *raw = nullptr;
        EXPECT_EQ(sqlite3_open((on.empty() ? file : on).c_str(), &raw), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        // This stays when the SQL does not compile or gives no row, while a NULL column gives
        // "<null>", so a failed query cannot pass for an empty value.
        std::string value = "<error>";
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto *text = sqlite3_column_text(statement, 0);
            // The text belongs to the statement and is gone once that is finalized, so it is
            // copied into the string first.
            value = text ? reinterpret_cast<const char *>(text) : "<null>";
        }
        // The statement has to be finalized first: sqlite3_close refuses to close a connection
        // that still has one open.
        sqlite3_finalize(statement);
        sqlite3_close(raw);
        return value;
    }

    fs::path dir;
    fs::path file;
    DCPDatabase db;
    // Every test starts at the same fixed moment unless it assigns another.
    std::chrono::seconds now{december17};
};

TEST_F(DCPDatabaseTest, InsertAndFetchRoundTripsEveryColumnAndTheReport)
{
    ValidationReport report = makeReport(false, false);
    report.compositions = {composition("Feature Title"), composition("Second Title")};
    report.compositions[1].frameRate = 48;
    // A size that is absent and a size of 0 are both in the list on purpose: the first must leave
    // the key out of the JSON, the second must be written as 0. The last size needs more than 32
    // bits.
    const std::pair<AssetStatus, std::optional<std::int64_t>> assets[] = {
        {AssetStatus::ok, 1024},
        {AssetStatus::missing, std::nullopt},
        {AssetStatus::sizeMismatch, 0},
        {AssetStatus::hashMismatch, 77},
        {AssetStatus::skipped, 9'000'000'000LL}};
    for (const auto &[status, size] : assets) {
        AssetRecord record;
        // The quotes and the non-ASCII letter check that the label is escaped and encoded properly
        // in the stored JSON, just as the line break in the detail below does.
        record.label = "reel \"1\", µ " + std::string(assetStatusWord(status));
        record.status = status;
        record.size = size;
        record.detail = "detail\nline two";
        report.assets.push_back(record);
    }

    const std::int64_t id = insert(report, "Kino Zürich", "Saal 3", "DCP-ÉTÉ", "note, with comma");
    ASSERT_GT(id, 0);

    const std::vector<DeliveryRow> rows = db.fetchDeliveries("", "All");
    ASSERT_EQ(rows.size(), 1u);
    const DeliveryRow &row = rows[0];
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.createdAt, "2026-12-17T23:05:09Z");
    EXPECT_EQ(row.cinema, "Kino Zürich");
    EXPECT_EQ(row.screen, "Saal 3");
    EXPECT_EQ(row.driveLabel, "DCP-ÉTÉ");
    EXPECT_EQ(row.title, "Feature Title");
    EXPECT_EQ(row.dcpPath, report.dcp);
    EXPECT_EQ(row.mode, "full");
    EXPECT_EQ(row.result, "INVALID");
    EXPECT_EQ(row.assetsTotal, 5);
    EXPECT_EQ(row.assetsFailed, 3);
    EXPECT_EQ(row.bytesHashed, 5'000'000'000LL);
    EXPECT_DOUBLE_EQ(row.elapsedSeconds, 12.25);
    EXPECT_EQ(row.frameRate, 24.0); // the first composition only
    EXPECT_EQ(row.aspectRatio, "1.85:1");
    EXPECT_TRUE(row.encrypted);
    EXPECT_EQ(row.durationSeconds, 5400.5);
    EXPECT_EQ(row.notes, "note, with comma");

    // The stored report is a single line: the line break inside each detail has to appear as an
    // escape and not as a raw character.
    EXPECT_EQ(row.reportJSON.find_first_of("\n\r"), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(row.reportJSON);
    // Counting the keys makes the test fail when a field is added to the report, not only when one
    // goes missing.
    EXPECT_EQ(json.size(), 5u);
    EXPECT_EQ(json["dcp"], report.dcp);
    EXPECT_EQ(json["valid"], false);
    EXPECT_EQ(json["cancelled"], false);
    EXPECT_EQ(json["mode"], "full");
    ASSERT_EQ(json["assets"].size(), std::size(assets));
    for (std::size_t i = 0; i < std::size(assets); ++i) {
        const nlohmann::json &asset = json["assets"][i];
        EXPECT_EQ(asset["label"], report.assets[i].label);
        EXPECT_EQ(asset["detail"], "detail\nline two");
        EXPECT_EQ(asset["status"], std::string(assetStatusWord(assets[i].first)));
        // A missing size must leave the key out; a null value would still count as contained.
        if (assets[i].second)
            EXPECT_EQ(asset["size"], *assets[i].second);
        else
            EXPECT_FALSE(asset.contains("size"));
    }
    EXPECT_EQ(sqlText("SELECT result FROM deliveries"), "INVALID");
}

TEST_F(DCPDatabaseTest, ReportWithoutCompositionStoresNullsAndTheFolderName)
{
    ASSERT_GT(insert(makeReport(true, false)), 0);

    // typeof tells a real SQL NULL from a stored 0 or empty text, which could look the same once
    // read back.
    EXPECT_EQ(sqlText("SELECT typeof(frame_rate) || typeof(duration_seconds) FROM deliveries"),
              "nullnull");
    // Unlike the two numbers, a missing aspect ratio is stored as empty text. Reading turns it
    // back into an empty optional, as checked below.
    EXPECT_EQ(sqlText("SELECT typeof(aspect_ratio) || ':' || aspect_ratio || ':' || encrypted "
                      "FROM deliveries"),
              "text::0");
    const DeliveryRow row = db.fetchDeliveries("", "All").at(0);
    EXPECT_EQ(row.title, "Feature_FTR_F_EN-XX_51_2K_20240101_SMPTE_OV");
    EXPECT_EQ(row.frameRate, std::nullopt);
    EXPECT_EQ(row.aspectRatio, std::nullopt);
    EXPECT_EQ(row.durationSeconds, std::nullopt);
    EXPECT_FALSE(row.encrypted);
    // No assets must still give an empty array: a missing key or a null would not equal it.
    EXPECT_EQ(nlohmann::json::parse(row.reportJSON)["assets"], nlohmann::json::array());
}

// Cancelled outranks both valid and invalid. Only the first composition is asked for a title: when
// it has none, the folder name is used even though the second composition has one. All three rows
// share one timestamp, so they come back by descending id and rows[2] is the first one inserted.
TEST_F(DCPDatabaseTest, TitleAndResultWordFollowTheFirstCompositionAndTheFlags)
{
    ValidationReport untitled = makeReport(false, true); // cancelled and invalid
    untitled.compositions = {composition(std::nullopt), composition("Second")};
    ValidationReport titled = makeReport(true, false);
    titled.compositions = {composition("")};
    ASSERT_GT(insert(untitled), 0);
    ASSERT_GT(insert(titled), 0);
    ASSERT_GT(insert(makeReport(true, true)), 0);

    const std::vector<DeliveryRow> rows = db.fetchDeliveries("", "All");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].title, "Feature_FTR_F_EN-XX_51_2K_20240101_SMPTE_OV");
    EXPECT_EQ(rows[2].result, "CANCELLED");
    EXPECT_EQ(rows[1].title, ""); // a title that is present stays, even empty
    EXPECT_EQ(rows[1].result, "VALID");
    EXPECT_EQ(rows[0].result, "CANCELLED");
}

TEST_F(DCPDatabaseTest, ListsNewestFirstAndEqualTimesByDescendingId)
{
    now = std::chrono::seconds(december17);
    const std::int64_t a = insert(makeReport(true, false));
    // The second row is dated a day back, so by time it belongs last although its id is higher
    // than the first one's. Sorting by id alone would put it in the middle.
    now = std::chrono::seconds(december17 - 86400);
    const std::int64_t older = insert(makeReport(true, false));
    now = std::chrono::seconds(december17);
    const std::int64_t b = insert(makeReport(true, false));

    std::vector<std::int64_t> ids;
    for (const DeliveryRow &row : fetch("", "All"))
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{b, a, older}));
}

// The first four entries hold "abc" in the cinema, screen, drive and title in turn, with different
// capitals, so one search shows that each column is covered and that case is ignored. The last two
// differ only where a wildcard matters.
TEST_F(DCPDatabaseTest, SearchIsASubstringOfFourColumnsWithWildcardsAndTheFilterIsUpperCased)
{
    struct Entry
    {
        std::string cinema, screen, drive, title;
        bool valid, cancelled;
    };
    const Entry entries[] = {
        {"Roxy abc", "1", "D1", "T1", true, false},               // 1
        {"Rex", "screen ABC", "D2", "T2", false, false},          // 2
        {"Rex", "2", "xAbCx", "T3", false, true},                 // 3
        {"Rex", "3", "D4", "the abc story", true, false},         // 4
        {"Odeon", "50% off", "a_c", "back\\slash", false, false}, // 5
        {"Odeon", "500 off", "axc", "T6", true, false},           // 6
    };
    std::vector<std::int64_t> ids;
    for (const Entry &e : entries) {
        ValidationReport report = makeReport(e.valid, e.cancelled);
        report.compositions = {composition(e.title)};
        ids.push_back(insert(report, e.cinema, e.screen, e.drive));
    }
    // Turns the ids found into entry numbers counted from 1, in the order listed, so the expected
    // lists below read from newest to oldest.
    auto found = [&](const std::string &search, const std::string &filter) {
        std::vector<std::int64_t> numbers;
        for (const DeliveryRow &row : fetch(search, filter))
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == row.id)
                    numbers.push_back(static_cast<std::int64_t>(i + 1));
        return numbers;
    };
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(found("", "All"), (V{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(found("abc", "All"), (V{4, 3, 2, 1}));
    EXPECT_EQ(found("abc", "Invalid"), (V{2}));
    EXPECT_EQ(found("abc", "Cancelled"), (V{3}));
    EXPECT_EQ(found("", "Valid"), (V{6, 4, 1}));
    EXPECT_EQ(found("", "valid"), (V{6, 4, 1}));
    // "%" and "_" typed by the user act as LIKE wildcards; other text is matched as written.
    EXPECT_EQ(found("50%", "All"), (V{6, 5}));
    // The underscore stands for any one character, so besides the drive "a_c" of entry 5 this
    // finds the screen "ABC" of entry 2. Entry 6 with "axc" matches too but is valid, so the
    // filter drops it.
    EXPECT_EQ(found("a_c", "Invalid"), (V{5, 2}));
    EXPECT_EQ(found("%", "All"), (V{6, 5, 4, 3, 2, 1}));
    // A backslash is an ordinary character in a search and does not escape the one after it.
    EXPECT_EQ(found("k\\s", "All"), (V{5}));
    EXPECT_EQ(found("Roxy", "Invalid"), V{});
    // Quotes have to remain part of the searched text, and of the filter in the next check. Read
    // as SQL, this condition would hold for each row and list all six.
    EXPECT_EQ(found("' OR 1=1 --", "All"), V{});
    EXPECT_EQ(found("", "VALID' OR '1'='1"), V{});
}

TEST_F(DCPDatabaseTest, CountsAndDeletes)
{
    const std::int64_t valid = insert(makeReport(true, false));
    insert(makeReport(true, false));
    insert(makeReport(false, false));
    // Inserted last, so it has the highest id. Once it is deleted, a table that simply took the
    // highest remaining id plus one would hand out this number again, which the last check rules
    // out.
    const std::int64_t cancelled = insert(makeReport(false, true));

    EXPECT_EQ(db.countDeliveries(), 4);
    // The argument is SQL text appended to the counting statement, so it brings its own leading
    // space and WHERE.
    EXPECT_EQ(db.countDeliveries(" WHERE result='VALID'"), 2);
    EXPECT_EQ(db.countDeliveries(" WHERE result='INVALID'"), 1);
    EXPECT_EQ(db.countDeliveries(" WHERE result='CANCELLED'"), 1);
    EXPECT_EQ(db.countDeliveries(" WHERE no_such_column=1"), 0); // fails to prepare

    EXPECT_TRUE(db.deleteDelivery(valid));
    EXPECT_TRUE(db.deleteDelivery(cancelled));
    EXPECT_TRUE(db.deleteDelivery(cancelled)); // already gone: runs, changes nothing
    EXPECT_EQ(db.countDeliveries(), 2);
    EXPECT_EQ(db.countDeliveries(" WHERE result='VALID'"), 1);
    EXPECT_EQ(db.fetchDeliveries("", "Cancelled").size(), 0u);

    // Ids are never handed out again after a delete.
    EXPECT_GT(insert(makeReport(true, false)), cancelled);
}

TEST_F(DCPDatabaseTest, FetchesOneRowInFullById)
{
    ValidationReport report = makeReport(false, false);
    report.compositions = {composition("Feature Title")};
    const std::int64_t id = insert(report, "Roxy", "2", "D1", "a note");
    insert(makeReport(true, false));

    const std::optional<DeliveryRow> row = db.fetchDelivery(id);
    ASSERT_TRUE(row.has_value());
    // The second row has no composition and so carries the folder name as its title, with an
    // underscore after "Feature". Searching with the space therefore finds only the first row.
    const std::vector<DeliveryRow> all = db.fetchDeliveries("Feature Title", "All");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(*row == all[0]);
    EXPECT_EQ(row->notes, "a note");
    EXPECT_FALSE(row->reportJSON.empty());

    EXPECT_TRUE(db.deleteDelivery(id));
    // An id that is not there gives an empty optional, the same answer as from a log that was
    // never opened.
    EXPECT_EQ(db.fetchDelivery(id), std::nullopt);
    EXPECT_EQ(DCPDatabase().fetchDelivery(1), std::nullopt); // never opened
}

// A log written before the list's indexes existed gets them when opened, and keeps its rows.
TEST_F(DCPDatabaseTest, ALogWithoutIndexesGetsThemAndKeepsItsRows)
{
    insert(makeReport(true, false), "Roxy");
    insert(makeReport(false, false), "Rex");
    const std::vector<DeliveryRow> before = db.fetchDeliveries("", "All");
    db.close();

    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // Dropping both indexes through a plain connection puts the file into the state of an older
    // log. The log was closed above, so it cannot keep the earlier schema in memory.
    ASSERT_EQ(sqlite3_exec(raw, "DROP INDEX deliveries_listed; DROP INDEX deliveries_by_result;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_EQ(sqlText("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE "
                      "'deliveries_%'"),
              "0");

    ASSERT_TRUE(db.open(file));
    // The inner query sorts the names before they are joined, so the expected text does not depend
    // on the order in which the indexes were made.
    EXPECT_EQ(sqlText("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                      "type = 'index' AND name LIKE 'deliveries_%' ORDER BY name)"),
              "deliveries_by_result deliveries_listed");
    // This helper compares the short list with the full rows as well, so both ways of reading are
    // tried on the rebuilt indexes.
    const std::vector<DeliveryRow> after = fetch("", "All");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << i;
    EXPECT_EQ(db.countDeliveries(" WHERE result='VALID'"), 1);
}

TEST_F(DCPDatabaseTest, CSVExportQuotesUserTextSoItParsesBack)
{
    // Each value tries one difficulty: commas with quotes, both kinds of line break, multi-byte
    // characters, a leading equals sign and empty text.
    const std::string awkward[] = {"Kino, \"Zentral\"", "line one\nline two\r\nthree",
                                   "日本語 🎬 Ünïcödé", "=SUM(A1)", ""};
    ValidationReport report = makeReport(true, false);
    report.dcp = "/dcp/with,comma \"and\" quote";
    report.compositions = {composition("Title, \"quoted\"")};
    insert(report, awkward[0], awkward[1], awkward[2], awkward[3]);
    // A second later, so this row is the newer one and comes first in the export with a time
    // ending in 10.
    now += std::chrono::seconds(1);
    insert(makeReport(false, false), "Plain", "2", "D2", awkward[4]);

    const fs::path out = dir / "export.csv";
    const CSVExportResult result = db.exportCSV(out, "", "All");
    EXPECT_TRUE(result.written) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.rowCount, 2);

    const std::string text = readFile(out);
    // rfind with position 0 can match only at the start, so this checks how the text begins: names
    // in the header are bare, values are quoted, and the header ends in a plain line feed.
    EXPECT_EQ(text.rfind("date,cinema,screen,drive,title,result,mode,assets_total,assets_failed,"
                         "dcp_path,notes\n\"2026-12-17T23:05:10Z\",\"Plain\",\"2\",\"D2\",",
                         0),
              0u);
    const auto records = parseCSV(text);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 11u);
    // Record 0 is the header and record 1 the newer plain row, which leaves the awkward one as
    // record 2. Its line breaks sit inside quotes and so do not add records.
    EXPECT_EQ(records[2], (std::vector<std::string>{"2026-12-17T23:05:09Z", awkward[0], awkward[1],
                                                    awkward[2], "Title, \"quoted\"", "VALID",
                                                    "full", "5", "3", report.dcp, awkward[3]}));
    EXPECT_EQ(records[1][10], "");
    EXPECT_EQ(records[1][5], "INVALID");
}

TEST_F(DCPDatabaseTest, CSVExportFollowsSearchAndFilterAndWritesTheHeaderAlone)
{
    insert(makeReport(true, false), "Roxy");
    insert(makeReport(false, false), "Rex");

    const fs::path out = dir / "one.csv";
    // "ro" finds "Roxy" whatever the case. "Rex" is ruled out by the search as well as by the
    // filter.
    CSVExportResult result = db.exportCSV(out, "ro", "Valid");
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.rowCount, 1);
    EXPECT_EQ(parseCSV(readFile(out)).size(), 2u);

    // Replaces the earlier file in place.
    result = db.exportCSV(out, "nothing matches", "All");
    // Finding no rows still counts as a successful export: the file then holds the header and
    // nothing else.
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.rowCount, 0);
    EXPECT_EQ(readFile(out),
              "date,cinema,screen,drive,title,result,mode,assets_total,assets_failed,dcp_path,"
              "notes\n");
}

TEST_F(DCPDatabaseTest, CSVExportThatCannotWriteSaysSoAndLeavesNothingBehind)
{
    insert(makeReport(true, false));
    fs::create_directory(dir / "folder");
    writeFile(dir / "plain-file", "x");
    // The four targets fail for different reasons: the folder does not exist, the target is itself
    // a folder, written without and with a trailing slash, or a plain file stands where a folder
    // is needed.
    const fs::path targets[] = {dir / "no-such-folder" / "out.csv", dir / "folder", dir / "folder/",
                                dir / "plain-file" / "out.csv"};
    for (const fs::path &target : targets) {
        SCOPED_TRACE(target.string());
        const CSVExportResult result = db.exportCSV(target, "", "All");
        EXPECT_FALSE(result.written);
        EXPECT_NE(result.error.find(target.string()), std::string::npos) << result.error;
        // The count tells how many rows were read for the export. It is 1 here although no file
        // was written, so written is the field that tells success.
        EXPECT_EQ(result.rowCount, 1);
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    // The whole folder is listed, so a temporary file left under any name would show up as an
    // extra entry.
    std::vector<fs::path> left;
    for (const auto &entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"deliveries.db", "folder", "plain-file"}));
}

// A run's row handed to the log's writer thread, and what became of it.
LogWriteResult writeInBackground(DCPDatabase &log, const ValidationReport &report,
                                 const std::string &cinema)
{
    LogWriteResult outcome;
    log.insertDeliveryInBackground(report, cinema, "1", "DRIVE-01", "",
                                   [&outcome](const LogWriteResult &result) { outcome = result; });
    // The callback writes into a local variable, so the function must not return before the row
    // has been dealt with and the callback has run.
    log.waitForWrites();
    return outcome;
}

// Names in the folder, hidden ones included, sorted.
std::vector<std::string> entriesOf(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make them comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Zeroes one page in the middle of the file, as a failing disk or a cut-off copy leaves a log:
// SQLite still opens it, and a read stops with "database disk image is malformed" part-way.
void damageAPage(const fs::path &file)
{
    std::string bytes = readFile(file);
    const std::size_t page = 4096;
    // Sizes are whole divisions: a file of 46 pages gets the page at index 23 zeroed, bytes 94208
    // to 98303.
    const std::size_t middle = bytes.size() / page / 2;
    // Needs a file of at least six pages, so the header and the first pages stay intact. A failure
    // here returns from this helper only, and the calling test goes on, with its file undamaged.
    ASSERT_GT(middle, 2u);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(middle * page), page, '\0');
    writeFile(file, bytes);
}

// An export writes only a list read to its end: under another program's lock, or from a log that
// turns out damaged part-way, it fails with the reason and the file there stays byte for byte.
TEST_F(DCPDatabaseTest, CSVExportOfALogThatCannotBeReadWholeLeavesTheFileAsItWas)
{
    // The 3000-character notes make the file large: 60 rows take about 180,000 bytes, so the
    // damaged page lies well past the start.
    for (int i = 0; i < 60; ++i)
        insert(makeReport(i % 2 == 0, false), "Roxy " + std::to_string(i), "1", "D",
               std::string(3000, 'n'));
    fs::create_directory(dir / "exports");
    const fs::path out = dir / "exports" / "deliveries.csv";
    // The mixed line ends and the byte that is not UTF-8 would not survive being read and written
    // again as text, so equality means the file was left alone.
    const std::string old = "an earlier export\r\nkept \xff byte for byte\n";
    writeFile(out, old);
    // Shortened so that the export under the lock gives up quickly; the lock is held until the end
    // of the block and would never be released in time.
    db.setBusyTimeout(300ms);

    {
        HeldLock lock(file, "EXCLUSIVE");
        ASSERT_TRUE(lock.held()) << lock.error();
        const CSVExportResult result = db.exportCSV(out, "", "All");
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.error,
                  "The delivery log could not be read: it is locked by another program.");
    }
    EXPECT_TRUE(readFile(out) == old) << "the file there was changed";

    // Damaged after it was opened (and checked): the rows up to the damaged page would still be
    // read. Opened afresh, so that no page of it is still in memory.
    db.close();
    DCPDatabase log;
    ASSERT_TRUE(log.open(file));
    damageAPage(file);
    const CSVExportResult damaged = log.exportCSV(out, "", "All");
    EXPECT_FALSE(damaged.written);
    EXPECT_EQ(damaged.error, "The delivery log could not be read: the log file is damaged or not "
                             "a delivery log (" +
                                 file.string() + ").");
    EXPECT_TRUE(readFile(out) == old) << "the file there was changed";
    // No temporary file may stay beside the export either, even though the failure came part-way
    // through reading.
    EXPECT_EQ(entriesOf(dir / "exports"), std::vector<std::string>{"deliveries.csv"});
}

// Replacing a file keeps what its owner set on it: who may read it, its owner and group.
TEST_F(DCPDatabaseTest, AReplacedFileKeepsItsPermissionsOwnerAndGroup)
{
    insert(makeReport(true, false));
    struct Case
    {
        const char *name;
        fs::perms mode;
        bool otherOwner; // owned by someone else (only root can make and replace such a file)
    };
    const Case cases[] = {
        {"private", fs::perms::owner_read | fs::perms::owner_write, false},
        {"shared with the group",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
        {"another user's private file", fs::perms::owner_read | fs::perms::owner_write, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP leaves the whole test and not just this round, so the case that needs root
        // has to stay last in the table.
        if (c.otherOwner && ::geteuid() != 0)
            GTEST_SKIP() << "only root can replace another user's file";
        const fs::path out = dir / (std::string(c.name) + ".csv");
        writeFile(out, "old\n");
        fs::permissions(out, c.mode);
        struct stat before
        {};
        ASSERT_EQ(::stat(out.c_str(), &before), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
            // Read again because the change of owner came after the first stat, and the comparison
            // below needs the new owner and group.
            ASSERT_EQ(::stat(out.c_str(), &before), 0);
        }

        const CSVExportResult result = db.exportCSV(out, "", "All");
        ASSERT_TRUE(result.written) << result.error;
        struct stat after
        {};
        ASSERT_EQ(::stat(out.c_str(), &after), 0);
        // The mask drops the file type and keeps the permission bits together with the set-id and
        // sticky ones.
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_NE(after.st_ino, before.st_ino); // replaced in one step, not rewritten in place
        EXPECT_EQ(parseCSV(readFile(out)).size(), 2u);
    }
}

// A file its owner made read-only is not replaced; a link is written through to the file it
// leads to (along a chain of links, relative or absolute), and stays the link it was.
TEST_F(DCPDatabaseTest, CSVExportRefusesAReadOnlyFileAndWritesThroughALink)
{
    insert(makeReport(true, false));

    const fs::path readOnly = dir / "read-only.csv";
    writeFile(readOnly, "keep me\n");
    // Replacing a file by a new one needs write permission on the folder only, so the export has
    // to look at the file's own mode to notice this. The expected refusal is the same for root.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const CSVExportResult refused = db.exportCSV(readOnly, "", "All");
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(refused.error, "Could not write " + readOnly.string() + ": the file is read-only");
    EXPECT_EQ(readFile(readOnly), "keep me\n");

    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "march.csv";
    writeFile(target, "old\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // A relative link is resolved from the folder that holds it, not from the working folder of
    // the process. The second link is absolute and points at the first, so chain.csv leads to
    // march.csv in two steps.
    fs::create_symlink("real/march.csv", dir / "relative.csv");
    fs::create_symlink(dir / "relative.csv", dir / "chain.csv");
    for (const char *link : {"relative.csv", "chain.csv"}) {
        SCOPED_TRACE(link);
        // Puts the old content back for each link, so the second round cannot pass on what the
        // first one wrote.
        writeFile(target, "old\n");
        const CSVExportResult result = db.exportCSV(dir / link, "", "All");
        ASSERT_TRUE(result.written) << result.error;
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(parseCSV(readFile(target)).size(), 2u);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(fs::read_symlink(dir / "relative.csv"), fs::path("real/march.csv"));
    // If a temporary file is used, it must not be left in the folder the link leads to, which is
    // not the folder the export was asked to write in.
    EXPECT_EQ(entriesOf(dir / "real"), std::vector<std::string>{"march.csv"});

    // A link whose file is not there yet: the file is made where it leads, as a shell's ">" does.
    fs::create_symlink("real/april.csv", dir / "dangling.csv");
    const CSVExportResult made = db.exportCSV(dir / "dangling.csv", "", "All");
    ASSERT_TRUE(made.written) << made.error;
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));
    EXPECT_EQ(parseCSV(readFile(dir / "real" / "april.csv")).size(), 2u);
}

// A log that fails SQLite's check when it is opened is never written: each run says so, and the
// file stays byte for byte, for the user to copy away.
TEST_F(DCPDatabaseTest, APartlyDamagedLogIsNeverWrittenAndStaysByteForByte)
{
    for (int i = 0; i < 60; ++i)
        insert(makeReport(true, false), "Roxy", "1", "D", std::string(3000, 'n'));
    // Closed before the damage is done, so closing the log cannot write over the zeroed page and
    // the saved bytes are the file's final state.
    db.close();
    damageAPage(file);
    const std::string damaged = readFile(file);

    DCPDatabase log;
    // Opening fails, but the object remembers why: the later writes report the damage and the path
    // and not merely that no log is open.
    EXPECT_FALSE(log.open(file));
    const std::string reason =
        "the log file is damaged or not a delivery log (" + file.string() + ")";
    // Both ways to write are tried, directly and through the writer thread, and have to give the
    // same reason.
    const LogWriteResult results[] = {
        log.writeDelivery(makeReport(true, false), "Lost", "1", "D", ""),
        writeInBackground(log, makeReport(true, false), "Lost")};
    for (const LogWriteResult &result : results) {
        EXPECT_EQ(result.failure, LogWriteResult::Failure::damaged) << result.detail;
        EXPECT_EQ(result.reason(), reason);
    }
    EXPECT_FALSE(log.deleteDelivery(1));
    LogWriteResult deleted;
    // The ids go in together and the outcome comes back through the callback, so the test waits
    // for the writer before it looks at the result.
    log.deleteDeliveriesInBackground({1, 2}, [&deleted](const LogWriteResult &r) { deleted = r; });
    log.waitForWrites();
    EXPECT_EQ(deleted.failure, LogWriteResult::Failure::damaged);
    // Closed before the comparison, so that anything written on closing would be noticed too.
    log.close();
    EXPECT_TRUE(readFile(file) == damaged) << "the damaged log was changed";
}

TEST_F(DCPDatabaseTest, AFileThatIsNotADatabaseIsLeftUntouchedAndEveryOperationFails)
{
    const fs::path other = dir / "not-a-db.db";
    const std::string garbage(4096, 'G');
    writeFile(other, "This is somebody's text file, not SQLite.\n" + garbage);

    // The object still has the fixture's log open at this point. The failed open must not leave
    // that one in use, or the insert below would succeed in the wrong file.
    EXPECT_FALSE(db.open(other));
    EXPECT_EQ(insert(makeReport(true, false)), -1);
    EXPECT_TRUE(db.fetchDeliveries("", "All").empty());
    EXPECT_EQ(db.countDeliveries(), 0);
    EXPECT_FALSE(db.deleteDelivery(1));
    // Even with nothing to read, an export has to return normally with a count of 0.
    EXPECT_EQ(db.exportCSV(dir / "out.csv", "", "All").rowCount, 0);
    db.close();
    EXPECT_EQ(readFile(other), "This is somebody's text file, not SQLite.\n" + garbage);
}

TEST_F(DCPDatabaseTest, ALogUsedBeforeOpeningFailsQuietly)
{
    DCPDatabase fresh;
    // The shared instance outlives a single test, so a test that opened it earlier in the same
    // process and left it open would make the check below fail.
    for (DCPDatabase *log : {&fresh, &DCPDatabase::shared()}) {
        ASSERT_FALSE(log->isOpen());
        EXPECT_EQ(log->insertDelivery(makeReport(true, false), "a", "b", "c", "d"), -1);
        EXPECT_TRUE(log->fetchDeliveries("x", "Valid").empty());
        EXPECT_EQ(log->countDeliveries(" WHERE result='VALID'"), 0);
        EXPECT_FALSE(log->deleteDelivery(1));
    }
}

TEST_F(DCPDatabaseTest, TextColumnsLeftNullByAnotherToolReadAsEmpty)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // Only the time is given, so the other columns are left as the table fills them in by itself,
    // as a row added by hand would be.
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO deliveries (created_at) VALUES ('2020-01-01T00:00:00Z')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    const DeliveryRow row = fetch("", "All").at(0);
    EXPECT_EQ(row.cinema, "");
    EXPECT_EQ(row.reportJSON, "");
    EXPECT_EQ(row.aspectRatio, std::nullopt);
    EXPECT_EQ(row.frameRate, std::nullopt);
}

std::vector<std::int64_t> idsOf(const std::vector<DeliveryRow> &rows)
{
    std::vector<std::int64_t> ids;
    for (const DeliveryRow &row : rows)
        ids.push_back(row.id);
    return ids;
}

// Another program holding the log's write lock for a moment: both of the log's connections (the
// main one and the writer's) wait for it and then write.
TEST_F(DCPDatabaseTest, ALockHeldForAMomentIsWaitedForOnEveryConnection)
{
    // The default wait has to be long enough for the short locks in these tests.
    // AReadWhileAnotherProgramWritesWaitsForItsRows depends on it, since it sets no timeout of its
    // own.
    ASSERT_GE(db.busyTimeout(), 3s);
    // Once the lock goes, one connection writes while the other still waits: on a machine busy
    // with other writes that commit can take seconds, so the wait left must outlast it.
    db.setBusyTimeout(30s);
    insert(makeReport(true, false), "Earlier");
    // SQLite's IMMEDIATE takes the write lock and still lets others read, while EXCLUSIVE shuts
    // readers of this log out as well. A connection may therefore be stopped at a different point
    // in each mode.
    for (const char *mode : {"IMMEDIATE", "EXCLUSIVE"}) {
        SCOPED_TRACE(mode);
        HeldLock lock(file, mode);
        ASSERT_TRUE(lock.held()) << lock.error();

        // The callback refers to this promise, so its result has to be collected before the round
        // ends and the promise goes out of scope.
        std::promise<LogWriteResult> written;
        db.insertDeliveryInBackground(
            makeReport(false, false), "Writer", "2", "D", "",
            [&written](const LogWriteResult &r) { written.set_value(r); });
        std::future<LogWriteResult> background = written.get_future();
        // The main connection, from a thread of its own so this one can let the lock go.
        std::future<std::int64_t> direct = std::async(
            std::launch::async, [this] { return insert(makeReport(true, false), "Main"); });

        // Long enough for both writes to have reached the lock, and far below the timeout of 30
        // seconds, so neither should have given up.
        std::this_thread::sleep_for(1500ms);
        // Waiting for zero seconds only asks whether the result is there yet.
        EXPECT_EQ(background.wait_for(0s), std::future_status::timeout)
            << "written while another program held the lock";
        EXPECT_EQ(direct.wait_for(0s), std::future_status::timeout);
        lock.release();

        const LogWriteResult result = background.get();
        EXPECT_TRUE(result.stored()) << result.reason();
        EXPECT_GT(result.id, 0);
        EXPECT_GT(direct.get(), 0);
    }
    std::vector<std::string> cinemas;
    for (const DeliveryRow &row : fetch("", "All"))
        cinemas.push_back(row.cinema);
    // Which of the two writes comes first once the lock is gone is not fixed, so the names are
    // sorted. Two rounds add one row each from both connections.
    std::sort(cinemas.begin(), cinemas.end());
    EXPECT_EQ(cinemas, (std::vector<std::string>{"Earlier", "Main", "Main", "Writer", "Writer"}));
    EXPECT_EQ(sqlText("PRAGMA integrity_check"), "ok");
}

// Reads wait too, so a list taken while another program writes is not shown empty.
TEST_F(DCPDatabaseTest, AReadWhileAnotherProgramWritesWaitsForItsRows)
{
    insert(makeReport(true, false));
    insert(makeReport(false, false));
    HeldLock lock(file, "EXCLUSIVE");
    ASSERT_TRUE(lock.held()) << lock.error();
    // Counted on another thread because this one holds the lock and has to release it while the
    // count is waiting.
    std::future<std::int64_t> count =
        std::async(std::launch::async, [this] { return db.countDeliveries(); });
    std::this_thread::sleep_for(300ms);
    lock.release();
    // A read that gave up would return 0, which looks like an empty log.
    EXPECT_EQ(count.get(), 2);
}

TEST_F(DCPDatabaseTest, ALockHeldPastTheTimeoutSaysSoAndLeavesTheLogAsItWas)
{
    insert(makeReport(true, false), "First");
    insert(makeReport(false, false), "Second");
    const std::vector<std::int64_t> before = idsOf(fetch("", "All"));
    // Each write waits this long before it gives up. It is set after the rows are in, so it
    // affects only the attempts made under the lock.
    db.setBusyTimeout(300ms);
    for (const char *mode : {"IMMEDIATE", "EXCLUSIVE"}) {
        SCOPED_TRACE(mode);
        HeldLock lock(file, mode);
        ASSERT_TRUE(lock.held()) << lock.error();
        // The elements are evaluated in order, so the background write has finished before the
        // direct one begins, and each meets the lock on its own.
        const LogWriteResult results[] = {
            writeInBackground(db, makeReport(true, false), "Lost"),
            db.writeDelivery(makeReport(true, false), "Lost", "1", "DRIVE-01", "")};
        for (const LogWriteResult &result : results) {
            EXPECT_EQ(result.failure, LogWriteResult::Failure::locked) << result.detail;
            EXPECT_EQ(result.id, -1);
            EXPECT_EQ(result.reason(), "the log is locked by another program");
        }
        EXPECT_EQ(insert(makeReport(true, false), "Lost"), -1);
        // Released before the checks: sqlText opens a connection without any busy timeout, so it
        // would fail at once on a lock that is still held.
        lock.release();

        EXPECT_EQ(sqlText("PRAGMA integrity_check"), "ok");
        // The same ids in the same order show that none of the three refused writes left a row
        // behind.
        EXPECT_EQ(idsOf(fetch("", "All")), before);
    }
    // Once the lock is gone, the next run's row is written again.
    const LogWriteResult next = writeInBackground(db, makeReport(true, false), "Next");
    EXPECT_TRUE(next.stored()) << next.reason();
    EXPECT_EQ(fetch("", "All").size(), before.size() + 1);
}

// What a read on the log's reading thread gave, and whether it told that it waited.
struct BackgroundRead
{
    // A promise can be fulfilled only once, so each object serves a single read. It also has to
    // outlive that read, because both callbacks refer to it.
    std::promise<DeliveryListRead> read;
    // Atomic because the log's reading thread sets it while the test's thread reads it.
    std::atomic<bool> waited = false;

    void start(DCPDatabase &log, const std::string &search)
    {
        log.readDeliveryListInBackground(
            search, "All", [this] { waited = true; },
            [this](const DeliveryListRead &r) { read.set_value(r); });
    }
};

// The list and the counts read on the log's own thread: under another program's exclusive lock the
// read says that it waits, then why it failed; once the lock is gone it gives the rows.
TEST_F(DCPDatabaseTest, AListReadInTheBackgroundWaitsForTheLockAndSaysWhyItFailed)
{
    insert(makeReport(true, false), "Roxy");
    insert(makeReport(false, false), "Rex");
    // Short enough to fail within the 5 seconds allowed below, yet long enough for the read to
    // report that it is waiting.
    db.setBusyTimeout(1000ms);
    {
        HeldLock lock(file, "EXCLUSIVE");
        ASSERT_TRUE(lock.held()) << lock.error();
        BackgroundRead locked;
        locked.start(db, "");
        std::future<DeliveryListRead> answer = locked.read.get_future();
        // A bounded wait, so a read that never answers fails the test and does not hang it at
        // get().
        ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
        const DeliveryListRead read = answer.get();
        EXPECT_TRUE(locked.waited);
        EXPECT_EQ(read.outcome.failure, LogOutcome::Failure::locked);
        EXPECT_EQ(read.outcome.readFailure(),
                  "The delivery log could not be read: it is locked by another program.");
        EXPECT_TRUE(read.rows.empty());
    }
    BackgroundRead free;
    free.start(db, "ro");
    const DeliveryListRead read = free.read.get_future().get();
    EXPECT_TRUE(read.outcome.ok()) << read.outcome.reason();
    // The waiting callback is for a read that is held up; one that gets through at once must not
    // call it.
    EXPECT_FALSE(free.waited);
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows.text(0, DeliveryList::cinema), "Roxy");
    // The totals cover the whole log and ignore the search: one row is listed while two are
    // counted, one valid and one invalid.
    EXPECT_EQ(read.total, 2);
    EXPECT_EQ(read.valid, 1);
    EXPECT_EQ(read.invalid, 1);
}

// Only the latest list is wanted: a read handed in while another waits for the lock replaces the
// ones before it that have not begun, and ends the wait of the one at work.
TEST_F(DCPDatabaseTest, ANewerListReadReplacesTheOnesStillWaiting)
{
    insert(makeReport(true, false), "Roxy");
    db.setBusyTimeout(3000ms);
    HeldLock lock(file, "EXCLUSIVE");
    ASSERT_TRUE(lock.held()) << lock.error();
    // Counts the callbacks that really ran. It is atomic since they are called from the log's own
    // thread.
    std::atomic<int> answered = 0;
    std::promise<DeliveryListRead> first;
    db.readDeliveryListInBackground("", "All", {}, [&](const DeliveryListRead &r) {
        ++answered;
        first.set_value(r);
    });
    // Without this pause the first read might not have begun, and the next one would then replace
    // it silently, leaving its promise unfulfilled.
    std::this_thread::sleep_for(300ms); // the first is at work, waiting
    // Replaced by the third read before it begins, so its callback must never be called.
    db.readDeliveryListInBackground("a", "All", {}, [&](const DeliveryListRead &) { ++answered; });
    std::promise<DeliveryListRead> last;
    db.readDeliveryListInBackground("ro", "All", {}, [&](const DeliveryListRead &r) {
        ++answered;
        last.set_value(r);
    });
    std::future<DeliveryListRead> firstAnswer = first.get_future();
    // The read would wait 3 seconds by itself. An answer within about 2.3 seconds of its start
    // shows that the newer request cut the wait short.
    ASSERT_EQ(firstAnswer.wait_for(2s), std::future_status::ready) << "the first went on waiting";
    EXPECT_EQ(firstAnswer.get().outcome.failure, LogOutcome::Failure::locked);
    lock.release();
    const DeliveryListRead read = last.get_future().get();
    EXPECT_TRUE(read.outcome.ok()) << read.outcome.reason();
    EXPECT_EQ(read.rows.size(), 1u);
    // Closed before counting, so that a late callback can no longer arrive after the check. Two of
    // the three reads have answered by then: the first as locked, the last with its row.
    db.close();
    EXPECT_EQ(answered, 2);
}

// Opened in the background, a damaged log is found by the check before anything touches it: a
// row handed in at once is refused, and the file stays byte for byte. A sound log gets its table.
TEST_F(DCPDatabaseTest, ALogOpenedInTheBackgroundIsCheckedBeforeItIsWritten)
{
    for (int i = 0; i < 60; ++i)
        insert(makeReport(true, false), "Roxy", "1", "D", std::string(3000, 'n'));
    db.close();
    damageAPage(file);
    const std::string damaged = readFile(file);

    std::promise<LogOutcome> checked;
    db.openInBackground(file, [&checked](const LogOutcome &o) { checked.set_value(o); });
    // Handed in without waiting for the check to finish, so the log itself has to keep the order
    // and settle the check before it deals with the row.
    const LogWriteResult refused = writeInBackground(db, makeReport(true, false), "Lost");
    const LogOutcome outcome = checked.get_future().get();
    EXPECT_EQ(outcome.failure, LogOutcome::Failure::damaged);
    EXPECT_EQ(outcome.path, file.string());
    EXPECT_EQ(refused.failure, LogOutcome::Failure::damaged);
    EXPECT_EQ(db.countDeliveries(), 0);
    // Closed before the file is compared, so that a write made on closing would show as well.
    db.close();
    EXPECT_TRUE(readFile(file) == damaged) << "the damaged log was changed";

    // This file does not exist yet: opening it in the background has to create it together with
    // its table, and the row handed in next must find both.
    const fs::path fresh = dir / "fresh.db";
    std::promise<LogOutcome> made;
    db.openInBackground(fresh, [&made](const LogOutcome &o) { made.set_value(o); });
    EXPECT_TRUE(made.get_future().get().ok());
    EXPECT_GT(writeInBackground(db, makeReport(true, false), "Kept").id, 0);
    EXPECT_EQ(db.countDeliveries(), 1);
}

// A log folder or file that cannot be written names the culprit. As root (who ignores
// permissions) the place gets a read-only bind mount; as anyone else its write permissions go.
TEST_F(DCPDatabaseTest, AnUnwritableLogFolderOrFileSaysWhichAndLeavesTheLogAsItWas)
{
    struct Case
    {
        const char *name;
        bool folderReadOnly; // else the file
        bool logExists;
        LogWriteResult::Failure failure;
        // The braces are filled with the path of the folder or file that is to blame. The pattern
        // comes from this table and not from a literal, which is why it is formatted through
        // fmt::runtime.
        const char *reason;
    };
    const Case cases[] = {
        {"read-only folder", true, true, LogWriteResult::Failure::folderNotWritable,
         "the log folder cannot be written ({})"},
        {"read-only file", false, true, LogWriteResult::Failure::fileNotWritable,
         "the log file cannot be written ({})"},
        {"log never made in a read-only folder", true, false,
         LogWriteResult::Failure::folderNotWritable, "the log folder cannot be written ({})"},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so its files and permissions cannot affect the next
        // one.
        const fs::path folder = dir / ("log" + std::to_string(++number));
        fs::create_directory(folder);
        const fs::path logFile = folder / "deliveries.db";
        std::vector<std::int64_t> before;
        if (c.logExists) {
            // Lives only in this block, so the log that writes the rows is closed before the place
            // becomes read-only.
            DCPDatabase maker;
            ASSERT_TRUE(maker.open(logFile));
            maker.insertDelivery(makeReport(true, false), "A", "1", "D", "");
            maker.insertDelivery(makeReport(false, false), "B", "1", "D", "");
            before = idsOf(maker.fetchDeliveries("", "All"));
        }
        {
            const fs::path blamed = c.folderReadOnly ? folder : logFile;
            // Declared before the log, so it is destroyed after it, and the log closes while this
            // guard still exists.
            ReadOnlyPlace readOnly(blamed);
            if (!readOnly.ok())
                GTEST_SKIP() << "cannot make a place read-only here: " << readOnly.error();
            SCOPED_TRACE(std::string("made read-only by ") + readOnly.how());

            DCPDatabase log;
            // A log that is there opens even though it can only be read. Where the file would
            // first have to be made, opening fails.
            EXPECT_EQ(log.open(logFile), c.logExists);
            const LogWriteResult results[] = {
                log.writeDelivery(makeReport(true, false), "Lost", "1", "D", ""),
                writeInBackground(log, makeReport(true, false), "Lost")};
            for (const LogWriteResult &result : results) {
                EXPECT_EQ(result.failure, c.failure) << result.detail;
                // The path has to name what is really read-only: the folder in two of the cases,
                // the file itself in the other.
                EXPECT_EQ(result.path, blamed.string());
                EXPECT_EQ(result.reason(), fmt::format(fmt::runtime(c.reason), blamed.string()));
            }
            // What is there can still be read.
            EXPECT_EQ(idsOf(log.fetchDeliveries("", "All")), before);
        }
        // Where a log existed, it must open again with the same rows and pass SQLite's check.
        // Where none did, the failed attempts must not have left an empty file.
        if (c.logExists) {
            DCPDatabase after;
            ASSERT_TRUE(after.open(logFile));
            EXPECT_EQ(idsOf(after.fetchDeliveries("", "All")), before);
            EXPECT_EQ(sqlText("PRAGMA integrity_check", logFile), "ok");
        } else {
            EXPECT_FALSE(fs::exists(logFile));
        }
    }
}

// By default nlohmann's dump throws on text that is not valid UTF-8. Here each of the two bad
// bytes has to become one replacement character, EF BF BD, while the rest of the report stays as
// it was.
TEST(DCPDatabaseReportJSON, BytesThatAreNotUTF8DoNotCostTheReport)
{
    ValidationReport report = makeReport(false, false);
    AssetRecord record;
    record.label = "bad \xff\xfe name";
    report.assets.push_back(record);
    const nlohmann::json json = nlohmann::json::parse(DCPDatabase::reportJSON(report));
    EXPECT_EQ(json["assets"][0]["label"], "bad \xEF\xBF\xBD\xEF\xBF\xBD name");
    EXPECT_EQ(json["dcp"], report.dcp);
}

// The default file follows XDG_DATA_HOME as it is when the log is opened.
TEST(DCPDatabaseLocation, DefaultFolderFollowsXDGDataHome)
{
    std::string pattern = (fs::temp_directory_path() / "dcpdb-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const char *oldXdg = std::getenv("XDG_DATA_HOME");
    const char *oldHome = std::getenv("HOME");
    // The pointers from getenv may no longer be valid once setenv has run, so the values are
    // copied before anything is changed. An empty optional records that a variable was not set at
    // all.
    const std::optional<std::string> savedXdg =
        oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::optional<std::string> savedHome =
        oldHome ? std::optional<std::string>(oldHome) : std::nullopt;

    // HOME is moved into the temporary folder as well, so the fallback tried below cannot reach
    // the real log of whoever runs the test. The checks from here on are not fatal ones, so a
    // failure cannot skip restoring the environment.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    DCPDatabase log;
    EXPECT_TRUE(log.open());
    EXPECT_TRUE(fs::is_regular_file(root / "data" / "Corvella Delivery" / "deliveries.db"));

    // A relative path in this variable is ignored, and the folder under HOME is used as if the
    // variable were not set.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(DCPDatabase::databaseFolder(),
              root / "home" / ".local" / "share" / "Corvella Delivery");
    unsetenv("XDG_DATA_HOME");
    // Opened again without closing first: the same object has to leave the earlier file and move
    // to the folder that the environment names now.
    EXPECT_TRUE(log.open());
    EXPECT_TRUE(fs::is_regular_file(root / "home/.local/share/Corvella Delivery/deliveries.db"));
    log.close();

    // A variable that was not set before is removed again, since setting it to empty text would
    // leave a different state for the tests that follow.
    if (savedXdg)
        setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (savedHome)
        setenv("HOME", savedHome->c_str(), 1);
    else
        unsetenv("HOME");
    fs::remove_all(root);
}

} // namespace
