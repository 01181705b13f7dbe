// A whole delivery of a synthetic package onto a loop device through the Deliver tab (its view
// model and QML view in an offscreen window), then the same work without it on the same data:
// `cp -r` onto the same drive (and the sync that puts it there), a hash list of the source, a hash
// list of that copy read back from the drive, and MD5 alone. Prints one JSON object: seconds per
// step, bytes, the rates of the copy and both hash steps beside cp and MD5, the run against
// (cp + sync + two hash-list passes), and the longest the GUI thread went without serving a timer.
//
// Usage: delivery_bench [--size BYTES] [--files N] [--format ext2|ext3|exFAT] [--fuse2fs]
// BYTES of random data (1 GB by default) over N assets (8 by default). Needs root (the drive is a
// loop device backed by a file in a temporary folder, erased by the drive tools as ext2 unless
// --format names another; --fuse2fs mounts ext2/ext3 with fuse2fs instead of the kernel). Also
// prints what making the list read the drive added: the check that no page of the copy is left in
// memory ("readBackCheckSeconds", timed on the cp copy) and the administrator run that drops a
// FUSE drive's device cache for an ordinary user ("adminReadBackSeconds", done here as root
// without a password prompt, on the cache as the list of the cp copy left it; 0 on a kernel
// mount, which needs none).

#include "AppState.h"
#include "ByteCount.h"
#include "DeliverViewModel.h"
#include "DeliveryRunGuard.h"
#include "DriveFlush.h"
#include "Ext2Manager.h"
#include "FileReading.h"
#include "LatencyProbe.h"
#include "LoopDevice.h"
#include "MediaHashList.h"
#include "SyntheticPackage.h"
#include "TabWindow.h"
#include "TemporaryFolder.h"
#include "TestHome.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

