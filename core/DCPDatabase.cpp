#include "DCPDatabase.h"

#include "AssetStatus.h"
#include "Utf8.h"
#include "Uuid.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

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

#include <fcntl.h>
#include <pwd.h>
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

std::string errnoText(int error)
{
    return std::system_category().message(error);
}

// Writes next to the target and renames into place, so a failed export never leaves a cut-off
// file where the user's old one was. Returns the error text, empty on success.
std::string writeFileAtomically(const std::filesystem::path &to, const std::string &content)
{
    const auto fail = [&](int error) {
        return fmt::format("Could not write {}: {}", to.string(), errnoText(error));
    };
    if (to.filename().empty())
        return fail(EISDIR);

    std::filesystem::path dir = to.parent_path();
    if (dir.empty())
        dir = ".";

    // A short name of its own: one made from the target's would pass the file system's limit
    // for names the target itself still fits.
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = dir / fmt::format(".export-{}.tmp", Uuid::random().toString().substr(0, 8));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);

    const char *data = content.data();
    std::size_t left = content.size();
    int error = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), to.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return fail(error);
    }
    return {};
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

// Opens the log file (made when missing) with the busy timeout set and extended result codes on,
// and makes the table and its indexes. Returns SQLITE_OK, or the code of the step that failed;
// `out` holds the connection whenever SQLite could open the file at all.
int openLog(const std::filesystem::path &file, std::chrono::milliseconds busyTimeout, sqlite3 *&out)
{
    out = nullptr;
    sqlite3 *db = nullptr;
    if (const int opened = sqlite3_open(file.c_str(), &db); opened != SQLITE_OK) {
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : opened;
        sqlite3_close_v2(db);
        return code;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    out = db;
    // A file that is not a database fails here and keeps failing every statement; it is left
    // untouched rather than replaced, since it may hold the user's log.
    if (sqlite3_exec(db, createTableSQL, nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqlite3_extended_errcode(db);
    // Only speed depends on the indexes: a log they cannot be added to (a read-only file, a full
    // disk) is used without them.
    sqlite3_exec(db, createIndexesSQL, nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

bool canWrite(const std::filesystem::path &path, bool folder)
{
    return ::access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
}

// Why a statement on the log at `file` failed with SQLite's extended code, in terms the user can
// act on. Whether the folder or the file is to blame is asked of the file system, since SQLite
// names neither.
LogWriteResult writeFailure(int code, const std::filesystem::path &file, std::string detail)
{
    LogWriteResult result;
    result.failure = LogWriteResult::Failure::other;
    result.detail = std::move(detail);
    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const auto blame = [&](LogWriteResult::Failure failure, const std::filesystem::path &path) {
        result.failure = failure;
        result.path = path.string();
    };
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        result.failure = LogWriteResult::Failure::locked;
        break;
    case SQLITE_FULL:
        blame(LogWriteResult::Failure::diskFull, folder);
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        blame(LogWriteResult::Failure::damaged, file);
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR: {
        std::error_code ignored;
        if (!canWrite(folder, true) || code == SQLITE_READONLY_DIRECTORY)
            blame(LogWriteResult::Failure::folderNotWritable, folder);
        else if ((std::filesystem::exists(file, ignored) && !canWrite(file, false)) ||
                 (code & 0xff) == SQLITE_READONLY)
            blame(LogWriteResult::Failure::fileNotWritable, file);
        break;
    }
    default:
        break;
    }
    return result;
}

LogWriteResult connectionFailure(sqlite3 *db, const std::filesystem::path &file)
{
    const int code = sqlite3_extended_errcode(db);
    return writeFailure(code, file, fmt::format("{} [{}]", sqlite3_errmsg(db), code));
}

// One INSERT of one row: a single short write, so the lock is never held for long.
LogWriteResult insertRow(sqlite3 *db, const std::filesystem::path &file,
                         const ValidationReport &report, const std::string &cinema,
                         const std::string &screen, const std::string &driveLabel,
                         const std::string &notes, const std::string &createdAt)
{
    Statement statement = prepare(db, insertSQL);
    if (!statement)
        return connectionFailure(db, file);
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
        return connectionFailure(db, file);
    LogWriteResult stored;
    stored.failure = LogWriteResult::Failure::none;
    stored.id = sqlite3_last_insert_rowid(db);
    return stored;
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

} // namespace

// The log's writer: one thread with a connection of its own that stores the rows handed to it, in
// order. A row that has to wait for another program's lock waits here, never on the caller's
// thread.
class DCPDatabase::Writer
{
public:
    // One piece of work on the log's file, done over the writer's connection.
    using Work = std::function<LogWriteResult(sqlite3 *db, const std::filesystem::path &file)>;
    struct Job
    {
        std::filesystem::path file;
        std::chrono::milliseconds busyTimeout;
        Work work;
        WriteDone done;
    };

    Writer() : m_thread([this] { run(); }) {}

    // Writes what is still queued, then ends the thread.
    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        closeConnection();
    }

    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void submit(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

    // The next row opens the file afresh (the log may have been opened on another one).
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
            lock.unlock();
            const LogWriteResult result = write(job);
            if (job.done)
                job.done(result);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    LogWriteResult write(const Job &job)
    {
        if (job.file.empty())
            return {};
        if (m_db != nullptr && m_dbFile != job.file)
            closeConnection();
        if (m_db == nullptr) {
            sqlite3 *db = nullptr;
            const int code = openLog(job.file, job.busyTimeout, db);
            if (code != SQLITE_OK) {
                LogWriteResult failed = writeFailure(
                    code, job.file, fmt::format("{} [{}]", sqlite3_errstr(code), code));
                sqlite3_close_v2(db);
                return failed;
            }
            m_db = db;
            m_dbFile = job.file;
        }
        sqlite3_busy_timeout(m_db, static_cast<int>(job.busyTimeout.count()));
        LogWriteResult result = job.work(m_db, job.file);
        // After a failure the next job opens the file afresh, so a folder or file put right in
        // the meantime is used as it now is.
        if (!result.stored())
            closeConnection();
        return result;
    }

    void closeConnection()
    {
        if (m_db != nullptr)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_dbFile.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    // Used by the writer thread, or by another while the writer is idle and the mutex held.
    sqlite3 *m_db = nullptr;
    std::filesystem::path m_dbFile;
    std::thread m_thread; // last: starts once everything above is made
};

DCPDatabase &DCPDatabase::shared()
{
    static DCPDatabase instance;
    return instance;
}

DCPDatabase::DCPDatabase() : m_clock([] { return std::chrono::system_clock::now(); }) {}

DCPDatabase::~DCPDatabase()
{
    close();
}

void DCPDatabase::close()
{
    if (m_writer)
        m_writer->closeWhenIdle();
    if (m_db != nullptr)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_file.clear();
    m_openError = 0;
}

bool DCPDatabase::open()
{
    return open(databaseFolder() / "deliveries.db");
}

bool DCPDatabase::open(const std::filesystem::path &file)
{
    close();
    m_file = file;
    const int code = openLog(file, m_busyTimeout, m_db);
    m_openError = m_db == nullptr ? code : 0;
    return code == SQLITE_OK;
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
    if (m_db == nullptr) {
        if (m_file.empty())
            return {};
        return writeFailure(m_openError, m_file,
                            fmt::format("{} [{}]", sqlite3_errstr(m_openError), m_openError));
    }
    return insertRow(m_db, m_file, report, cinema, screen, driveLabel, notes,
                     internetDateTime(m_clock()));
}

void DCPDatabase::insertDeliveryInBackground(const ValidationReport &report,
                                             const std::string &cinema, const std::string &screen,
                                             const std::string &driveLabel,
                                             const std::string &notes, WriteDone done)
{
    if (!m_writer)
        m_writer = std::make_unique<Writer>();
    m_writer->submit(
        {m_file, m_busyTimeout,
         [report, cinema, screen, driveLabel, notes,
          createdAt = internetDateTime(m_clock())](sqlite3 *db, const std::filesystem::path &file) {
             return insertRow(db, file, report, cinema, screen, driveLabel, notes, createdAt);
         },
         std::move(done)});
}

void DCPDatabase::deleteDeliveriesInBackground(const std::vector<std::int64_t> &ids, WriteDone done)
{
    if (!m_writer)
        m_writer = std::make_unique<Writer>();
    m_writer->submit({m_file, m_busyTimeout,
                      [ids](sqlite3 *db, const std::filesystem::path &file) {
                          // Each in its own statement: one that fails leaves its entry and the
                          // rest are still tried; the first failure is the one told.
                          std::optional<LogWriteResult> failed;
                          for (const std::int64_t id : ids)
                              if (!deleteRow(db, id) && !failed)
                                  failed = connectionFailure(db, file);
                          if (failed)
                              return *failed;
                          LogWriteResult deleted;
                          deleted.failure = LogWriteResult::Failure::none;
                          return deleted;
                      },
                      std::move(done)});
}

void DCPDatabase::waitForWrites()
{
    if (m_writer)
        m_writer->waitUntilIdle();
}

std::vector<DeliveryRow> DCPDatabase::fetchDeliveries(const std::string &search,
                                                      const std::string &result) const
{
    std::vector<DeliveryRow> rows;
    Statement statement = prepareFetch(m_db, "*", search, result);
    if (!statement)
        return rows;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        rows.push_back(readRow(statement.get()));
    return rows;
}

DeliveryList DCPDatabase::fetchDeliveryList(const std::string &search,
                                            const std::string &result) const
{
    DeliveryList list;
    Statement statement = prepareFetch(m_db, listedColumnsSQL, search, result);
    if (!statement)
        return list;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        appendListedRow(list, statement.get());
    return list;
}

std::optional<DeliveryRow> DCPDatabase::fetchDelivery(std::int64_t id) const
{
    Statement statement = prepare(m_db, "SELECT * FROM deliveries WHERE id = ?");
    if (!statement || sqlite3_bind_int64(statement.get(), 1, id) != SQLITE_OK ||
        sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    return readRow(statement.get());
}

std::int64_t DCPDatabase::countDeliveries(const std::string &whereSuffix) const
{
    Statement statement = prepare(m_db, "SELECT COUNT(*) FROM deliveries" + whereSuffix);
    if (!statement)
        return 0;
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(statement.get(), 0);
}

bool DCPDatabase::deleteDelivery(std::int64_t id)
{
    return deleteRow(m_db, id);
}

CSVExportResult DCPDatabase::exportCSV(const std::filesystem::path &to, const std::string &search,
                                       const std::string &result) const
{
    const std::vector<DeliveryRow> rows = fetchDeliveries(search, result);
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

    CSVExportResult outcome;
    outcome.rowCount = static_cast<std::int64_t>(rows.size());
    outcome.error = writeFileAtomically(to, text);
    outcome.written = outcome.error.empty();
    return outcome;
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
