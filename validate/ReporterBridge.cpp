#include "ReporterBridge.h"

#include "DCPDatabase.h"
#include "UnsavedRuns.h"
#include "ValidateViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtDebug>

using corvella::AssetRecord;
using corvella::CompositionInfo;
using corvella::ValidationReport;
using corvella::ValidationReporter;

ReporterBridge::ReporterBridge(ValidateViewModel *viewModel, int run, DeliverySnapshot snapshot,
                               std::function<void()> onLogged, Throttle::Clock clock,
                               std::shared_ptr<corvella::CancelToken> token)
    : m_viewModel(viewModel), m_run(run), m_snapshot(std::move(snapshot)),
      m_onLogged(std::move(onLogged)), m_throttle(std::move(clock)), m_token(token)
{
    // Quitting stops a run within one read chunk instead of letting the thread pool hold the
    // process open until a large package is hashed to the end: as soon as the window starts to
    // close, or else when the event loop ends.
    const auto stop = [this] {
        if (auto running = m_token.lock())
            running->cancel();
    };
    UnsavedRuns &runs = UnsavedRuns::instance();
    runs.runStarted();
    connect(&runs, &UnsavedRuns::windowClosingChanged, this, [stop, &runs] {
        if (runs.windowClosing())
            stop();
    });
    if (runs.windowClosing())
        stop();
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, stop);
}

ValidationReporter ReporterBridge::reporter()
{
    ValidationReporter r;
    r.onComposition = [this](const CompositionInfo &composition) {
        post([this, composition] {
            if (m_viewModel)
                m_viewModel->applyComposition(composition);
        });
    };
    r.onIntegrityStart = [this](int count, std::int64_t totalBytes, bool) {
        post([this, count, totalBytes] {
            if (m_viewModel)
                m_viewModel->applyIntegrityStart(count, totalBytes);
        });
    };
    r.onProgress = [this](const std::string &file, std::int64_t bytesDone, std::int64_t fileBytes) {
        if (!m_throttle.pass())
            return;
        post([this, label = QString::fromStdString(file), bytesDone, fileBytes] {
            if (m_viewModel)
                m_viewModel->applyProgress(label, bytesDone, fileBytes);
        });
    };
    r.onAsset = [this](const AssetRecord &record) {
        post([this, record] {
            if (m_viewModel)
                m_viewModel->applyAsset(record);
        });
    };
    r.onSummary = [this](const ValidationReport &report) {
        m_summarySent = true;
        post([this, report] { applySummary(report); });
    };
    // Header, warnings and errors have no effect on the tab: the outcome shows as the verdict and
    // the red manifest rows.
    return r;
}

void ReporterBridge::engineReturned(const ValidationReport &report)
{
    if (!m_summarySent)
        post([this, report] { applySummary(report); });
    post([this] {
        m_engineDone = true;
        deleteWhenDone();
    });
}

void ReporterBridge::applySummary(const ValidationReport &report)
{
    if (m_viewModel)
        m_viewModel->applySummary(report);
    m_folderName = QFileInfo(QDir::cleanPath(QString::fromStdString(report.dcp))).fileName();
    // Logged whether or not the tab is still there, cancelled runs included. The writer may wait
    // for another program's lock; the window goes on meanwhile. The bridge lives until the
    // outcome is back, so the posted task always finds it.
    corvella::DCPDatabase::shared().insertDeliveryInBackground(
        report, m_snapshot.cinema, m_snapshot.screen, m_snapshot.driveLabel, m_snapshot.notes,
        [this](const corvella::LogWriteResult &result) {
            post([this, result] { applyLogResult(result); });
        });
}

void ReporterBridge::applyLogResult(const corvella::LogWriteResult &result)
{
    if (!result.stored()) {
        const QString reason = QString::fromStdString(result.reason());
        qInfo().noquote() << "The run of" << m_folderName
                          << "was not saved to the delivery log:" << reason
                          << QStringLiteral("(%1)").arg(QString::fromStdString(result.detail));
        // On the run's own tab while it still shows this run; otherwise (and when the window
        // closes, taking the tab along) the window says it.
        UnsavedRuns &runs = UnsavedRuns::instance();
        if (!m_viewModel || runs.windowClosing() || !m_viewModel->showLogFailure(m_run, reason))
            runs.add(m_folderName, reason);
    }
    if (m_onLogged)
        m_onLogged();
    m_logDone = true;
    UnsavedRuns::instance().runLogged();
    deleteWhenDone();
}

void ReporterBridge::deleteWhenDone()
{
    if (m_engineDone && m_logDone)
        deleteLater();
}

void ReporterBridge::finishRunsAfterQuit()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    corvella::DCPDatabase::shared().waitForWrites();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
