#include "DCPDatabase.h"

#include "AssetStatus.h"
#include "FileWriting.h"
#include "Utf8.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella {

namespace {

constexpr const char *createTableSQL = "CREATE TABLE IF NOT EXISTS deliveries (\n"
                                       "id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                       "created_at TEXT NOT NULL,\n"
                                       "cinema TEXT,\n"
                                       "screen TEXT,\n"
                                       "drive_label TEXT,\n"
                                       "title TEXT,\n"
                                       "dcp_path TEXT,\n"
                                       "mode TEXT,\n"
                                       "result TEXT,\n"
                                       "assets_total INTEGER,\n"
                                       "assets_failed INTEGER,\n"
                                       "bytes_hashed INTEGER,\n"
                                       "elapsed_seconds REAL,\n"
                                       "frame_rate REAL,\n"
                                       "aspect_ratio TEXT,\n"
                                       "encrypted INTEGER,\n"
                                       "duration_seconds REAL,\n"
                                       "notes TEXT,\n"
                                       "report_json TEXT\n"
                                       ");";

// The list is read newest first and searched on every keystroke, and the counts line is taken
// with it; on a large log, scanning the table (reports included) for each would stall the window.
// The first index holds, in list order, every column the list shows and searches, so a search
// reads only it; the second answers the counts. Both are made on files that lack them, and a file
// without them (one the indexes could not be added to) still gives the same results, more slowly.
constexpr const char *createIndexesSQL =
    "CREATE INDEX IF NOT EXISTS deliveries_listed ON deliveries (datetime(created_at) DESC, "
    "id DESC, created_at, cinema, screen, drive_label, title, mode, result, assets_total, "
    "assets_failed);\n"
    "CREATE INDEX IF NOT EXISTS deliveries_by_result ON deliveries (result);";

// The columns of a DeliveryList, in the order appendListedRow() reads them.
constexpr const char *listedColumnsSQL = "id, created_at, cinema, screen, drive_label, title, "
                                         "mode, result, assets_total, assets_failed";

constexpr const char *insertSQL =
    "INSERT INTO deliveries (created_at, cinema, screen, drive_label, title, dcp_path, mode, "
    "result, assets_total, assets_failed, bytes_hashed, elapsed_seconds, frame_rate, "
    "aspect_ratio, encrypted, duration_seconds, notes, report_json) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// An empty statement when there is no connection or the text does not prepare.
Statement prepare(sqlite3 *db, const std::string &sql)
{
    if (db == nullptr)
        return {};
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return {};
    }
    return Statement(raw);
}

bool bindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool bindOptionalDouble(sqlite3_stmt *statement, int index, const std::optional<double> &value)
{
    return (value ? sqlite3_bind_double(statement, index, *value)
                  : sqlite3_bind_null(statement, index)) == SQLITE_OK;
}

