// Validates a package through the Validate tab (its view model, bridge and QML view in an offscreen
// window) and through the engine alone, and prints one JSON object: the wall time of both, the
// tab's cost over the engine, the longest the GUI thread went without serving a 10 ms timer, and
// how many progress updates reached the view in any one second.
//
// Usage: validate_tab_bench [--size BYTES] [--files N] [--runs K] [--no-view] [FOLDER]
// Without FOLDER a synthetic package (BYTES of random data, 4 GB by default, over N assets, 8 by
// default, with a correct asset map and packing list) is made in a temporary folder and removed
// after. The first run only warms the page cache; then engine-alone and tab runs alternate.

#include "AppState.h"
#include "ByteCount.h"
#include "DCPDatabase.h"
#include "Statistics.h"
#include "SyntheticPackage.h"
#include "TestHome.h"
#include "ValidateViewModel.h"
#include "ValidationEngine.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(Corvella_ValidatePlugin)
Q_IMPORT_QML_PLUGIN(Corvella_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_StatePlugin)
Q_IMPORT_QML_PLUGIN(Corvella_LabelsPlugin)

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Fires every 10 ms on the GUI thread and keeps the longest gap between two firings: how long the
// thread was busy with something else at worst.
class LatencyProbe
{
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_maxGapNs = std::max(m_maxGapNs, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_maxGapNs = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap beyond the timer's own 10 ms, in milliseconds.
    double stop()
    {
        m_timer.stop();
        return std::max<double>(0, static_cast<double>(m_maxGapNs) / 1e6 - 10.0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGapNs = 0;
};

struct RunResult
{
    double seconds = 0;
    double maxGuiGapMs = 0;
    int progressUpdates = 0;
    int maxUpdatesInOneSecond = 0;
    std::string verdict;
};

// The most timestamps that fall in any half-open window [t, t + 1 s).
int maxInOneSecond(const std::vector<double> &times)
{
    int best = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= 1.0)
            ++first;
        best = std::max(best, static_cast<int>(last - first + 1));
    }
    return best;
}

RunResult runEngineAlone(const fs::path &folder, LatencyProbe &probe)
{
    RunResult result;
    QEventLoop loop;
    QObject context;
    bool valid = false;
    probe.start();
    const auto start = Clock::now();
    QThreadPool::globalInstance()->start([&] {
        const corvella::ValidationReport report = corvella::validateDCP(folder, false);
        QMetaObject::invokeMethod(
            &context,
            [&, ok = report.valid] {
                valid = ok;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.maxGuiGapMs = probe.stop();
    result.verdict = valid ? "valid" : "invalid";
    return result;
}

RunResult runThroughTab(ValidateViewModel &vm, LatencyProbe &probe)
{
    RunResult result;
    std::vector<double> updateTimes;
    const auto start = Clock::now();
    const auto connection = QObject::connect(&vm, &ValidateViewModel::progLabelChanged, [&] {
        if (!vm.progLabel().isEmpty())
            updateTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    });
    QEventLoop loop;
    probe.start();
    vm.startValidation([&loop] { loop.quit(); });
    loop.exec();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.maxGuiGapMs = probe.stop();
    QObject::disconnect(connection);
    result.progressUpdates = static_cast<int>(updateTimes.size());
    result.maxUpdatesInOneSecond = maxInOneSecond(updateTimes);
    const auto verdict = vm.bannerOK();
    result.verdict = !verdict ? "none" : (*verdict ? "valid" : "invalid");
    return result;
}

int usage()
{
    std::cerr << "usage: validate_tab_bench [--size BYTES] [--files N] [--runs K] [--no-view] "
                 "[FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t size = 4'000'000'000ULL;
    int files = 8;
    int runs = 3;
    bool withView = true;
    std::optional<fs::path> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            const auto parsed = bench::parseByteCount(argv[++i]);
            if (!parsed)
                return usage();
            size = *parsed;
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-view") {
            withView = false;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            folder = arg;
        }
    }

    // Settings and the delivery log of this run stay in a temporary folder, as in the tests.
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    corvella::DCPDatabase::shared().open(
        fs::path(home.filePath(QStringLiteral("deliveries.db")).toStdString()));
    AppState state([] { return Ext2DepsStatus{true, true, true}; });

    try {
        if (!folder) {
            folder = fs::path(home.path().toStdString()) /
                     "Bench_FTR_F_EN-XX_51_2K_STU_20240101_FAC_SMPTE_OV";
            bench::SyntheticPackage{
                .totalBytes = size, .assetCount = files, .assetSuffix = "_picture.mxf"}
                .write(*folder);
        }

        // The tab as the window shows it, or the view model alone.
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        std::unique_ptr<ValidateViewModel> bareModel;
        ValidateViewModel *vm = nullptr;
        if (withView) {
            engine.loadData(R"(
                import QtQuick
                import Corvella.Validate
                Window {
                    readonly property alias tab: tab
                    width: 1100; height: 700; visible: true
                    ValidateTab { id: tab; anchors.fill: parent }
                })");
            if (engine.rootObjects().isEmpty())
                throw std::runtime_error("the Validate tab did not load");
            QObject *tab = engine.rootObjects().front()->property("tab").value<QObject *>();
            vm = tab ? tab->property("vm").value<ValidateViewModel *>() : nullptr;
            if (!vm)
                throw std::runtime_error("the Validate tab has no view model");
        } else {
            bareModel = std::make_unique<ValidateViewModel>();
            vm = bareModel.get();
        }
        vm->useFolder(QUrl::fromLocalFile(QString::fromStdString(folder->string())));

        LatencyProbe probe;
        runEngineAlone(*folder, probe); // warms the page cache
        std::vector<RunResult> engineRuns;
        std::vector<RunResult> tabRuns;
        for (int i = 0; i < runs; ++i) {
            engineRuns.push_back(runEngineAlone(*folder, probe));
            tabRuns.push_back(runThroughTab(*vm, probe));
        }

        const auto field = [](const std::vector<RunResult> &list, auto member) {
            std::vector<double> values;
            for (const RunResult &r : list)
                values.push_back(static_cast<double>(r.*member));
            return values;
        };
        const double engineSeconds = bench::median(field(engineRuns, &RunResult::seconds));
        const double tabSeconds = bench::median(field(tabRuns, &RunResult::seconds));
        const auto tabGaps = field(tabRuns, &RunResult::maxGuiGapMs);
        const auto engineGaps = field(engineRuns, &RunResult::maxGuiGapMs);
        const auto perSecond = field(tabRuns, &RunResult::maxUpdatesInOneSecond);
        const std::uint64_t bytes = [&] {
            std::uint64_t total = 0;
            std::error_code ignored;
            for (const auto &entry : fs::directory_iterator(*folder, ignored))
                total += entry.is_regular_file(ignored) ? entry.file_size(ignored) : 0;
            return total;
        }();

        nlohmann::ordered_json out;
        out["package"] = folder->string();
        out["bytes"] = bytes;
        out["assets"] = vm->assets()->count();
        out["withView"] = withView;
        out["runs"] = runs;
        out["engineAloneSeconds"] = field(engineRuns, &RunResult::seconds);
        out["throughTabSeconds"] = field(tabRuns, &RunResult::seconds);
        out["engineAloneMedianSeconds"] = engineSeconds;
        out["throughTabMedianSeconds"] = tabSeconds;
        out["tabOverheadPercent"] = engineSeconds > 0 ? (tabSeconds / engineSeconds - 1) * 100 : 0;
        out["tabHashMBps"] = tabSeconds > 0 ? static_cast<double>(bytes) / tabSeconds / 1e6 : 0;
        out["maxGuiGapMsThroughTab"] = *std::max_element(tabGaps.begin(), tabGaps.end());
        out["maxGuiGapMsEngineAlone"] = *std::max_element(engineGaps.begin(), engineGaps.end());
        out["progressUpdatesPerRun"] = field(tabRuns, &RunResult::progressUpdates);
        out["maxProgressUpdatesInOneSecond"] =
            *std::max_element(perSecond.begin(), perSecond.end());
        out["verdicts"] = nlohmann::ordered_json::array();
        for (const RunResult &r : tabRuns)
            out["verdicts"].push_back(r.verdict);
        std::cout << out.dump(2) << std::endl;
    } catch (const std::exception &error) {
        std::cerr << "validate_tab_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
