// The Deliveries tab's states for the smoke test and the screenshots: an empty log, a log with
// rows, a search, a selection, the delete confirmation, the detail sheet (with and without a
// stored report), the save dialog, the two export alerts and the question before replacing a file.
#include "DeliveriesFixture.h"

#if CORVELLA_SMOKE_DELIVERIES

#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "DeliveriesViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QUrl>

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