// A NULL text column (only another tool could have written one) reads as empty text.
std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (text == nullptr)
        return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::optional<std::string> optionalText(sqlite3_stmt *statement, int column)
{
    std::string text = columnText(statement, column);
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<double> optionalDouble(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(statement, column);
}

DeliveryRow readRow(sqlite3_stmt *statement)
{
    DeliveryRow row;
    row.id = sqlite3_column_int64(statement, 0);
    row.createdAt = columnText(statement, 1);
    row.cinema = columnText(statement, 2);
    row.screen = columnText(statement, 3);
    row.driveLabel = columnText(statement, 4);
    row.title = columnText(statement, 5);
    row.dcpPath = columnText(statement, 6);
    row.mode = columnText(statement, 7);
    row.result = columnText(statement, 8);
    row.assetsTotal = sqlite3_column_int64(statement, 9);
    row.assetsFailed = sqlite3_column_int64(statement, 10);
    row.bytesHashed = sqlite3_column_int64(statement, 11);
    row.elapsedSeconds = sqlite3_column_double(statement, 12);
    row.frameRate = optionalDouble(statement, 13);
    row.aspectRatio = optionalText(statement, 14);
    row.encrypted = sqlite3_column_int64(statement, 15) != 0;
    row.durationSeconds = optionalDouble(statement, 16);
    row.notes = columnText(statement, 17);
    row.reportJSON = columnText(statement, 18);
    return row;
}

std::string_view columnView(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (text == nullptr)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

void appendListedRow(DeliveryList &list, sqlite3_stmt *statement)
{
    list.append(sqlite3_column_int64(statement, 0),
                {columnView(statement, 1), columnView(statement, 2), columnView(statement, 3),
                 columnView(statement, 4), columnView(statement, 5), columnView(statement, 6),
                 columnView(statement, 7)},
                sqlite3_column_int64(statement, 8), sqlite3_column_int64(statement, 9));
}

// Full, locale-independent upper-casing, so "Valid" selects "VALID".
std::string upperCased(const std::string &text)
{
    std::string upper;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

// The search text is bound as a parameter; "%" and "_" in it keep their LIKE meaning on purpose,
// so a user can type a wildcard.
std::string likeContaining(const std::string &search)
{
    return "%" + search + "%";
}

// The name of the package folder, also when the path ends in "/".
std::string lastPathComponent(const std::string &path)
{
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? std::string() : std::string("/");
    std::size_t start = path.find_last_of('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path.substr(start, end + 1 - start);
}

std::string resultWord(const ValidationReport &report)
{
    if (report.cancelled)
        return "CANCELLED";
    return report.valid ? "VALID" : "INVALID";
}

// ISO 8601 in UTC, whole seconds: 2026-12-17T23:05:09Z.
std::string internetDateTime(std::chrono::system_clock::time_point when)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr)
        return "1970-01-01T00:00:00Z";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// RFC 4180 quoting: always quoted, inner quotes doubled, line breaks kept inside the quotes.
void appendQuoted(std::string &out, const std::string &field)
{
    out.push_back('"');
    for (char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// The statement of a fetch: the columns, then the search and filter conditions, newest first;
// with the texts to bind, in order.
std::pair<std::string, std::vector<std::string>>
fetchStatement(const std::string &columns, const std::string &search, const std::string &result)
{
    std::string sql = "SELECT " + columns + " FROM deliveries";
    std::vector<std::string> conditions;
    std::vector<std::string> parameters;
    if (!search.empty()) {
        conditions.emplace_back(
            "(cinema LIKE ? OR title LIKE ? OR drive_label LIKE ? OR screen LIKE ?)");
        parameters.insert(parameters.end(), 4, likeContaining(search));
    }
    if (result != "All") {
        conditions.emplace_back("result = ?");
        parameters.push_back(upperCased(result));
    }
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY datetime(created_at) DESC, id DESC";
    return {sql, parameters};
}

// The prepared statement with its texts bound; empty when it cannot be prepared or bound.
Statement prepareFetch(sqlite3 *db, const std::string &columns, const std::string &search,
                       const std::string &result)
{
    const auto [sql, parameters] = fetchStatement(columns, search, result);
    Statement statement = prepare(db, sql);
    if (!statement)
        return {};
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!bindText(statement.get(), static_cast<int>(i + 1), parameters[i]))
            return {};
    }
    return statement;
}

bool canWrite(const std::filesystem::path &path, bool folder)
{
    return ::access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
}

// Why a statement on the log at `file` failed with SQLite's extended code, in terms the user can
// act on. Whether the folder or the file is to blame is asked of the file system, since SQLite
// names neither.
LogOutcome logFailure(int code, const std::filesystem::path &file, std::string detail)
{
    LogOutcome result;
    result.failure = LogOutcome::Failure::other;
    result.detail = std::move(detail);
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const auto blame = [&](LogOutcome::Failure failure, const std::filesystem::path &path) {
        result.failure = failure;
        result.path = path.string();
    };
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        result.failure = LogOutcome::Failure::locked;
        break;
    case SQLITE_FULL:
        blame(LogOutcome::Failure::diskFull, folder);
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        blame(LogOutcome::Failure::damaged, file);
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR: {
        std::error_code ignored;
        if (!canWrite(folder, true) || code == SQLITE_READONLY_DIRECTORY)
            blame(LogOutcome::Failure::folderNotWritable, folder);
        else if ((std::filesystem::exists(file, ignored) && !canWrite(file, false)) ||
                 (code & 0xff) == SQLITE_READONLY)
            blame(LogOutcome::Failure::fileNotWritable, file);
        break;
    }
    default:
        break;
    }
    return result;
}

LogOutcome connectionFailure(sqlite3 *db, const std::filesystem::path &file)
{
    const int code = sqlite3_extended_errcode(db);
    return logFailure(code, file, fmt::format("{} [{}]", sqlite3_errmsg(db), code));
}

// One INSERT of one row: a single short write, so the lock is never held for long.
LogWriteResult insertRow(sqlite3 *db, const std::filesystem::path &file,
                         const ValidationReport &report, const std::string &cinema,
                         const std::string &screen, const std::string &driveLabel,
                         const std::string &notes, const std::string &createdAt)
{
    Statement statement = prepare(db, insertSQL);
    if (!statement)
        return LogWriteResult(connectionFailure(db, file));
    sqlite3_stmt *s = statement.get();

    const CompositionInfo *first =
        report.compositions.empty() ? nullptr : &report.compositions.front();
    const std::string title =
        first != nullptr && first->title ? *first->title : lastPathComponent(report.dcp);

    bool bound = bindText(s, 1, createdAt) && bindText(s, 2, cinema) && bindText(s, 3, screen) &&
                 bindText(s, 4, driveLabel) && bindText(s, 5, title) &&
                 bindText(s, 6, report.dcp) && bindText(s, 7, report.mode) &&
                 bindText(s, 8, resultWord(report)) &&
                 sqlite3_bind_int64(s, 9, report.assetsTotal) == SQLITE_OK &&
                 sqlite3_bind_int64(s, 10, report.assetsFailed) == SQLITE_OK &&
                 sqlite3_bind_int64(s, 11, report.bytesHashed) == SQLITE_OK &&
                 sqlite3_bind_double(s, 12, report.elapsedSeconds) == SQLITE_OK &&
                 bindOptionalDouble(s, 13, first ? first->frameRate : std::nullopt) &&
                 bindText(s, 14, first && first->aspectRatio ? *first->aspectRatio : "") &&
                 sqlite3_bind_int64(s, 15, first && first->encrypted ? 1 : 0) == SQLITE_OK &&
                 bindOptionalDouble(s, 16, first ? first->durationSeconds : std::nullopt) &&
                 bindText(s, 17, notes) && bindText(s, 18, DCPDatabase::reportJSON(report));
    // A value that failed to bind would be stored as NULL: store nothing rather than half a row.
    if (!bound || sqlite3_step(s) != SQLITE_DONE)
        return LogWriteResult(connectionFailure(db, file));
    return LogWriteResult(LogOutcome::done(), sqlite3_last_insert_rowid(db));
}

bool deleteRow(sqlite3 *db, std::int64_t id)
{
    Statement statement = prepare(db, "DELETE FROM deliveries WHERE id = ?");
    if (!statement || sqlite3_bind_int64(statement.get(), 1, id) != SQLITE_OK)
        return false;
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

std::filesystem::path homeFolder()
{
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::filesystem::path applicationDataFolder()
{
#if defined(__APPLE__)
    return homeFolder() / "Library" / "Application Support";
#else
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return xdg;
    return homeFolder() / ".local" / "share";
#endif
}

// Opens the file with the flags and extended result codes on. Returns SQLITE_OK, or SQLite's code;
// `out` holds the connection only when the open succeeded.
int openConnection(const std::filesystem::path &file, int flags, sqlite3 *&out)
{
    out = nullptr;
    sqlite3 *db = nullptr;
    if (const int opened = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
        opened != SQLITE_OK) {
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : opened;
        sqlite3_close_v2(db);
        return code;
    }
    sqlite3_extended_result_codes(db, 1);
    out = db;
    return SQLITE_OK;
}

LogOutcome openFailure(int code, const std::filesystem::path &file)
{
    return logFailure(code, file, fmt::format("{} [{}]", sqlite3_errstr(code), code));
}

LogOutcome damagedFile(const std::filesystem::path &file, std::string detail)
{
    LogOutcome damaged;
    damaged.failure = LogOutcome::Failure::damaged;
    damaged.path = file.string();
    damaged.detail = std::move(detail);
    return damaged;
}

} // namespace

// How long a connection of the log waits for another's lock, and what it tells meanwhile: SQLite's
// own busy timeout, with a word once the wait has lasted a moment, and an end as soon as the work
// it waits for is no longer wanted.
struct DCPDatabase::BusyWait
{
    // Time waited before `waiting` is told: a write of this program's own holds the lock for
    // less, so only a real wait is told.
    static constexpr std::chrono::milliseconds kTellAfter{200};
    static constexpr std::chrono::milliseconds kStep{20};

    explicit BusyWait(std::chrono::milliseconds waitFor, Waiting onWaiting = {},
                      const std::atomic<bool> *abandoned = nullptr)
        : timeout(waitFor), waiting(std::move(onWaiting)), givenUp(abandoned)
    {}

    void install(sqlite3 *db) { sqlite3_busy_handler(db, &BusyWait::handle, this); }

    // SQLite's busy handler: 1 to try again, 0 to give up with SQLITE_BUSY. `attempt` starts from
    // 0 at each lock the statement waits for.
    static int handle(void *context, int attempt)
    {
        auto &wait = *static_cast<BusyWait *>(context);
        const auto now = std::chrono::steady_clock::now();
        if (attempt == 0)
            wait.since = now;
        const auto waited = now - wait.since;
        if (waited >= wait.timeout || (wait.givenUp != nullptr && wait.givenUp->load()))
            return 0;
        if (!wait.told && waited >= kTellAfter && wait.waiting) {
            wait.told = true;
            wait.waiting();
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(wait.timeout - waited, kStep));
        return 1;
    }

    std::chrono::milliseconds timeout;
    Waiting waiting;
    const std::atomic<bool> *givenUp;
    std::chrono::steady_clock::time_point since;
    bool told = false;
};

namespace {

// SQLite's quick check of the whole file: the structure of every page and record, without the
// slower comparison of each index with its table.
LogOutcome quickCheck(sqlite3 *db, const std::filesystem::path &file)
{
    Statement statement = prepare(db, "PRAGMA quick_check(1)");
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return connectionFailure(db, file);
    std::string verdict = columnText(statement.get(), 0);
    if (verdict != "ok")
        return damagedFile(file, std::move(verdict));
    return LogOutcome::done();
}

// Checks the log's file before anything else touches it, and makes what a sound or new log lacks:
// the table, and the list's indexes (only speed depends on those, so a log they cannot be added to
// is used without them). A damaged file is left exactly as it is.
LogOutcome checkLog(const std::filesystem::path &file,
                    const std::function<void(sqlite3 *)> &installWait)
{
    struct stat info
    {};
    const bool fresh = ::stat(file.c_str(), &info) != 0 ? errno == ENOENT : info.st_size == 0;
    sqlite3 *db = nullptr;
    if (const int code = openConnection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db);
        code != SQLITE_OK)
        return openFailure(code, file);
    installWait(db);
    LogOutcome outcome = fresh ? LogOutcome::done() : quickCheck(db, file);
    if (outcome.ok() && sqlite3_exec(db, createTableSQL, nullptr, nullptr, nullptr) != SQLITE_OK)
        outcome = connectionFailure(db, file);
    if (outcome.ok())
        sqlite3_exec(db, createIndexesSQL, nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return outcome;
}

// Steps the statement to its end, handing each row on: ok only when every row was read.
template <typename Row>
LogOutcome readAll(sqlite3 *db, const std::filesystem::path &file, sqlite3_stmt *statement,
                   Row &&row)
{
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        row(statement);
    return step == SQLITE_DONE ? LogOutcome::done() : connectionFailure(db, file);
}

LogOutcome readList(sqlite3 *db, const std::filesystem::path &file, const std::string &search,
                    const std::string &result, DeliveryList &list)
{
    Statement statement = prepareFetch(db, listedColumnsSQL, search, result);
    if (!statement)
        return connectionFailure(db, file);
    return readAll(db, file, statement.get(),
                   [&list](sqlite3_stmt *s) { appendListedRow(list, s); });
}

LogOutcome readRows(sqlite3 *db, const std::filesystem::path &file, const std::string &search,
                    const std::string &result, std::vector<DeliveryRow> &rows)
{
    Statement statement = prepareFetch(db, "*", search, result);
    if (!statement)
        return connectionFailure(db, file);
    return readAll(db, file, statement.get(),
                   [&rows](sqlite3_stmt *s) { rows.push_back(readRow(s)); });
}

LogOutcome readCount(sqlite3 *db, const std::filesystem::path &file, const std::string &suffix,
                     std::int64_t &count)
{
    count = 0;
    Statement statement = prepare(db, "SELECT COUNT(*) FROM deliveries" + suffix);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return connectionFailure(db, file);
    count = sqlite3_column_int64(statement.get(), 0);
    return LogOutcome::done();
}

LogOutcome readOne(sqlite3 *db, const std::filesystem::path &file, std::int64_t id,
                   std::optional<DeliveryRow> &row)
{
    row.reset();
    Statement statement = prepare(db, "SELECT * FROM deliveries WHERE id = ?");
    if (!statement || sqlite3_bind_int64(statement.get(), 1, id) != SQLITE_OK)
        return connectionFailure(db, file);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW)
        row = readRow(statement.get());
    else if (step != SQLITE_DONE)
        return connectionFailure(db, file);
    return LogOutcome::done();
}

// The list and the counts of the whole log, in one read transaction so that they agree.
DeliveryListRead readListAndCounts(sqlite3 *db, const std::filesystem::path &file,
                                   const std::string &search, const std::string &result)
{
    DeliveryListRead read;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        read.outcome = connectionFailure(db, file);
        return read;
    }
    read.outcome = readList(db, file, search, result, read.rows);
    if (read.outcome.ok())
        read.outcome = readCount(db, file, {}, read.total);
    if (read.outcome.ok())
        read.outcome = readCount(db, file, " WHERE result='VALID'", read.valid);
    if (read.outcome.ok())
        read.outcome = readCount(db, file, " WHERE result='INVALID'", read.invalid);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (!read.outcome.ok())
        read.rows = {};
    return read;
}

std::string csvText(const std::vector<DeliveryRow> &rows)
{
    std::string text =
        "date,cinema,screen,drive,title,result,mode,assets_total,assets_failed,dcp_path,notes\n";
    for (const DeliveryRow &row : rows) {
        const std::string fields[] = {
            replacingInvalidUtf8(row.createdAt), replacingInvalidUtf8(row.cinema),
            replacingInvalidUtf8(row.screen),    replacingInvalidUtf8(row.driveLabel),
            replacingInvalidUtf8(row.title),     replacingInvalidUtf8(row.result),
            replacingInvalidUtf8(row.mode),      std::to_string(row.assetsTotal),
            std::to_string(row.assetsFailed),    replacingInvalidUtf8(row.dcpPath),
            replacingInvalidUtf8(row.notes)};
        bool firstField = true;
        for (const std::string &field : fields) {
            if (!firstField)
                text.push_back(',');
            firstField = false;
            appendQuoted(text, field);
        }
        text.push_back('\n');
    }
    return text;
}

// The export over the connection: nothing is written unless every row of the list was read.
CSVExportResult exportRows(sqlite3 *db, const std::filesystem::path &file,
                           const std::filesystem::path &to, const std::string &search,
                           const std::string &result, LogOutcome &outcome)
{
    std::vector<DeliveryRow> rows;
    outcome = readRows(db, file, search, result, rows);
    CSVExportResult exported;
    if (!outcome.ok()) {
        exported.error = outcome.readFailure();
        return exported;
    }
    exported.rowCount = static_cast<std::int64_t>(rows.size());
    exported.error = writeFileAtomically(to, csvText(rows));
    exported.written = exported.error.empty();
    return exported;
}

} // namespace

// Whether the file opened last has been checked, and what was found: shared by the threads that
// use the file, so that it is checked once, before anything else touches it.
struct DCPDatabase::CheckState
{
    enum class Stage
    {
        unchecked,
        checking,
        sound,
        damaged
    };

    void reset(const std::filesystem::path &forFile)
    {
        std::lock_guard lock(mutex);
        file = forFile;
        stage = Stage::unchecked;
        damage = {};
    }

    std::mutex mutex;
    std::condition_variable checked;
    std::filesystem::path file;
    Stage stage = Stage::unchecked;
    LogOutcome damage; // why, once damaged
};

// One of the log's threads, with a connection of its own, doing the work handed to it in order.
// Work that has to wait for another program's lock waits here, never on the caller's thread.
class DCPDatabase::Worker
{
public:
    enum class Access
    {
        write, // may make the file and its table
        read
    };
    // The work of one job over the worker's connection to `file`. `db` is nullptr when the file
    // could not be checked or opened, and `opened` then says why. Returns how its statements
    // went: after a failure the next job opens the file afresh, so a folder or file put right in
    // the meantime is used as it now is.
    using Work = std::function<LogOutcome(sqlite3 *db, const std::filesystem::path &file,
                                          const LogOutcome &opened)>;
    struct Job
    {
        std::filesystem::path file;
        std::chrono::milliseconds busyTimeout;
        Work work;
        Waiting waiting;
        // Jobs of one kind replace each other (see submit()); none for the others.
        const char *kind = nullptr;
    };

    Worker(const DCPDatabase &log, Access access)
        : m_log(log), m_access(access), m_thread([this] { run(); })
    {}

    // Does what is still queued, then ends the thread.
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        closeConnection();
    }

    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Queues the job. One of the same kind that has not begun is dropped (its work never runs),
    // and one of that kind at work gives up waiting for a lock: only the latest is wanted.
    void submit(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (job.kind != nullptr) {
                std::erase_if(m_jobs,
                              [&job](const Job &queued) { return queued.kind == job.kind; });
                if (m_busy && m_runningKind == job.kind)
                    m_abandoned = true;
            }
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

    // The next job opens the file afresh (the log may have been opened on another one).
    void closeWhenIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
        closeConnection();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            m_runningKind = job.kind;
            m_abandoned = false;
            lock.unlock();
            perform(job);
            lock.lock();
            m_busy = false;
            m_runningKind = nullptr;
            m_idle.notify_all();
        }
    }

    void perform(const Job &job)
    {
        if (job.file.empty()) {
            job.work(nullptr, job.file, LogOutcome{});
            return;
        }
        BusyWait wait(job.busyTimeout, job.waiting, &m_abandoned);
        const LogOutcome checked = m_log.ensureChecked(job.file, wait);
        if (!checked.ok()) {
            closeConnection();
            job.work(nullptr, job.file, checked);
            return;
        }
        if (m_db != nullptr && m_dbFile != job.file)
            closeConnection();
        if (m_db == nullptr) {
            const LogOutcome opened = openConnection(job.file, wait);
            if (!opened.ok()) {
                job.work(nullptr, job.file, opened);
                return;
            }
        }
        wait.install(m_db);
        const LogOutcome outcome = job.work(m_db, job.file, LogOutcome::done());
        sqlite3_busy_handler(m_db, nullptr, nullptr); // `wait` ends here
        m_log.noteDamage(job.file, outcome);
        if (!outcome.ok())
            closeConnection();
    }

    LogOutcome openConnection(const std::filesystem::path &file, BusyWait &wait)
    {
        sqlite3 *db = nullptr;
        const int flags = m_access == Access::write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                    : SQLITE_OPEN_READWRITE;
        if (const int code = corvella::openConnection(file, flags, db); code != SQLITE_OK)
            return openFailure(code, file);
        wait.install(db);
        // A file removed since it was checked is made again, as a new log.
        if (m_access == Access::write &&
            sqlite3_exec(db, createTableSQL, nullptr, nullptr, nullptr) != SQLITE_OK) {
            LogOutcome failed = connectionFailure(db, file);
            sqlite3_close_v2(db);
            return failed;
        }
        m_db = db;
        m_dbFile = file;
        return LogOutcome::done();
    }

    void closeConnection()
    {
        if (m_db != nullptr)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_dbFile.clear();
    }

    const DCPDatabase &m_log;
    const Access m_access;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    const char *m_runningKind = nullptr;
    std::atomic<bool> m_abandoned = false; // the job at work is no longer wanted
    // Used by the worker's thread, or by another while the worker is idle and the mutex held.
    sqlite3 *m_db = nullptr;
    std::filesystem::path m_dbFile;
    std::thread m_thread; // last: starts once everything above is made
};

