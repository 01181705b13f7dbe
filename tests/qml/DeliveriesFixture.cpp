/*
 * Builds delivery logs with known contents in a temporary folder and drives the Deliveries tab for
 * scenes and tests. A fixed table of runs becomes validation reports, which are logged once into a
 * template database; useSampleLog() opens a fresh copy of it, so a deletion never reaches the
 * template. The empty, sample and damaged logs are all opened through the one shared database
 * object, so a log has to be chosen before the tab is shown. The remaining helpers find the
 * current page's view model, wait for its list and click its rows. This include comes first
 * because it defines the macro tested below.
 */
#include "DeliveriesFixture.h"

#if CORVELLA_SMOKE_DELIVERIES

#include "SmokeHarness.h"

#include "DCPDatabase.h"
#include "DeliveriesViewModel.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace deliveriesfixture {

namespace {

using corvella::AssetRecord;
using corvella::AssetStatus;
using corvella::DCPDatabase;

// One line of the table below, from which reportOf() makes a whole report. A run with neither
// `valid` nor `cancelled` set counts as invalid, as the two runs with failed assets do.
struct SampleRun
{
    const char *cinema;
    const char *screen;
    const char *drive;
    const char *title;
    const char *package;
    bool valid;
    bool cancelled;
    int assets;
    int failed;
    const char *mode;
    const char *notes;
};

// Oldest first; the log lists them the other way round.
const SampleRun kRuns[] = {
    {"The Castle Cinema", "1", "CC-5", "Jeanne Dielman", "JeanneDielman_FTR_F_FR-XX_51_2K", true,
     false, 8, 0, "full", ""},
    {"Regent Street Cinema", "1", "RSC-2", "Stalker", "Stalker_FTR_F_RU-XX_20_2K", false, true, 12,
     0, "full", ""},
    {"Filmhouse", "2", "FH-2", "Close-Up", "CloseUp_FTR_F_FA-XX_20_2K", true, false, 6, 0, "full",
     ""},
    {"Rio Cinema", "1", "RIO-4", "Portrait of a Lady on Fire", "Portrait_FTR_F_FR-XX_51_2K", true,
     false, 10, 0, "full", ""},
    {"Cinema Paradiso", "3", "CP-9", "Nuovo Cinema Paradiso", "NuovoCinemaParadiso_FTR_F_IT-XX",
     true, false, 8, 0, "full", ""},
    {"Electric Cinema", "1", "EC-1", "Paris, Texas", "ParisTexas_FTR_S_EN-XX_51_2K", false, false,
     10, 1, "full", "Reel 3 re-sent"},
    {"Curzon Soho", "2", "CZ-3", "Aftersun", "Aftersun_FTR_S_EN-XX_51_2K", true, false, 8, 0,
     "full", ""},
    {"Prince Charles Cinema", "1", "PCC-12", "The Third Man", "TheThirdMan_FTR_F_EN-XX_20_2K", true,
     false, 6, 0, "full", ""},
    {"Kino International", "Saal 1", "KI-2", "Der Himmel über Berlin",
     "HimmelUeberBerlin_FTR_F_DE-XX_20_2K", false, true, 14, 0, "full", ""},
    {"", "", "DRV-0007", "Trailer Spring 2025", "TrailerSpring2025_TLR_F_EN-XX_51_2K", true, false,
     4, 0, "quick", ""},
    {"Cinéma Le Champo", "1", "LC-07", "Les Enfants du Paradis",
     "LesEnfantsDuParadis_FTR_F_FR-XX_20_2K", false, false, 9, 2, "full", ""},
    {"Vue West End", "7", "VUE-3", "Perfect Days", "PerfectDays_FTR_F_JA-XX_51_2K", true, false, 8,
     0, "full", ""},
    {"Odeon Leicester Square", "5", "DRV-0421", "My Great Film",
     "MyGreatFilm_FTR-2_F_EN-XX_51_2K_STU_20240101_FAC_SMPTE_OV", true, false, 12, 0, "full",
     "Courier pick-up at 14:00"},
};
// The header's row constants and the counts in the tests rest on this table, so a run added or
// removed means going through them too.
static_assert(std::size(kRuns) == kSampleRows);

corvella::ValidationReport reportOf(const SampleRun &run)
{
    corvella::ValidationReport report;
    report.dcp = std::string("/Volumes/Packages/") + run.package;
    report.valid = run.valid;
    report.cancelled = run.cancelled;
    report.mode = run.mode;
    report.assetsTotal = run.assets;
    report.assetsFailed = run.failed;
    // A cancelled run examined some of its assets only.
    const int examined = run.cancelled ? run.assets / 3 : run.assets;
    // Records come in picture and audio pairs: i = 0 and 1 belong to reel 1, i = 2 and 3 to reel
    // 2. The cancelled run of 14 assets gets 14 / 3 = 4 records, so its total stays larger than
    // its list.
    for (int i = 0; i < examined; ++i) {
        AssetRecord record;
        const int reel = i / 2 + 1;
        record.label = std::string(run.package).substr(0, 12) + "_Reel" + std::to_string(reel) +
                       (i % 2 == 0 ? "_Picture.mxf" : "_Audio.mxf");
        record.size = (i % 2 == 0 ? 9'400'000'000LL : 640'000'000LL) + i;
        // The failures are the last `failed` records. With 9 assets and 2 failures, i = 7 is an
        // audio file reported missing and i = 8 a picture with a hash mismatch.
        const bool fails = i >= examined - run.failed;
        record.status = fails ? (i % 2 == 0 ? AssetStatus::hashMismatch : AssetStatus::missing)
                        : std::string(run.mode) == "quick" ? AssetStatus::skipped
                                                           : AssetStatus::ok;
        record.detail =
            fails ? (record.status == AssetStatus::missing ? "file not found" : "HASH MISMATCH")
            : std::string(run.mode) == "quick" ? "size OK (hash not checked)"
                                               : "SHA-1 verified";
        report.assets.push_back(record);
    }
    corvella::CompositionInfo composition;
    composition.title = run.title;
    composition.frameRate = 24;
    composition.aspectRatio = "1.85:1";
    composition.durationSeconds = 5400 + 60.0 * static_cast<double>(run.assets);
    // Runs of 4, 8 or 12 assets come out encrypted and those of 6, 9, 10 or 14 do not, so the
    // sample holds both kinds.
    composition.encrypted = run.assets % 4 == 0;
    report.compositions = {composition};
    return report;
}

QTemporaryDir &folder()
{
    // Made on first use and kept until the program ends, when QTemporaryDir removes the folder
    // with what is in it.
    static QTemporaryDir dir;
    return dir;
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Made once: every run logged a few hours after the one before; one report emptied afterwards,
// as another tool could leave it.
QString sampleTemplate()
{
    static const QString path = [] {
        const QString file = folder().filePath(QStringLiteral("sample-template.db"));
        DCPDatabase log;
        if (!log.open(fsPath(file)))
            return file;
        auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1740824430));
        // The clock reads `when` by reference, so moving it on after an insert dates the next run
        // 7 h 13 min later; the 13 runs span 86 h 36 min.
        log.setClock([&when] { return when; });
        for (const SampleRun &run : kRuns) {
            log.insertDelivery(reportOf(run), run.cinema, run.screen, run.drive, run.notes);
            when += std::chrono::hours(7) + std::chrono::minutes(13);
        }
        // Closed before the plain SQLite connection below changes the same file, and before a copy
        // is taken of it.
        log.close();
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK) {
            // Ids count up from 1 in insertion order while the list runs newest first, so row r
            // has id 13 - r: row 5 is id 8.
            const std::string sql = "UPDATE deliveries SET report_json = '' WHERE id = " +
                                    std::to_string(kSampleRows - kNoReportRow);
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        // SQLite usually hands out a connection even when opening fails, so it is closed in both
        // cases; closing a null one does nothing.
        sqlite3_close(db);
        return file;
    }();
    return path;
}

} // namespace

