#pragma once

#include "AssetRecord.h"
#include "DeliveryList.h"
#include "DeliveryRow.h"
#include "LogOutcome.h"
#include "LogWriteResult.h"
#include "ValidationReport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace corvella {

// What a CSV export did: the rows in the exported list, and whether the file really got written.
struct CSVExportResult
{
    std::int64_t rowCount = 0;
    bool written = false;
    std::string error; // empty when written
};

// What one read of the log's list gave: the rows of a search and filter, and the counts of the
// whole log, all read to the end; or, when the outcome is not ok, why not (the rows and counts
// are then not to be shown).
struct DeliveryListRead
{
    DeliveryList rows;
    std::int64_t total = 0;
    std::int64_t valid = 0;
    std::int64_t invalid = 0;
    LogOutcome outcome;
};

// What a read of one row gave: the row (nothing when no row has that id), or why it could not be
// read.
struct DeliveryRead
{
    std::optional<DeliveryRow> row;
    LogOutcome outcome;
};

// The delivery log: the table `deliveries` in one SQLite file, one row per finished validation run.
// Database failures never stop the program: an insert that stores nothing gives -1, a query that
// fails gives an empty list or 0.
//
// A log file that is not a database, or that fails SQLite's quick check, is damaged: it is never
// written (not even to add what it lacks), every write fails saying so, and every read too; the
// file stays as it is. Each file is checked once, before anything else touches it: by open(), or
// in the background after openInBackground(). A log found damaged later (a read stops at a damaged
// page) is treated the same from then on.
//
// Other programs may hold the file's lock for a moment (a second window of this application, a
// database browser, a backup), so every connection waits for it up to busyTimeout(). The store's
// main connection serves the calls that return their answer and is not thread-safe: use it from
// one thread. The calls "…InBackground" return at once; two threads of the log's own, each with
// its own connection, do the work and the waiting, one writing (rows of finished runs, deletes),
// one reading (the list, a row, an export), so a caller is never held up.
class DCPDatabase
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using WriteDone = std::function<void(const LogWriteResult &)>;
    using Checked = std::function<void(const LogOutcome &)>;
    // Called once, on the reading thread, when a read has waited a moment for another program's
    // lock (and goes on waiting).
    using Waiting = std::function<void()>;
    using ListRead = std::function<void(const DeliveryListRead &)>;
    using RowRead = std::function<void(const DeliveryRead &)>;
    using Exported = std::function<void(const CSVExportResult &)>;

    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

    // The one log of the application. Usable before open(); every operation then fails quietly.
    static DCPDatabase &shared();

    // Separate instances exist for tests; the application uses shared().
    DCPDatabase();
    ~DCPDatabase();
    DCPDatabase(const DCPDatabase &) = delete;
    DCPDatabase &operator=(const DCPDatabase &) = delete;

    // Opens (creating when missing) deliveries.db in databaseFolder(), checks it and makes the
    // table. True when the connection is open and the table is usable. Blocks for the check,
    // which reads the whole file (and waits for another program's lock).
    bool open();
    // Same, on the given file. A connection already open is closed first.
    bool open(const std::filesystem::path &file);
    // Opens the log on the file (deliveries.db in databaseFolder() when none is given) and checks
    // it on the reading thread, returning at once; `checked` gets the outcome there (damaged, or
    // why the file could not be checked yet; it is then checked again before its next use).
    // Whatever is handed to the log meanwhile waits for the check.
    void openInBackground(Checked checked);
    void openInBackground(const std::filesystem::path &file, Checked checked);
    bool isOpen() const { return m_db != nullptr; }
    // Lets the background work handed in so far finish, then closes every connection.
    void close();

    // The file opened last (empty before).
    const std::filesystem::path &file() const { return m_file; }

    // The new row's id, or -1 when nothing was stored. Waits for another program's lock on this
    // thread (up to busyTimeout()).
    std::int64_t insertDelivery(const ValidationReport &report, const std::string &cinema,
                                const std::string &screen, const std::string &driveLabel,
                                const std::string &notes);
    // The same, saying why when nothing was stored.
    LogWriteResult writeDelivery(const ValidationReport &report, const std::string &cinema,
                                 const std::string &screen, const std::string &driveLabel,
                                 const std::string &notes);

    // Stores the row on the log's writer thread, over a connection of its own to the file this
    // log was last opened on, and returns at once. Rows are written in the order they were
    // handed in; `done` gets the outcome on the writer thread. The insert time is taken now.
    void insertDeliveryInBackground(const ValidationReport &report, const std::string &cinema,
                                    const std::string &screen, const std::string &driveLabel,
                                    const std::string &notes, WriteDone done);
    // Deletes the rows on the writer thread, each by its own statement, and returns at once;
    // `done` gets the outcome there (the first failure, when any entry could not be deleted).
    void deleteDeliveriesInBackground(const std::vector<std::int64_t> &ids, WriteDone done);
    // Returns once every row and deletion handed in so far has been done or has failed, and its
    // `done` has returned.
    void waitForWrites();

    // On the reading thread, returning at once; `done` gets the outcome there. A read of the list
    // or of a row replaces one of its kind handed in before that has not begun (whose `done` is
    // then never called), and stops one at work from waiting for a lock: only the latest is
    // wanted. The list and the counts are read in one transaction, so they agree.
    void readDeliveryListInBackground(const std::string &search, const std::string &result,
                                      Waiting waiting, ListRead done);
    void readDeliveryInBackground(std::int64_t id, Waiting waiting, RowRead done);
    // exportCSV() on the reading thread; every export handed in is done.
    void exportCSVInBackground(const std::filesystem::path &to, const std::string &search,
                               const std::string &result, Waiting waiting, Exported done);

    // How long a statement waits for a lock another connection holds before it gives up; for
    // every connection of this log, the log's own threads' included. Tests shorten it.
    std::chrono::milliseconds busyTimeout() const { return m_busyTimeout; }
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Rows whose cinema, title, drive label or screen contain `search` (ASCII case-insensitive;
    // "%" and "_" in it act as LIKE wildcards), and whose result is the upper-cased `result`,
    // unless it is "All". Newest first; equal times by descending id.
    std::vector<DeliveryRow> fetchDeliveries(const std::string &search,
                                             const std::string &result) const;

    // The same rows in the same order, with only the columns the log's list shows; read from an
    // index, so a search of a large log never reads the stored reports.
    DeliveryList fetchDeliveryList(const std::string &search, const std::string &result) const;

    // Every column of the row with this id; nothing when there is none (or the query fails).
    std::optional<DeliveryRow> fetchDelivery(std::int64_t id) const;

    // "SELECT COUNT(*) FROM deliveries" followed directly by `whereSuffix`; 0 on failure.
    // The suffix is a fixed text of the caller's (" WHERE result='VALID'"), never user input.
    std::int64_t countDeliveries(const std::string &whereSuffix = {}) const;

    // Removes one row. True when the statement ran (also when no row had that id).
    bool deleteDelivery(std::int64_t id);

    // Writes the rows fetchDeliveries() gives for the same search and filter as CSV with
    // writeFileAtomically(): only when every row was read (otherwise it fails with the reason and
    // leaves the file there as it was). The file is always UTF-8: bytes another tool stored that
    // are not become U+FFFD, as the log's list shows them.
    CSVExportResult exportCSV(const std::filesystem::path &to, const std::string &search,
                              const std::string &result) const;

    // "Corvella Delivery" in the user's application data folder ($XDG_DATA_HOME, default
    // ~/.local/share; ~/Library/Application Support on macOS), made if missing.
    static std::filesystem::path databaseFolder();

    // Compact JSON of the run: "dcp", "valid", "cancelled", "mode", "assets".
    static std::string reportJSON(const ValidationReport &report);
    static nlohmann::json assetDictionary(const AssetRecord &asset);

    // The insert time comes from here (the system clock unless a test sets one).
    void setClock(Clock clock);

private:
    class Worker;
    struct BusyWait;
    struct CheckState;

    Worker &writer();
    Worker &reader();
    void openMainConnection();
    // The check of the file, done on this thread unless another has done it (or is at it, which
    // is then waited for). Any outcome but damaged leaves the file to be checked again.
    LogOutcome ensureChecked(const std::filesystem::path &file, BusyWait &wait) const;
    // A file that an outcome found damaged is treated as damaged from then on.
    void noteDamage(const std::filesystem::path &file, const LogOutcome &outcome) const;
    // Whether the main connection may be used, and why not.
    LogOutcome mainConnectionState() const;

    sqlite3 *m_db = nullptr;
    std::filesystem::path m_file; // the file last opened, also when the open failed
    int m_openError = 0;          // SQLite's code when the open failed
    Clock m_clock;
    std::chrono::milliseconds m_busyTimeout = kDefaultBusyTimeout;
    std::unique_ptr<CheckState> m_check;
    // Made with their first work; the last members, so they end before the rest.
    std::unique_ptr<Worker> m_writer;
    std::unique_ptr<Worker> m_reader;
};

} // namespace corvella