namespace {

// The kinds of reads of which only the latest is wanted.
constexpr const char *kListRead = "list";
constexpr const char *kRowRead = "row";

} // namespace

DCPDatabase &DCPDatabase::shared()
{
    static DCPDatabase instance;
    return instance;
}

DCPDatabase::DCPDatabase()
    : m_clock([] { return std::chrono::system_clock::now(); }),
      m_check(std::make_unique<CheckState>())
{}

DCPDatabase::~DCPDatabase()
{
    close();
}

DCPDatabase::Worker &DCPDatabase::writer()
{
    if (!m_writer)
        m_writer = std::make_unique<Worker>(*this, Worker::Access::write);
    return *m_writer;
}

DCPDatabase::Worker &DCPDatabase::reader()
{
    if (!m_reader)
        m_reader = std::make_unique<Worker>(*this, Worker::Access::read);
    return *m_reader;
}

void DCPDatabase::close()
{
    if (m_writer)
        m_writer->closeWhenIdle();
    if (m_reader)
        m_reader->closeWhenIdle();
    if (m_db != nullptr)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_file.clear();
    m_openError = 0;
    m_check->reset({});
}

bool DCPDatabase::open()
{
    return open(databaseFolder() / "deliveries.db");
}

bool DCPDatabase::open(const std::filesystem::path &file)
{
    close();
    m_file = file;
    m_check->reset(file);
    BusyWait wait(m_busyTimeout);
    const LogOutcome checked = ensureChecked(file, wait);
    openMainConnection();
    return checked.ok() && m_db != nullptr;
}

