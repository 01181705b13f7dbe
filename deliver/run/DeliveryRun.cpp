/*
 * Carries out a delivery as a chain of steps: check the source, format, mount, hash the source,
 * copy, flush and hash the destination, compare. Each step hands its slow work to detach, which
 * runs it on a pool thread and brings the outcome back to the run's own thread, where a callback
 * logs it, marks the step and starts the next one. Members are used on the run's thread; workers
 * are handed copies or shared data instead. The first failure ends the chain through finish, which
 * also closes a successful run and has the object delete itself.
 */
#include "DeliveryRun.h"

#include "DeliveryRunGuard.h"
#include "DriveFlush.h"
#include "Ext2Manager.h"
#include "MediaHashList.h"
#include "PackingListMismatch.h"
#include "SourceCheck.h"
#include "ValueTexts.h"

#include <QFile>
#include <QThreadPool>

#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;
using corvella::GeneratedMHL;
using corvella::MHLCompareResult;
using corvella::MHLEntry;
using LogColor = DeliveryRunListener::LogColor;

namespace {

constexpr auto kSourceListName = SourceCheck::sourceListName;
constexpr auto kDestinationListName = SourceCheck::destinationListName;
constexpr int kFormatTickMs = 500;
constexpr std::size_t kMismatchLinesShown = 20;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QString qpath(const fs::path &path)
{
    // Goes through Qt's file name decoding, so the path's raw bytes are read as a file name and
    // not simply taken for UTF-8 text.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// A mount folder that still has a file system of its own on it: an unmounted folder left behind
// must not receive a copy that belongs on the drive.
bool isMountFolder(const fs::path &folder)
{
    struct stat own
    {};
    struct stat parent
    {};
    if (::stat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode))
        return false;
    if (::stat(folder.parent_path().c_str(), &parent) != 0)
        return false;
    // A mounted file system has another device number than the folder above it. The root is its
    // own parent, so there the device is the same and the equal inode number tells it apart.
    return own.st_dev != parent.st_dev || own.st_ino == parent.st_ino;
}

// "✓ Source MHL: source.mhl  (12 files)".
QString writtenListLine(const QString &prefix, const GeneratedMHL &list)
{
    return prefix + qpath(list.location.filename()) + QStringLiteral("  (") +
           QString::number(list.entries.size()) + QStringLiteral(" files)");
}

void createDestinationFolder(const fs::path &mountFolder, const fs::path &destination)
{
    // Has to come before the folders are made: create_directories also makes missing parents, so
    // it would rebuild a vanished mount folder on the computer's own disk and the copy would go
    // there.
    if (!isMountFolder(mountFolder))
        throw std::runtime_error(mountFolder.string() + " is no longer mounted");
    std::error_code error;
    // A destination folder that is already there is no error.
    fs::create_directories(destination, error);
    if (error)
        throw std::runtime_error(error.message());
}

} // namespace

QThreadPool *DeliveryRun::pool()
{
    // Deliberately never destroyed, so quitting does not wait for its threads.
    static QThreadPool *workers = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return workers;
}

// The caller gets no pointer back, as the run owns itself until finish. It has to be called on a
// thread with an event loop, because the ticker and the queued callbacks are served by the thread
// that creates the run.
void DeliveryRun::begin(QObject *listenerObject, DeliveryRunListener *listener, Inputs inputs,
                        DriveOperations operations)
{
    auto *run = new DeliveryRun(listenerObject, listener, std::move(inputs), std::move(operations));
    run->checkStep();
}

DeliveryRun::DeliveryRun(QObject *listenerObject, DeliveryRunListener *listener, Inputs inputs,
                         DriveOperations operations)
    : m_listenerObject(listenerObject), m_listener(listener), m_inputs(std::move(inputs)),
      m_formatName(qs(m_inputs.format.rawValue())), m_operations(std::move(operations))
{
    m_formatTicker.setInterval(kFormatTickMs);
    connect(&m_formatTicker, &QTimer::timeout, this, &DeliveryRun::tickFormat);
}

