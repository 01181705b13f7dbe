// The Deliveries tab's states for the smoke test and the screenshots: an empty log, a log with
// rows, a search, a selection, the delete confirmation, a delete that could not be done, the
// detail sheet (with and without a stored report), the save dialog, the export alerts (written,
// not written, the log not read), the question before replacing a file, a read waiting for
// another program's lock, one that failed, and a damaged log.
#include "DeliveriesFixture.h"

#if CORVELLA_SMOKE_DELIVERIES

#include "../HeldLock.h"
#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "DCPDatabase.h"
#include "DeliveriesViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <memory>

namespace {

using namespace deliveriesfixture;

void showSample(SmokeHarness &h)
{
    useSampleLog();
    h.selectTab(3);
    waitForList(h);
}

// Another program holds the log's exclusive lock until the scene ends; a read waits up to `wait`.
void lockTheLog(SmokeHarness &h, const QString &log, std::chrono::milliseconds wait)
{
    using corvella::DCPDatabase;
    DCPDatabase::shared().setBusyTimeout(wait);
    auto lock = std::make_shared<HeldLock>(QFile::encodeName(log).toStdString(), "EXCLUSIVE");
    h.atTeardown([lock] {
        lock->release();
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
    });
}

// The sample log listed, then locked by another program, then Refresh.
DeliveriesViewModel *refreshWhileLocked(SmokeHarness &h, std::chrono::milliseconds wait)
{
    const QString log = useSampleLog();
    h.selectTab(3);
    waitForList(h);
    lockTheLog(h, log, wait);
    h.click(h.findItem(QStringLiteral("refreshButton")));
    return viewModel(h);
}

const SmokeSceneRegistration empty("deliveries-1-empty", [](SmokeHarness &h) {
    useEmptyLog();
    h.selectTab(3);
    waitForList(h);
});

const SmokeSceneRegistration rows("deliveries-2-rows", showSample);

const SmokeSceneRegistration search("deliveries-3-search", [](SmokeHarness &h) {
    showSample(h);
    if (DeliveriesViewModel *vm = viewModel(h)) {
        vm->setSearch(QStringLiteral("cinema"));
        vm->setResultFilter(QStringLiteral("Valid"));
    }
    waitForList(h);
});

const SmokeSceneRegistration picker("deliveries-3b-result-picker", [](SmokeHarness &h) {
    showSample(h);
    h.click(h.findItem(QStringLiteral("resultPicker")));
});

const SmokeSceneRegistration selection("deliveries-4-selection", [](SmokeHarness &h) {
    showSample(h);
    clickRow(h, 1);
    clickRow(h, 3, Qt::ShiftModifier);
    clickRow(h, 6, Qt::ControlModifier);
});

const SmokeSceneRegistration confirm("deliveries-5-delete-confirm", [](SmokeHarness &h) {
    showSample(h);
    clickRow(h, 1);
    clickRow(h, 3, Qt::ShiftModifier);
    h.click(h.findItem(QStringLiteral("deleteButton")));
});

const SmokeSceneRegistration deleteFailed("deliveries-5b-delete-failed", [](SmokeHarness &h) {
    using corvella::DCPDatabase;
    const QString log = useSampleLog();
    h.selectTab(3);
    waitForList(h);
    DeliveriesViewModel *vm = viewModel(h);
    if (!vm)
        return;
    // Another program holds the log's lock for longer than a delete waits.
    DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(200));
    auto lock = std::make_shared<HeldLock>(QFile::encodeName(log).toStdString(), "IMMEDIATE");
    h.atTeardown([lock] {
        lock->release();
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
    });
    clickRow(h, 1);
    QSignalSpy finished(vm, &DeliveriesViewModel::deleteFinished);
    vm->deleteSelected();
    static_cast<void>(finished.wait(10000));
    waitForList(h);
});

// The sheet opens once its row has been read.
void openDetail(SmokeHarness &h, int row)
{
    showSample(h);
    DeliveriesViewModel *vm = viewModel(h);
    if (!vm)
        return;
    QSignalSpy opened(vm, &DeliveriesViewModel::detailOpened);
    doubleClickRow(h, row); // which lets events run: the row may be there already
    if (opened.isEmpty())
        static_cast<void>(opened.wait(10000));
    h.settle();
}

const SmokeSceneRegistration detail("deliveries-6-detail",
                                    [](SmokeHarness &h) { openDetail(h, 0); });

const SmokeSceneRegistration noReport("deliveries-7-detail-no-report",
                                      [](SmokeHarness &h) { openDetail(h, kNoReportRow); });

const SmokeSceneRegistration saveDialog("deliveries-8-export-dialog", [](SmokeHarness &h) {
    showSample(h);
    const HomeFolder home(temporaryPath(QStringLiteral("home")));
    h.click(h.findItem(QStringLiteral("exportButton")));
});

// Exports the listed rows to the file and waits until the alert says how it went.
void exportTo(SmokeHarness &h, const QString &file)
{
    DeliveriesViewModel *vm = viewModel(h);
    if (!vm)
        return;
    QSignalSpy finished(vm, &DeliveriesViewModel::exportFinished);
    vm->exportCSV(QUrl::fromLocalFile(file));
    static_cast<void>(finished.wait(10000));
    h.settle();
}

const SmokeSceneRegistration exported("deliveries-9a-exported", [](SmokeHarness &h) {
    showSample(h);
    exportTo(h, temporaryPath(QStringLiteral("deliveries.csv")));
});

const SmokeSceneRegistration exportFailed("deliveries-9b-export-failed", [](SmokeHarness &h) {
    showSample(h);
    exportTo(h, QStringLiteral("/no-such-folder/deliveries.csv"));
});

// Nothing is written while the log cannot be read whole.
const SmokeSceneRegistration exportUnread("deliveries-9d-export-log-locked", [](SmokeHarness &h) {
    const QString log = useSampleLog();
    h.selectTab(3);
    waitForList(h);
    lockTheLog(h, log, std::chrono::milliseconds(200));
    exportTo(h, temporaryPath(QStringLiteral("deliveries.csv")));
});

const SmokeSceneRegistration waiting("deliveries-10-read-waiting", [](SmokeHarness &h) {
    if (DeliveriesViewModel *vm = refreshWhileLocked(h, std::chrono::milliseconds(5000)))
        static_cast<void>(QTest::qWaitFor([vm] { return vm->logWaiting(); }, 3000));
    h.settle();
});

const SmokeSceneRegistration readFailed("deliveries-11-read-failed", [](SmokeHarness &h) {
    refreshWhileLocked(h, std::chrono::milliseconds(300));
    waitForList(h);
});

const SmokeSceneRegistration damaged("deliveries-12-damaged-log", [](SmokeHarness &h) {
    useDamagedLog();
    h.selectTab(3);
    waitForList(h);
});

const SmokeSceneRegistration replaceQuestion("deliveries-9c-replace-question", [](SmokeHarness &h) {
    showSample(h);
    const QString file = temporaryPath(QStringLiteral("march.csv"));
    QFile there(file);
    if (there.open(QIODevice::WriteOnly))
        there.write("an older export\n");
    there.close();
    if (DeliveriesViewModel *vm = viewModel(h))
        vm->exportCSV(QUrl::fromLocalFile(file));
    h.settle();
});

} // namespace

#endif