void DCPDatabase::openInBackground(Checked checked)
{
    openInBackground(databaseFolder() / "deliveries.db", std::move(checked));
}

void DCPDatabase::openInBackground(const std::filesystem::path &file, Checked checked)
{
    close();
    m_file = file;
    m_check->reset(file);
    openMainConnection();
    // The reader checks the file before this work, which only hands the outcome on.
    reader().submit({file,
                     m_busyTimeout,
                     [checked = std::move(checked)](sqlite3 *, const std::filesystem::path &,
                                                    const LogOutcome &opened) {
                         if (checked)
                             checked(opened);
                         return LogOutcome::done();
                     },
                     {}});
}

// The main connection itself runs no statement: the check makes what the file lacks.
void DCPDatabase::openMainConnection()
{
    const int code = openConnection(m_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, m_db);
    m_openError = m_db == nullptr ? code : 0;
    if (m_db != nullptr)
        sqlite3_busy_timeout(m_db, static_cast<int>(m_busyTimeout.count()));
}

LogOutcome DCPDatabase::ensureChecked(const std::filesystem::path &file, BusyWait &wait) const
{
    CheckState &state = *m_check;
    std::unique_lock lock(state.mutex);
    if (file != state.file)
        return LogOutcome{}; // work for a file this log no longer has open
    state.checked.wait(lock, [&state] { return state.stage != CheckState::Stage::checking; });
    if (state.stage == CheckState::Stage::sound)
        return LogOutcome::done();
    if (state.stage == CheckState::Stage::damaged)
        return state.damage;
    state.stage = CheckState::Stage::checking;
    lock.unlock();
    const LogOutcome outcome = checkLog(file, [&wait](sqlite3 *db) { wait.install(db); });
    lock.lock();
    if (outcome.ok())
        state.stage = CheckState::Stage::sound;
    else if (outcome.failure == LogOutcome::Failure::damaged)
        state.stage = CheckState::Stage::damaged;
    else
        state.stage = CheckState::Stage::unchecked;
    state.damage = outcome;
    state.checked.notify_all();
    return outcome;
}