// Runs work on a pool thread and then done on the run's thread. Work that returns nothing is given
// the value Nothing, so a callback can test success the same way for every step: a value means it
// worked, no value means that error holds the text.
template <typename Work, typename Done> void DeliveryRun::detach(Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    using Value = std::conditional_t<std::is_void_v<Result>, Nothing, Result>;
    // The bare this stays valid while the work runs, because finish is reached from the callbacks,
    // which come after their work has ended.
    pool()->start([this, work, done]() mutable {
        // On the heap and shared, since the queued call runs after this function has returned.
        auto outcome = std::make_shared<Outcome<Value>>();
        // An exception that left a pool thread would end the whole program, so each one is turned
        // into an error text here.
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome->value = Nothing{};
            } else {
                outcome->value = work();
            }
        } catch (const std::exception &error) {
            outcome->error = QString::fromUtf8(error.what());
        } catch (...) {
            outcome->error = QStringLiteral("Unknown error");
        }
        // Queued behind every progress report this work made.
        QMetaObject::invokeMethod(
            this, [done, outcome]() mutable { done(*outcome); }, Qt::QueuedConnection);
    });
}

void DeliveryRun::log(const QString &text, LogColor color)
{
    // Without a listener the run carries on and its reports are dropped; the same holds for the
    // other places that ask for it.
    if (auto *m = listener())
        m->log(text, color);
}

void DeliveryRun::mark(DeliverStep step, DeliverStepState state)
{
    if (auto *m = listener())
        m->setStepState(step, std::move(state));
}

// The log line gets the prefix and the error, the step's state the error alone. This ends the run,
// so a callback has to return right after it and start no further step.
void DeliveryRun::fail(const QString &prefix, DeliverStep step, const QString &error)
{
    log(prefix + error, LogColor::errorRed);
    mark(step, DeliverStepState::failed(error.toStdString()));
    finish();
}

void DeliveryRun::tickFormat()
{
    // Milliseconds shown as whole seconds, rounded: 3400 gives "3s" and 3600 gives "4s".
    if (auto *m = listener())
        m->setProgressLabel(QString::asprintf("Formatting drive\u2026 %.0fs elapsed",
                                              static_cast<double>(m_formatStart.elapsed()) / 1000));
}

// The returned function is called on the worker, so it touches no member there and posts the
// report to the run's thread. The path is converted before posting because the reference may be
// gone by the time the report is handled.
corvella::MHLProgress DeliveryRun::mhlProgressHandler()
{
    return [this](const std::string &relativePath, int done, int count) {
        QMetaObject::invokeMethod(
            this,
            [this, path = qs(relativePath), done, count] {
                if (auto *m = listener())
                    m->applyMHLProgress(path, done, count);
            },
            Qt::QueuedConnection);
    };
}

// Works as the handler for hash lists does. The start time is read when the report is handled, on
// the run's thread, and copyStep has set it before the copy is handed to a worker.
CopyProgress DeliveryRun::copyProgressHandler()
{
    return [this](const std::string &name, std::int64_t copied, std::int64_t total) {
        QMetaObject::invokeMethod(
            this,
            [this, item = qs(name), copied, total] {
                if (auto *m = listener())
                    m->applyCopyProgress(item, copied, total, m_copyStart);
            },
            Qt::QueuedConnection);
    };
}

void DeliveryRun::checkStep()
{
    // Shown on the format step, which waits for it: what cannot be delivered is found while the
    // drive is as it was.
    mark(DeliverStep::format, DeliverStepState::running());
    if (auto *m = listener()) {
        m->setProgress(0, 0);
        m->setProgressLabel(QStringLiteral("Checking the source\u2026"));
    }
    // Captures the one operation and the inputs by value, so the worker reads nothing from the run
    // itself.
    detach(
        [driveSpace = m_operations.driveSpace, disk = m_inputs.disk, driveFormat = m_inputs.format,
         source = m_inputs.source, formatName = m_formatName.toStdString()] {
            // Named by its whole disk, which the format erases and the space is planned for.
            SourceCheck::check(source, driveSpace(disk, driveFormat),
                               "/dev/" + Ext2Manager::wholeDisk(disk.bsdName), formatName);
        },
        [this](const Outcome<Nothing> &checked) {
            if (!checked.value) {
                fail(QStringLiteral("\u2717 Format failed: "), DeliverStep::format, checked.error);
                return;
            }
            formatStep();
        });
}

