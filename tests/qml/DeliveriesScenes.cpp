// The Deliveries tab's states for the smoke test and the screenshots: an empty log, a log with
// rows, a search, a selection, the delete confirmation, a delete that could not be done, the
// detail sheet (with and without a stored report), the save dialog, the two export alerts and
// the question before replacing a file.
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
#include <QUrl>

#include <memory>

namespace {

using namespace deliveriesfixture;

void showSample(SmokeHarness &h)
{
    useSampleLog();
    h.selectTab(3);
}

const SmokeSceneRegistration empty("deliveries-1-empty", [](SmokeHarness &h) {
    useEmptyLog();
    h.selectTab(3);
});

const SmokeSceneRegistration rows("deliveries-2-rows", showSample);

const SmokeSceneRegistration search("deliveries-3-search", [](SmokeHarness &h) {
    showSample(h);
    if (DeliveriesViewModel *vm = viewModel(h)) {
        vm->setSearch(QStringLiteral("cinema"));
        vm->setResultFilter(QStringLiteral("Valid"));
    }
    h.settle();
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
    h.settle();
});

const SmokeSceneRegistration detail("deliveries-6-detail", [](SmokeHarness &h) {
    showSample(h);
    doubleClickRow(h, 0);
});

const SmokeSceneRegistration noReport("deliveries-7-detail-no-report", [](SmokeHarness &h) {
    showSample(h);
    doubleClickRow(h, kNoReportRow);
});

const SmokeSceneRegistration saveDialog("deliveries-8-export-dialog", [](SmokeHarness &h) {
    showSample(h);
    const HomeFolder home(temporaryPath(QStringLiteral("home")));
    h.click(h.findItem(QStringLiteral("exportButton")));
});

const SmokeSceneRegistration exported("deliveries-9a-exported", [](SmokeHarness &h) {
    showSample(h);
    if (DeliveriesViewModel *vm = viewModel(h))
        vm->exportCSV(QUrl::fromLocalFile(temporaryPath(QStringLiteral("deliveries.csv"))));
    h.settle();
});

const SmokeSceneRegistration exportFailed("deliveries-9b-export-failed", [](SmokeHarness &h) {
    showSample(h);
    if (DeliveriesViewModel *vm = viewModel(h))
        vm->exportCSV(QUrl::fromLocalFile(QStringLiteral("/no-such-folder/deliveries.csv")));
    h.settle();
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