void DCPDatabase::noteDamage(const std::filesystem::path &file, const LogOutcome &outcome) const
{
    if (outcome.failure != LogOutcome::Failure::damaged)
        return;
    CheckState &state = *m_check;
    std::lock_guard lock(state.mutex);
    if (file != state.file || state.stage == CheckState::Stage::damaged)
        return;
    state.stage = CheckState::Stage::damaged;
    state.damage = outcome;
}

LogOutcome DCPDatabase::mainConnectionState() const
{
    if (m_file.empty())
        return {};
    BusyWait wait(m_busyTimeout);
    LogOutcome checked = ensureChecked(m_file, wait);
    if (!checked.ok())
        return checked;
    if (m_db == nullptr)
        return openFailure(m_openError, m_file);
    return checked;
}

void DCPDatabase::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void DCPDatabase::setBusyTimeout(std::chrono::milliseconds timeout)
{
    m_busyTimeout = timeout;
    if (m_db != nullptr)
        sqlite3_busy_timeout(m_db, static_cast<int>(timeout.count()));
}

std::int64_t DCPDatabase::insertDelivery(const ValidationReport &report, const std::string &cinema,
                                         const std::string &screen, const std::string &driveLabel,
                                         const std::string &notes)
{
    return writeDelivery(report, cinema, screen, driveLabel, notes).id;
}