void DeliveryRun::formatStep()
{
    mark(DeliverStep::format, DeliverStepState::running());
    log(QStringLiteral("Formatting /dev/") + qs(m_inputs.disk.bsdName) + QStringLiteral(" as ") +
            m_formatName + QStringLiteral(" (label: ") + qs(m_inputs.label) +
            QStringLiteral(")\u2026"),
        LogColor::textPrimary);
    // Started before the direct tickFormat call below, which reads it to show the label at once
    // instead of after the first half second.
    m_formatStart.start();
    if (auto *m = listener())
        m->setProgress(0, 0);
    tickFormat();
    m_formatTicker.start();

    detach([format = m_operations.format, disk = m_inputs.disk, driveFormat = m_inputs.format,
            label = m_inputs.label,
            source = m_inputs.source] { return format(disk, driveFormat, label, source); },
           [this](const Outcome<DiskInfo> &outcome) {
               // Comes first, on success and on failure, so that no later tick can write the
               // formatting label over what the next step shows.
               m_formatTicker.stop();
               if (!outcome.value) {
                   fail(QStringLiteral("\u2717 Format failed: "), DeliverStep::format,
                        outcome.error);
                   return;
               }
               log(QStringLiteral("\u2713 Drive formatted as ") + m_formatName + QLatin1Char('.'),
                   LogColor::successGreen);
               mark(DeliverStep::format, DeliverStepState::done());
               // From here on the run works with the disk as the format reported it: the mount
               // takes it whole, and the flush before the destination list takes its bsdName.
               m_formatted = *outcome.value;
               if (auto *m = listener()) {
                   m->setProgress(0, 0);
                   m->setProgressLabel(QStringLiteral("Mounting drive\u2026"));
               }
               log(QStringLiteral("Mounting ") + m_formatName + QStringLiteral(" drive\u2026"),
                   LogColor::textPrimary);
               mountStep();
           });
}

void DeliveryRun::mountStep()
{
    // What the format made, on the disk it checked: the chosen partition may be gone.
    detach([mount = m_operations.mount, formatted = m_formatted,
            driveFormat = m_inputs.format] { return mount(formatted, driveFormat); },
           [this](const Outcome<std::string> &outcome) {
               if (!outcome.value) {
                   // Shown on the copy step: the mount has no step of its own.
                   fail(QStringLiteral("\u2717 Mount failed: "), DeliverStep::copy, outcome.error);
                   return;
               }
               // Set on the run's thread before the next steps begin; copyStep builds the
               // destination from it.
               m_mountPath = *outcome.value;
               if (auto *m = listener())
                   m->setMountPath(m_mountPath);
               log(QStringLiteral("\u2713 Mounted at ") + qs(m_mountPath), LogColor::successGreen);
               sourceHashStep();
           });
}

// Makes the hash list that the verify later compares against, and uses it first to judge the
// package. It runs before the copy, so a package that does not match its packing lists ends the
// run with nothing copied.
void DeliveryRun::sourceHashStep()
{
    mark(DeliverStep::sourceHash, DeliverStepState::running());
    log(QStringLiteral("Generating MHL for source DCP\u2026"), LogColor::textPrimary);
    struct Hashed
    {
        GeneratedMHL list;
        std::vector<corvella::PackingListMismatch> mismatches;
    };
    detach(
        [source = m_inputs.source, progress = mhlProgressHandler()] {
            Hashed hashed{corvella::generateMHL(source, kSourceListName, progress), {}};
            // The package as it is now, not as it was validated: its digests against its
            // packing lists, from the list just made.
            hashed.mismatches = corvella::packingListMismatches(source, hashed.list.entries);
            return hashed;
        },
        [this](const Outcome<Hashed> &outcome) {
            if (!outcome.value) {
                fail(QStringLiteral("\u2717 Source hash failed: "), DeliverStep::sourceHash,
                     outcome.error);
                return;
            }
            // The hashing itself went well here; it is the content that fails the step, so this
            // needs its own branch beside the missing value above.
            if (!outcome.value->mismatches.empty()) {
                failPackingList(outcome.value->mismatches);
                return;
            }
            // Kept for verifyStep, which compares the destination with these entries and does not
            // read the source again.
            m_sourceEntries = outcome.value->list.entries;
            if (auto *m = listener())
                m->setMhlSourceEntries(m_sourceEntries);
            log(writtenListLine(QStringLiteral("\u2713 Source MHL: "), outcome.value->list),
                LogColor::successGreen);
            mark(DeliverStep::sourceHash, DeliverStepState::done());
            copyStep();
        });
}

QString DeliveryRun::packingListLine(const corvella::PackingListMismatch &mismatch)
{
    return qs(mismatch.relativePath) + QStringLiteral(" does not match its packing list: ") +
           qs(mismatch.detail);
}

// The list must not be empty, as its first entry is read without a test.
void DeliveryRun::failPackingList(const std::vector<corvella::PackingListMismatch> &mismatches)
{
    // The first names the failure, as every step's does; the others follow it, as many as the
    // verify shows.
    const QString first = packingListLine(mismatches.front());
    log(QStringLiteral("\u2717 Source hash failed: ") + first, LogColor::errorRed);
    const std::size_t shown = std::min(mismatches.size(), kMismatchLinesShown);
    // Starts at 1 because the first mismatch is already in the headline: 25 mismatches give that
    // line and 19 more, 20 in all.
    for (std::size_t i = 1; i < shown; ++i)
        log(QStringLiteral("  ") + packingListLine(mismatches[i]), LogColor::errorRed);
    mark(DeliverStep::sourceHash, DeliverStepState::failed(first.toStdString()));
    finish();
}