Q_IMPORT_QML_PLUGIN(Corvella_DeliverPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_StatePlugin)
Q_IMPORT_QML_PLUGIN(Corvella_LabelsPlugin)

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Work> double timed(Work work)
{
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

void run(const std::vector<std::string> &arguments)
{
    const ProcessResult result = Ext2Manager::runProcess(arguments);
    if (result.status != 0)
        throw std::runtime_error(arguments.front() + ": " + result.output);
}

// When each pipeline step started and ended, from the model's step states.
class StepClock
{
public:
    explicit StepClock(DeliverViewModel &vm) : m_vm(vm)
    {
        QObject::connect(&vm, &DeliverViewModel::stepStatesChanged, [this] { look(); });
    }
    void start() { m_start = Clock::now(); }
    double startOf(DeliverStep step) const { return m_started.at(step.rawValue()); }
    double endOf(DeliverStep step) const { return m_ended.at(step.rawValue()); }
    double length(DeliverStep step) const { return endOf(step) - startOf(step); }

private:
    void look()
    {
        const double now = secondsSince(m_start);
        for (const DeliverStep step :
             {DeliverStep::format, DeliverStep::sourceHash, DeliverStep::copy,
              DeliverStep::destHash, DeliverStep::verify}) {
            const auto kind = m_vm.stepState(step).kind();
            if (kind == DeliverStepState::Kind::running)
                m_started.try_emplace(step.rawValue(), now);
            else if (kind != DeliverStepState::Kind::pending)
                m_ended.try_emplace(step.rawValue(), now);
        }
    }

    DeliverViewModel &m_vm;
    Clock::time_point m_start = Clock::now();
    std::map<int, double> m_started;
    std::map<int, double> m_ended;
};

int usage()
{
    std::cerr << "usage: delivery_bench [--size BYTES] [--files N] [--format ext2|ext3|exFAT] "
                 "[--fuse2fs]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t size = 1'000'000'000ULL;
    int files = 8;
    std::string driveFormat = "ext2";
    bool fuse2fs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            const auto parsed = bench::parseByteCount(argv[++i]);
            if (!parsed || *parsed == 0)
                return usage();
            size = *parsed;
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--format" && i + 1 < argc) {
            driveFormat = argv[++i];
            if (driveFormat != "ext2" && driveFormat != "ext3" && driveFormat != "exFAT")
                return usage();
        } else if (arg == "--fuse2fs") {
            fuse2fs = true;
        } else {
            return usage();
        }
    }
    // Output piped into a reader that stops early must not end the run before its drive is
    // detached.
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::string why = LoopDevice::whyUnavailable(); !why.empty()) {
        std::cout << nlohmann::json{{"error", why}}.dump(2) << "\n";
        return 2;
    }

    // Settings of this run stay in a temporary folder.
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 1;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppState state([] { return Ext2Manager::checkDependencies(); });

    try {
        bench::TemporaryFolder temporary("delivery_bench");
        const fs::path source = temporary.path() / "BenchFilm_FTR_F_EN-XX_51_2K_STU_20240101";
        bench::SyntheticPackage{.totalBytes = size, .assetCount = files}.write(source);
        const std::vector<fs::path> sourceFiles = bench::regularFiles(source);
        std::uint64_t bytes = 0;
        for (const fs::path &file : sourceFiles)
            bytes += fs::file_size(file);
        // The drive holds the delivery and, after it, the cp of the same package.
        LoopDevice drive(temporary.path(),
                         static_cast<std::int64_t>(bytes * 2 + bytes / 4 + 256 * 1024 * 1024));
        if (!drive.isAttached())
            throw std::runtime_error("cannot attach a loop device: " + drive.error());
        qputenv("CORVELLA_TEST_DISKS", QByteArray::fromStdString(drive.device()));

        QQmlApplicationEngine engine;
        QQuickItem *tab = bench::showTab(engine, QStringLiteral("Corvella.Deliver"),
                                         QStringLiteral("DeliverTab"));
        auto *vm = qobject_cast<DeliverViewModel *>(tab->property("vm").value<QObject *>());
        if (!vm)
            throw std::runtime_error("the Deliver tab has no view model");

        if (fuse2fs) {
            DriveOperations operations = DriveOperations::system();
            operations.mount = [](const DiskInfo &disk, DriveFormat) {
                return Ext2Manager::mountExt(disk.bsdName, Ext2Manager::ExtDriver::fuse);
            };
            vm->setDriveOperations(operations);
        }
        vm->setSelectedFormatText(QString::fromStdString(driveFormat));
        vm->useSource(QUrl::fromLocalFile(QString::fromStdString(source.string())));
        const bool listed = QTest::qWaitFor(
            [&] {
                for (std::size_t i = 0; i < vm->availableDisks().size(); ++i)
                    if (vm->availableDisks()[i].bsdName == drive.name()) {
                        vm->selectDisk(static_cast<int>(i));
                        return true;
                    }
                if (vm->listingsInProgress() == 0)
                    vm->refreshDisks();
                return false;
            },
            30000);
        if (!listed)
            throw std::runtime_error("the loop device is not offered");

        bench::readAll(sourceFiles); // the source is read from memory, as in every figure here
        StepClock steps(*vm);
        bench::LatencyProbe probe;
        probe.start();
        steps.start();
        const auto runStart = Clock::now();
        vm->startDelivery();
        if (!QTest::qWaitFor([] { return !DeliveryRunGuard::instance().isBusy(); }, 3600 * 1000))
            throw std::runtime_error("the delivery did not end");
        const double runSeconds = secondsSince(runStart);
        const double maxStallMs = probe.stop();
        if (!vm->compareMatched())
            throw std::runtime_error("the delivery did not verify");
        const fs::path mount(vm->mountPoint().toLocalFile().toStdString());

        // The same work without the tab, on the same data and drive.
        const fs::path cpCopy = mount / "cp-copy";
        const double cpSeconds = timed([&] {
            run({"cp", "-r", source.string(), cpCopy.string()});
        });

        const double syncSeconds = timed([&] { run({"sync", "-f", cpCopy.string()}); });
        const double mhlSourceSeconds =
            timed([&] { corvella::generateMHL(source, "bench-source.mhl"); });
        fs::remove(source / "bench-source.mhl");
        flushToDrive(cpCopy, drive.name()); // read back from the drive, as the destination list is
        const double mhlDriveSeconds =
            timed([&] { corvella::generateMHL(cpCopy, "bench-destination.mhl"); });
        // What reading the drive back added: the administrator run that drops a FUSE drive's
        // device cache for an ordinary user, timed with the cache as the list of the copy left it
        // (full of the copy), and the check that no page of the copy is left in memory.
        const std::string device = mountedDevice(cpCopy);
        const std::vector<LinuxBlockDevices::MountInfo> mounts = mountTable();
        const bool inUserSpace = std::any_of(
            mounts.begin(), mounts.end(), [&](const LinuxBlockDevices::MountInfo &entry) {
                return entry.target == mount.string() && entry.fstype.rfind("fuse", 0) == 0;
            });
        const double adminReadBackSeconds = inUserSpace ? timed([&] {
            Ext2Manager::dropDeviceCache(drive.name(), fs::path(device).filename().string());
        })
                                                        : 0.0;
        // Here on pages the list has just read (the delivery asks once they are dropped), which
        // takes mincore longer.
        const double readBackCheckSeconds = timed([&] {
            for (const fs::path &file : bench::regularFiles(cpCopy))
                hasCachedPages(file);
        });
        const double md5Seconds = bench::md5Seconds(sourceFiles);

        const double format = steps.length(DeliverStep::format);
        const double mount_ =
            steps.startOf(DeliverStep::sourceHash) - steps.endOf(DeliverStep::format);
        const double pipeline = runSeconds - format - mount_;
        const double baseline = cpSeconds + syncSeconds + mhlSourceSeconds + mhlDriveSeconds;
        const auto rate = [bytes](double seconds) {
            return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0;
        };
        const nlohmann::json result = {
            {"format", driveFormat + (fuse2fs ? " (fuse2fs)" : "")},
            {"mountType", inUserSpace ? "fuse" : "kernel"},
            {"bytes", bytes},
            {"files", sourceFiles.size()},
            {"seconds",
             {{"format", format},
              {"mount", mount_},
              {"sourceHash", steps.length(DeliverStep::sourceHash)},
              {"copy", steps.length(DeliverStep::copy)},
              {"destHash", steps.length(DeliverStep::destHash)},
              {"verify", steps.length(DeliverStep::verify)},
              {"total", runSeconds}}},
            {"copyMBps", rate(steps.length(DeliverStep::copy))},
            {"sourceHashMBps", rate(steps.length(DeliverStep::sourceHash))},
            {"destHashMBps", rate(steps.length(DeliverStep::destHash))},
            {"cpMBps", rate(cpSeconds)},
            {"cpWithSyncMBps", rate(cpSeconds + syncSeconds)},
            {"mhlSourceMBps", rate(mhlSourceSeconds)},
            {"mhlFromDriveMBps", rate(mhlDriveSeconds)},
            {"md5MBps", rate(md5Seconds)},
            {"baselineSeconds", baseline},
            // Against cp, its sync and the two hash lists; format and mount have no counterpart.
            {"runOverBaseline", runSeconds / baseline},
            {"pipelineOverBaseline", pipeline / baseline},
            {"readBackCheckSeconds", readBackCheckSeconds},
            {"adminReadBackSeconds", adminReadBackSeconds},
            // Both against the whole delivery.
            {"readBackShare", (readBackCheckSeconds + adminReadBackSeconds) / runSeconds},
            {"guiMaxStallMs", maxStallMs},
            {"guiStallsOver16Ms", probe.gapsOver16Ms()},
        };
        std::cout << result.dump(2) << "\n";
    } catch (const std::exception &error) {
        std::cerr << "delivery_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