LogWriteResult DCPDatabase::writeDelivery(const ValidationReport &report, const std::string &cinema,
                                          const std::string &screen, const std::string &driveLabel,
                                          const std::string &notes)
{
    if (const LogOutcome state = mainConnectionState(); !state.ok())
        return LogWriteResult(state);
    LogWriteResult result = insertRow(m_db, m_file, report, cinema, screen, driveLabel, notes,
                                      internetDateTime(m_clock()));
    noteDamage(m_file, result);
    return result;
}

void DCPDatabase::insertDeliveryInBackground(const ValidationReport &report,
                                             const std::string &cinema, const std::string &screen,
                                             const std::string &driveLabel,
                                             const std::string &notes, WriteDone done)
{
    writer().submit({m_file,
                     m_busyTimeout,
                     [report, cinema, screen, driveLabel, notes,
                      createdAt = internetDateTime(m_clock()), done = std::move(done)](
                         sqlite3 *db, const std::filesystem::path &file, const LogOutcome &opened) {
                         const LogWriteResult result =
                             db == nullptr ? LogWriteResult(opened)
                                           : insertRow(db, file, report, cinema, screen, driveLabel,
                                                       notes, createdAt);
                         if (done)
                             done(result);
                         return static_cast<const LogOutcome &>(result);
                     },
                     {}});
}