void DeliveryRun::copyStep()
{
    const fs::path mountFolder(m_mountPath);
    // The package keeps its folder name on the drive: source "/films/Feature" and mount folder
    // "/mnt/drive" give "/mnt/drive/Feature".
    m_destination = mountFolder / m_inputs.source.filename();
    // Made on a worker, as everything that touches the drive.
    detach([mountFolder,
            destination = m_destination] { createDestinationFolder(mountFolder, destination); },
           [this](const Outcome<Nothing> &created) {
               // The copy step is marked running only once the folder exists, so a failure here
               // takes it straight from pending to failed.
               if (!created.value) {
                   fail(QStringLiteral("\u2717 Could not create destination folder: "),
                        DeliverStep::copy, created.error);
                   return;
               }
               mark(DeliverStep::copy, DeliverStepState::running());
               log(QStringLiteral("Copying DCP to ") + qpath(m_destination) +
                       QStringLiteral("\u2026"),
                   LogColor::textPrimary);
               // Has to start before the work is handed over, since each progress report passes
               // this time on to the listener.
               m_copyStart.start();
               // Started from the first callback, not beside it, so the copy cannot begin before
               // its folder is there.
               detach([copy = m_operations.copyDirectory, source = m_inputs.source,
                       destination = m_destination,
                       progress = copyProgressHandler()] { copy(source, destination, progress); },
                      [this](const Outcome<Nothing> &copied) {
                          if (!copied.value) {
                              fail(QStringLiteral("\u2717 Copy failed: "), DeliverStep::copy,
                                   copied.error);
                              return;
                          }
                          log(QStringLiteral("\u2713 Copy complete."), LogColor::successGreen);
                          mark(DeliverStep::copy, DeliverStepState::done());
                          destinationHashStep();
                      });
           });
}

void DeliveryRun::destinationHashStep()
{
    mark(DeliverStep::destHash, DeliverStepState::running());
    log(QStringLiteral("Generating MHL for destination\u2026"), LogColor::textPrimary);
    // Writing the copy out can take a while on a slow drive; it measures nothing.
    if (auto *m = listener()) {
        // 0 of 0 stands for work without a measure; the reports of the hashing that follows the
        // flush replace it.
        m->setProgress(0, 0);
        m->setProgressLabel(QStringLiteral("Writing the copy out to the drive\u2026"));
    }
    detach(
        [destination = m_destination, disk = m_formatted.bsdName, progress = mhlProgressHandler()] {
            // The list must read what the drive holds, not what is still in memory.
            flushToDrive(destination, disk);
            return corvella::generateMHL(destination, kDestinationListName, progress);
        },
        [this](const Outcome<GeneratedMHL> &outcome) {
            if (!outcome.value) {
                fail(QStringLiteral("\u2717 Destination hash failed: "), DeliverStep::destHash,
                     outcome.error);
                return;
            }
            log(writtenListLine(QStringLiteral("\u2713 Destination MHL: "), *outcome.value),
                LogColor::successGreen);
            mark(DeliverStep::destHash, DeliverStepState::done());
            verifyStep(outcome.value->entries);
        });
}

// The source list is written into the package before the copy and the destination list into the
// copy, so either could show up as a difference that the package does not have. The whole relative
// path is compared, so a file of the same name in a subfolder stays in the comparison.
std::vector<MHLEntry> DeliveryRun::withoutRunLists(std::vector<MHLEntry> entries)
{
    std::erase_if(entries, [](const MHLEntry &entry) {
        return entry.relativePath == kSourceListName || entry.relativePath == kDestinationListName;
    });
    return entries;
}

QString DeliveryRun::mismatchLine(const MHLCompareResult::Mismatch &mismatch)
{
    using Kind = MHLCompareResult::Mismatch::Kind;
    const QString path = qs(mismatch.path);
    // The labels are padded to one width, so the paths line up in a fixed-width font. Only a size
    // difference adds the two sizes.
    switch (mismatch.kind) {
    case Kind::missing:
        return QStringLiteral("  MISSING: ") + path;
    case Kind::extra:
        return QStringLiteral("  EXTRA:   ") + path;
    case Kind::hashDiffer:
        return QStringLiteral("  HASH \u2260:  ") + path;
    case Kind::sizeDiffer:
        return QStringLiteral("  SIZE \u2260:  ") + path + QStringLiteral("  src=") +
               qs(corvella::formatBytes(mismatch.srcSize)) + QStringLiteral(" dst=") +
               qs(corvella::formatBytes(mismatch.dstSize));
    }
    // Reached only by a kind outside the four above; the bare path is still shown.
    return path;
}

