// The window's states around the delivery log at its start and at its close: the alert of a log
// found damaged at start, and closing the window while a run's row is still on its way (saving it,
// and naming it when it could not be saved).
#include "DeliveriesFixture.h"
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE && CORVELLA_SMOKE_DELIVERIES && CORVELLA_SMOKE_APP_WINDOW

#include "../HeldLock.h"
#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "DCPDatabase.h"
#include "DeliveryLogCheck.h"
#include "UnsavedRuns.h"
#include "ValidateViewModel.h"

#include <QFile>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using corvella::DCPDatabase;

// A run of the sample package ended, its row waiting for another program's lock (held until the
// scene ends) for up to `wait`; then the window is asked to close.
void closeWithARowWaiting(SmokeHarness &h, std::chrono::milliseconds wait)
{
    const QString log = validatefixture::useTemporaryLog();
    DCPDatabase::shared().setBusyTimeout(wait);
    auto lock = std::make_shared<HeldLock>(QFile::encodeName(log).toStdString(), "IMMEDIATE");
    h.atTeardown([lock] {
        lock->release();
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
        UnsavedRuns::instance().clear();
    });
    h.selectTab(0);
    if (ValidateViewModel *vm = validatefixture::viewModel(h)) {
        vm->useFolder(QUrl::fromLocalFile(validatefixture::validPackage()));
        vm->setCinema(QStringLiteral("Odeon Leicester Square"));
    }
    h.settle();
    validatefixture::runToEnd(h);
    h.window()->close();
    h.settle();
}

bool waitOpen(SmokeHarness &h, const char *name)
{
    QObject *popup = h.find(QString::fromLatin1(name));
    const bool open =
        popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, 10000);
    h.settle();
    return open;
}

const SmokeSceneRegistration saving("window-closing-1-saving-run", [](SmokeHarness &h) {
    closeWithARowWaiting(h, std::chrono::milliseconds(10000));
    waitOpen(h, "savingRunsDialog");
});

const SmokeSceneRegistration notSaved("window-closing-2-run-not-saved", [](SmokeHarness &h) {
    closeWithARowWaiting(h, std::chrono::milliseconds(300));
    waitOpen(h, "unsavedRunAlert");
});

const SmokeSceneRegistration damaged("window-start-damaged-log", [](SmokeHarness &h) {
    const QString file = deliveriesfixture::temporaryPath(QStringLiteral("deliveries.db"));
    QFile notALog(file);
    if (notALog.open(QIODevice::WriteOnly))
        notALog.write(QByteArray("SQLite format 2\n") + QByteArray(8192, 'x'));
    notALog.close();
    h.atTeardown([] {
        DeliveryLogCheck::instance().told();
        DCPDatabase::shared().close();
    });
    DeliveryLogCheck::instance().start(
        std::filesystem::path(QFile::encodeName(file).toStdString()));
    waitOpen(h, "damagedLogAlert");
});

} // namespace

#endif
