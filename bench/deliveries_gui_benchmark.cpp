// Searches a delivery log of N rows through the Deliveries tab (its view model and QML view in an
// offscreen window) the way a user does: word by word, one key at a time into the search field.
// Prints one JSON object: for each keystroke, the time from the key press to the table's model
// holding the new rows (median and worst; the rows are read on the log's own thread), the time the
// keystroke held the GUI thread, and the memory the listed rows hold.
//
// Usage: deliveries_bench [--rows N] [--rounds K] [--no-view]
// The log (N rows, 10,000 by default, with reports of 4 to 30 assets) is made in a temporary
// folder without the list's indexes, as an older log would be; opening it adds them, and that time
// is reported too.

#include "AppState.h"
#include "DCPDatabase.h"
#include "DeliveriesViewModel.h"
#include "Statistics.h"
#include "TabWindow.h"
#include "TestHome.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(Corvella_DeliveriesPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_StatePlugin)
Q_IMPORT_QML_PLUGIN(Corvella_LabelsPlugin)

namespace fs = std::filesystem;

namespace {

const std::array kCinemas = {"Odeon Leicester Square",
                             "Vue West End",
                             "Cinéma Le Champo",
                             "Kino International",
                             "Prince Charles Cinema",
                             "Curzon Soho",
                             "Electric Cinema",
                             "Cinema Paradiso",
                             "Rio Cinema",
                             "Filmhouse",
                             "Regent Street Cinema",
                             "The Castle Cinema",
                             "Picturehouse Central",
                             "Everyman Hampstead",
                             "BFI Southbank",
                             "Lichtburg Essen",
                             "Babylon Berlin",
                             "Le Grand Rex",
                             "Cineteca Milano",
                             "Filmmuseum Amsterdam"};
const std::array kWords = {"Night", "River", "Summer", "Paradise", "Last", "Garden", "Winter",
                           "Road",  "City",  "Light",  "Shadow",   "Blue", "Red",    "House"};

// A log of `rows` runs, written in one transaction through SQLite itself (a run at a time through
// the log's own insert would take minutes), with the log's own table and report JSON.
void writeLog(const fs::path &file, int rows)
{
    {
        corvella::DCPDatabase log;
        if (!log.open(file))
            throw std::runtime_error("cannot make the log");
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the log");
    // As a log written before the list's indexes existed.
    sqlite3_exec(db, "DROP INDEX deliveries_listed; DROP INDEX deliveries_by_result; BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO deliveries (created_at, cinema, screen, drive_label, title, "
                       "dcp_path, mode, result, assets_total, assets_failed, bytes_hashed, "
                       "elapsed_seconds, frame_rate, aspect_ratio, encrypted, duration_seconds, "
                       "notes, report_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?)",
                       -1, &insert, nullptr);
    std::mt19937 random(20250301);
    const auto text = [insert](int index, const std::string &value) {
        sqlite3_bind_text(insert, index, value.c_str(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    };
    for (int i = 0; i < rows; ++i) {
        const std::string title = std::string(kWords[random() % kWords.size()]) + " " +
                                  kWords[random() % kWords.size()] + " " + std::to_string(i % 97);
        const int roll = static_cast<int>(random() % 10);
        corvella::ValidationReport report;
        report.dcp = "/Volumes/Packages/" + title + "_FTR_F_EN-XX_51_2K_20250101_SMPTE_OV";
        report.mode = "full";
        report.valid = roll < 7;
        report.cancelled = roll == 9;
        report.assetsTotal = 4 + static_cast<int>(random() % 27);
        report.assetsFailed = roll == 8 ? 1 : 0;
        for (int a = 0; a < report.assetsTotal; ++a) {
            corvella::AssetRecord asset;
            asset.label = title + "_Reel" + std::to_string(a / 2 + 1) +
                          (a % 2 ? "_Audio.mxf" : "_Picture.mxf");
            asset.size = 1'000'000'000LL + a;
            asset.detail = "SHA-1 verified";
            report.assets.push_back(asset);
        }
        const std::time_t when = 1'700'000'000 + static_cast<std::time_t>(i) * 3600;
        char date[32];
        std::tm parts{};
        gmtime_r(&when, &parts);
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &parts);
        text(1, date);
        text(2, kCinemas[random() % kCinemas.size()]);
        text(3, std::to_string(1 + random() % 12));
        text(4, "DRV-" + std::to_string(1000 + random() % 9000));
        text(5, title);
        text(6, report.dcp);
        text(7, report.mode);
        text(8, report.cancelled ? "CANCELLED" : report.valid ? "VALID" : "INVALID");
        sqlite3_bind_int64(insert, 9, report.assetsTotal);
        sqlite3_bind_int64(insert, 10, report.assetsFailed);
        sqlite3_bind_int64(insert, 11, 250'000'000'000LL);
        sqlite3_bind_double(insert, 12, 180.5);
        sqlite3_bind_double(insert, 13, 24);
        text(14, "1.85:1");
        sqlite3_bind_int64(insert, 15, roll % 2);
        sqlite3_bind_double(insert, 16, 6000);
        text(17, "");
        text(18, corvella::DCPDatabase::reportJSON(report));
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double milliseconds(qint64 nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e6;
}

double maxResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void sendKey(QQuickWindow *window, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
}

int usage()
{
    std::cerr << "usage: deliveries_bench [--rows N] [--rounds K] [--no-view]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 10'000;
    int rounds = 3;
    bool withView = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-view")
            withView = false;
        else if (arg == "--rows" && i + 1 < argc)
            rows = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            return usage();
    }

    // Settings and the delivery log of this run stay in a temporary folder, as in the tests.
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppState state([] { return Ext2DepsStatus{true, true, true}; });

    try {
        const fs::path file =
            fs::path(home.filePath(QStringLiteral("deliveries.db")).toStdString());
        QElapsedTimer clock;
        clock.start();
        writeLog(file, rows);
        const double writeSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        clock.restart();
        if (!corvella::DCPDatabase::shared().open(file))
            throw std::runtime_error("cannot open the log");
        const double openMs = milliseconds(clock.nsecsElapsed());

        // The tab as the window shows it, or the view model alone.
        QQmlApplicationEngine engine;
        std::unique_ptr<DeliveriesViewModel> bareModel;
        DeliveriesViewModel *vm = nullptr;
        QQuickWindow *window = nullptr;
        QQuickItem *field = nullptr;
        if (withView) {
            QQuickItem *tab = bench::showTab(engine, QStringLiteral("Corvella.Deliveries"),
                                             QStringLiteral("DeliveriesTab"), 960);
            window = tab->window();
            vm = tab->property("vm").value<DeliveriesViewModel *>();
            field = tab->findChild<QQuickItem *>(QStringLiteral("searchField"));
            if (!vm || !field)
                throw std::runtime_error("the Deliveries tab has no view model or search field");
        } else {
            bareModel = std::make_unique<DeliveriesViewModel>();
            vm = bareModel.get();
            vm->reload();
        }
        while (vm->reading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int listedAtStart = vm->rows()->count();
        const std::size_t listedBytes = vm->rows()->memoryBytes();

        // The moment the model holds the new rows (and has told the view), and the first frame
        // drawn after the keystroke.
        qint64 modelAt = 0;
        qint64 frameAt = 0;
        QElapsedTimer keyClock;
        QObject::connect(vm->rows(), &DeliveryListModel::rowsReplaced,
                         [&] { modelAt = keyClock.nsecsElapsed(); });
        if (window) {
            QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
                if (frameAt < 0)
                    frameAt = keyClock.nsecsElapsed();
            });
        }

        const std::array typed = {"odeon", "cinema", "drv-42", "paradise", "night 3", "zq"};
        std::vector<double> toModel;
        std::vector<double> toView;
        std::vector<double> toFrame;
        std::vector<int> listedAfter;
        for (int round = 0; round < rounds; ++round) {
            for (const char *word : typed) {
                vm->setSearch({});
                while (vm->reading())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (field)
                    field->forceActiveFocus();
                for (const char *c = word; *c != '\0'; ++c) {
                    const QString text = QString(QLatin1Char(*c));
                    const int key = text.toUpper().at(0).unicode();
                    modelAt = -1;
                    frameAt = -1;
                    keyClock.start();
                    if (window)
                        sendKey(window, key, text);
                    else
                        vm->setSearch(vm->search() + text);
                    const qint64 handled = keyClock.nsecsElapsed();
                    // The list is read on the log's own thread; its rows come back as an event.
                    QElapsedTimer reading;
                    reading.start();
                    while (modelAt < 0 && reading.elapsed() < 10000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    if (modelAt < 0)
                        throw std::runtime_error("a keystroke did not reload the list");
                    toModel.push_back(milliseconds(modelAt));
                    toView.push_back(milliseconds(handled));
                    // Let the window draw before the next key.
                    if (window) {
                        window->requestUpdate();
                        QElapsedTimer wait;
                        wait.start();
                        while (frameAt < 0 && wait.elapsed() < 1000)
                            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                        toFrame.push_back(milliseconds(frameAt));
                    }
                }
                if (round == 0)
                    listedAfter.push_back(vm->rows()->count());
            }
        }

        nlohmann::ordered_json out;
        out["rows"] = rows;
        out["withView"] = withView;
        out["keystrokes"] = toModel.size();
        out["medianMs"] = bench::median(toModel);
        out["p90Ms"] = bench::percentile(toModel, 0.9);
        out["worstMs"] = *std::max_element(toModel.begin(), toModel.end());
        // Until the keystroke was handled on the GUI thread (the read itself goes on elsewhere).
        out["handledMedianMs"] = bench::median(toView);
        out["handledWorstMs"] = *std::max_element(toView.begin(), toView.end());
        if (!toFrame.empty()) {
            out["frameMedianMs"] = bench::median(toFrame);
            out["frameP90Ms"] = bench::percentile(toFrame, 0.9);
            out["frameWorstMs"] = *std::max_element(toFrame.begin(), toFrame.end());
        }
        out["listedRows"] = listedAtStart;
        out["listedRowsBytes"] = listedBytes;
        out["listedBytesPerRow"] =
            listedAtStart > 0 ? static_cast<double>(listedBytes) / listedAtStart : 0;
        out["maxResidentMB"] = maxResidentMB();
        out["logBytes"] = fs::file_size(file);
        out["writeLogSeconds"] = writeSeconds;
        out["firstOpenMs"] = openMs; // adds the indexes to a log without them
        out["words"] = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < typed.size(); ++i)
            out["words"].push_back({{"typed", typed[i]}, {"listed", listedAfter[i]}});
        std::cout << out.dump(2) << std::endl;
        corvella::DCPDatabase::shared().close();
    } catch (const std::exception &error) {
        std::cerr << "deliveries_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