LogColor DeliveryRun::mismatchColor(const MHLCompareResult::Mismatch &mismatch)
{
    // The colour is all that differs: an extra file fails the verify like any other mismatch.
    return mismatch.kind == MHLCompareResult::Mismatch::Kind::extra ? LogColor::warningAmber
                                                                    : LogColor::errorRed;
}

void DeliveryRun::verifyStep(std::vector<MHLEntry> destinationEntries)
{
    mark(DeliverStep::verify, DeliverStepState::running());
    log(QStringLiteral("Comparing source \u2194 destination checksums\u2026"),
        LogColor::textPrimary);
    // Only the two lists this run wrote are left out; a hash list that came with the package is
    // compared like any file.
    std::vector<MHLEntry> source = withoutRunLists(std::move(m_sourceEntries));
    std::vector<MHLEntry> destination = withoutRunLists(std::move(destinationEntries));
    // 12 entries give 12.0. An empty list gives 1.0, so the bar can still go from empty to full
    // and does not fall back to 0 of 0.
    const double total = source.empty() ? 1.0 : static_cast<double>(source.size());
    if (auto *m = listener()) {
        m->setProgress(0, total);
        m->setProgressLabel(QStringLiteral("Comparing checksums\u2026"));
    }
    // On a worker like every step, although it only reads memory: a package of many thousand
    // files would hold the window for more than a frame.
    auto lists = std::make_shared<std::pair<std::vector<MHLEntry>, std::vector<MHLEntry>>>(
        std::move(source), std::move(destination));
    // The lists are shared so that copying the work on its way to the pool copies a pointer and
    // not thousands of entries.
    detach([lists] { return corvella::compareMHL(lists->first, lists->second); },
           [this, total](const Outcome<MHLCompareResult> &outcome) {
               // Only memory can run out here; never shown as a match.
               if (!outcome.value) {
                   fail(QStringLiteral("\u2717 Verify failed: "), DeliverStep::verify,
                        outcome.error);
                   return;
               }
               applyComparison(*outcome.value, total);
           });
}

void DeliveryRun::applyComparison(const MHLCompareResult &result, double total)
{
    const QString summary = qs(result.summary());
    if (auto *m = listener()) {
        // The bar is filled and the full result handed over for a match and a mismatch alike,
        // before the two part below.
        m->setProgress(total, total);
        m->setCompareResult(result);
    }
    // The list of mismatches decides the outcome; the summary is only text to show.
    if (!result.mismatches.empty()) {
        log(summary, LogColor::errorRed);
        // The log stops at 20 lines below the summary, so 25 mismatches leave 5 out; the listener
        // has them all from the result.
        const std::size_t shown = std::min(result.mismatches.size(), kMismatchLinesShown);
        for (std::size_t i = 0; i < shown; ++i)
            log(mismatchLine(result.mismatches[i]), mismatchColor(result.mismatches[i]));
        mark(DeliverStep::verify, DeliverStepState::failed(summary.toStdString()));
        finish();
        // Returning here leaves the hash lists where they are; they are removed after a match
        // only.
        return;
    }
    log(summary, LogColor::successGreen);
    mark(DeliverStep::verify, DeliverStepState::done());
    // The three lists go, each on its own; one that cannot be removed is left and the delivery
    // stands. Off the GUI thread, since a slow drive can take its time over an unlink.
    detach(
        [lists = std::vector<fs::path>{m_inputs.source / kSourceListName,
                                       m_destination / kDestinationListName,
                                       m_destination / kSourceListName}] {
            for (const fs::path &list : lists) {
                std::error_code ignored;
                // The overload with an error code does not throw when a removal fails, so the loop
                // goes on to the next list.
                fs::remove(list, ignored);
            }
        },
        [this](const Outcome<Nothing> &) { finish(); });
}

// The single end of a run, after success or failure. The listener hears of it before the guard is
// released. Deletion is left to the event loop because this is called from inside the run's own
// callbacks, which still have to return through the object.
void DeliveryRun::finish()
{
    // Does no harm when the ticker has already stopped, or was never started because the source
    // check failed.
    m_formatTicker.stop();
    if (auto *m = listener())
        m->finishRun();
    DeliveryRunGuard::instance().release();
    deleteLater();
}