void DCPDatabase::deleteDeliveriesInBackground(const std::vector<std::int64_t> &ids, WriteDone done)
{
    writer().submit({m_file,
                     m_busyTimeout,
                     [ids, done = std::move(done)](sqlite3 *db, const std::filesystem::path &file,
                                                   const LogOutcome &opened) {
                         // Each in its own statement: one that fails leaves its entry and the
                         // rest are still tried; the first failure is the one told.
                         LogOutcome outcome = opened;
                         if (db != nullptr) {
                             for (const std::int64_t id : ids)
                                 if (!deleteRow(db, id) && outcome.ok())
                                     outcome = connectionFailure(db, file);
                         }
                         if (done)
                             done(LogWriteResult(outcome));
                         return outcome;
                     },
                     {}});
}

void DCPDatabase::waitForWrites()
{
    if (m_writer)
        m_writer->waitUntilIdle();
}

void DCPDatabase::readDeliveryListInBackground(const std::string &search, const std::string &result,
                                               Waiting waiting, ListRead done)
{
    reader().submit({m_file, m_busyTimeout,
                     [search, result, done = std::move(done)](
                         sqlite3 *db, const std::filesystem::path &file, const LogOutcome &opened) {
                         DeliveryListRead read;
                         read.outcome = opened;
                         if (db != nullptr)
                             read = readListAndCounts(db, file, search, result);
                         if (done)
                             done(read);
                         return read.outcome;
                     },
                     std::move(waiting), kListRead});
}

