#pragma once

#include "AssetRecord.h"
#include "DeliveryList.h"
#include "DeliveryRow.h"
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

// The delivery log: the table `deliveries` in one SQLite file, one row per finished validation run.
// Database failures never stop the program: an insert that stores nothing gives -1, a query that
// fails gives an empty list or 0.
//
// Other programs may hold the file's lock for a moment (a second window of this application, a
// database browser, a backup), so every connection waits for it up to busyTimeout(). The store's
// main connection serves the calls below and is not thread-safe: use it from one thread (the GUI
// thread). Rows of finished runs go through insertDeliveryInBackground(), whose own thread and
// connection do the waiting, so the caller is never held up.
class DCPDatabase
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using WriteDone = std::function<void(const LogWriteResult &)>;

    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

    // The one log of the application. Usable before open(); every operation then fails quietly.
    static DCPDatabase &shared();

    // Separate instances exist for tests; the application uses shared().
    DCPDatabase();
    ~DCPDatabase();
    DCPDatabase(const DCPDatabase &) = delete;
    DCPDatabase &operator=(const DCPDatabase &) = delete;

    // Opens (creating when missing) deliveries.db in databaseFolder() and makes the table.
    // True when the connection is open and the table is usable.
    bool open();
    // Same, on the given file. A connection already open is closed first.
    bool open(const std::filesystem::path &file);
    bool isOpen() const { return m_db != nullptr; }
    // Lets the background writes handed in so far finish, then closes every connection.
    void close();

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

    // How long a statement waits for a lock another connection holds before it gives up; for
    // every connection of this log, the writer's included. Tests shorten it.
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

    // Writes the rows fetchDeliveries() gives for the same search and filter as CSV, atomically:
    // beside the target under a short name of its own, then renamed over it. The file is always
    // UTF-8: bytes another tool stored that are not become U+FFFD, as the log's list shows them.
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
    class Writer;

    sqlite3 *m_db = nullptr;
    std::filesystem::path m_file; // the file last opened, also when the open failed
    int m_openError = 0;          // SQLite's code when the open failed
    Clock m_clock;
    std::chrono::milliseconds m_busyTimeout = kDefaultBusyTimeout;
    std::unique_ptr<Writer> m_writer; // made with the first background insert
};

} // namespace corvella