QString temporaryPath(const QString &name)
{
    // The number in front keeps names apart within one program run, so asking twice for "home"
    // gives two different paths.
    static int counter = 0;
    return folder().filePath(QString::number(++counter) + QLatin1Char('-') + name);
}

void useEmptyLog()
{
    DCPDatabase::shared().open(fsPath(temporaryPath(QStringLiteral("empty.db"))));
}

QString useSampleLog()
{
    const QString copy = temporaryPath(QStringLiteral("sample.db"));
    // QFile::copy() does not overwrite, which is why the target is a path not handed out before.
    QFile::copy(sampleTemplate(), copy);
    DCPDatabase::shared().open(fsPath(copy));
    return copy;
}

QString useDamagedLog()
{
    const QString file = temporaryPath(QStringLiteral("damaged.db"));
    QFile damaged(file);
    // A database file starts with a 16-byte header naming format 3. This one differs there and
    // goes on with filler, so SQLite does not accept it.
    if (damaged.open(QIODevice::WriteOnly))
        damaged.write(QByteArray("SQLite format 2\n") + QByteArray(8192, 'x'));
    damaged.close();
    // The promise is shared because a std::function must be copyable and a promise is not.
    auto checked = std::make_shared<std::promise<void>>();
    DCPDatabase::shared().openInBackground(
        fsPath(file), [checked](const corvella::LogOutcome &) { checked->set_value(); });
    // No events run during this wait and it has no time limit, so the callback must not depend on
    // this thread's event loop.
    checked->get_future().wait();
    return file;
}

DeliveriesViewModel *viewModel(SmokeHarness &h)
{
    QQuickItem *page = h.currentPage();
    return page ? page->property("vm").value<DeliveriesViewModel *>() : nullptr;
}

bool waitForList(SmokeHarness &h)
{
    DeliveriesViewModel *vm = viewModel(h);
    // A read that failed also ends `reading`, so true means the read is over, not that it brought
    // rows.
    const bool read = vm && QTest::qWaitFor([vm] { return !vm->reading(); }, 20000);
    h.settle();
    return read;
}

QQuickItem *rowItem(SmokeHarness &h, int row)
{
    return h.findItem(QStringLiteral("deliveryRow%1").arg(row));
}

// A row that is not drawn is skipped silently, so a caller notices it only by what it checks
// afterwards.
void clickRow(SmokeHarness &h, int row, Qt::KeyboardModifiers modifiers)
{
    QQuickItem *item = rowItem(h, row);
    if (!item)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(h.window(), Qt::LeftButton, modifiers, centre.toPoint());
    h.settle();
}

void doubleClickRow(SmokeHarness &h, int row)
{
    QQuickItem *item = rowItem(h, row);
    if (!item)
        return;
    const QPoint centre =
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // Two presses and releases, the second press within the double-click time.
    QTest::mouseDClick(h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    h.settle();
}

// The old HOME is saved in the initialiser, before the body replaces it.
HomeFolder::HomeFolder(const QString &folder) : m_saved(qgetenv("HOME"))
{
    QDir().mkpath(folder);
    qputenv("HOME", QFile::encodeName(folder));
}

HomeFolder::~HomeFolder()
{
    qputenv("HOME", m_saved);
}

} // namespace deliveriesfixture

#endif