void DCPDatabase::readDeliveryInBackground(std::int64_t id, Waiting waiting, RowRead done)
{
    reader().submit({m_file, m_busyTimeout,
                     [id, done = std::move(done)](sqlite3 *db, const std::filesystem::path &file,
                                                  const LogOutcome &opened) {
                         DeliveryRead read;
                         read.outcome = db == nullptr ? opened : readOne(db, file, id, read.row);
                         if (done)
                             done(read);
                         return read.outcome;
                     },
                     std::move(waiting), kRowRead});
}

void DCPDatabase::exportCSVInBackground(const std::filesystem::path &to, const std::string &search,
                                        const std::string &result, Waiting waiting, Exported done)
{
    reader().submit({m_file, m_busyTimeout,
                     [to, search, result, done = std::move(done)](
                         sqlite3 *db, const std::filesystem::path &file, const LogOutcome &opened) {
                         LogOutcome outcome = opened;
                         CSVExportResult exported;
                         if (db != nullptr)
                             exported = exportRows(db, file, to, search, result, outcome);
                         else
                             exported.error = opened.readFailure();
                         if (done)
                             done(exported);
                         return outcome;
                     },
                     std::move(waiting)});
}

std::vector<DeliveryRow> DCPDatabase::fetchDeliveries(const std::string &search,
                                                      const std::string &result) const
{
    std::vector<DeliveryRow> rows;
    if (mainConnectionState().ok())
        noteDamage(m_file, readRows(m_db, m_file, search, result, rows));
    return rows;
}

DeliveryList DCPDatabase::fetchDeliveryList(const std::string &search,
                                            const std::string &result) const
{
    DeliveryList list;
    if (mainConnectionState().ok())
        noteDamage(m_file, readList(m_db, m_file, search, result, list));
    return list;
}

std::optional<DeliveryRow> DCPDatabase::fetchDelivery(std::int64_t id) const
{
    std::optional<DeliveryRow> row;
    if (mainConnectionState().ok())
        noteDamage(m_file, readOne(m_db, m_file, id, row));
    return row;
}

std::int64_t DCPDatabase::countDeliveries(const std::string &whereSuffix) const
{
    std::int64_t count = 0;
    if (mainConnectionState().ok())
        noteDamage(m_file, readCount(m_db, m_file, whereSuffix, count));
    return count;
}

bool DCPDatabase::deleteDelivery(std::int64_t id)
{
    if (!mainConnectionState().ok())
        return false;
    if (deleteRow(m_db, id))
        return true;
    noteDamage(m_file, connectionFailure(m_db, m_file));
    return false;
}

CSVExportResult DCPDatabase::exportCSV(const std::filesystem::path &to, const std::string &search,
                                       const std::string &result) const
{
    LogOutcome outcome = mainConnectionState();
    if (!outcome.ok()) {
        CSVExportResult refused;
        refused.error = outcome.readFailure();
        return refused;
    }
    CSVExportResult exported = exportRows(m_db, m_file, to, search, result, outcome);
    noteDamage(m_file, outcome);
    return exported;
}

std::filesystem::path DCPDatabase::databaseFolder()
{
    std::filesystem::path folder = applicationDataFolder() / "Corvella Delivery";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

nlohmann::json DCPDatabase::assetDictionary(const AssetRecord &asset)
{
    nlohmann::json object = {{"label", asset.label},
                             {"detail", asset.detail},
                             {"status", std::string(assetStatusWord(asset.status))}};
    if (asset.size)
        object["size"] = *asset.size;
    return object;
}

std::string DCPDatabase::reportJSON(const ValidationReport &report)
{
    try {
        nlohmann::json assets = nlohmann::json::array();
        for (const AssetRecord &asset : report.assets)
            assets.push_back(assetDictionary(asset));
        const nlohmann::json object = {{"dcp", report.dcp},
                                       {"valid", report.valid},
                                       {"cancelled", report.cancelled},
                                       {"mode", report.mode},
                                       {"assets", std::move(assets)}};
        // Bytes that are not UTF-8 (a name from a mis-declared document) become U+FFFD instead of
        // costing the whole report.
        return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception &) {
        return "{}";
    }
}

} // namespace corvella
