#pragma once

#include "CancelToken.h"
#include "LogWriteResult.h"
#include "Throttle.h"
#include "ValidationReport.h"
#include "ValidationReporter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

class ValidateViewModel;

// The delivery texts of a run, as they were when it started: edits made during the run do not reach
// its log row.
struct DeliverySnapshot
{
    std::string cinema;
    std::string screen;
    std::string driveLabel;
    std::string notes;
};

// Carries one run's reports from the engine's thread to its view model on the GUI thread, in the
// order the engine made them, and ends the run: sets the verdict and writes the log row.
//
// One bridge per run. It lives on the GUI thread and reaches the view model only through a weak
// pointer, so leaving the tab neither stops the run nor loses its log row. The engine thread calls
// the reporter's closures and engineReturned(); each posts a task and returns at once. The row is
// written by the log's writer thread (another program may hold the log's lock for seconds), whose
// outcome is posted back too. The bridge deletes itself once the engine has returned and the
// row's outcome has been dealt with.
class ReporterBridge : public QObject
{
    Q_OBJECT

public:
    // `run` is the view model's number for this run.
    ReporterBridge(ValidateViewModel *viewModel, int run, DeliverySnapshot snapshot,
                   std::function<void()> onLogged, Throttle::Clock clock,
                   std::shared_ptr<corvella::CancelToken> token);

    // The eight callbacks for the engine; valid while this bridge lives (until engineReturned()'s
    // tasks have run). Called on the engine's thread.
    corvella::ValidationReporter reporter();

    // Called on the engine's thread with what validateDCP returned. A run that sent no summary (the
    // folder was gone by the time the engine looked at it) is ended with the returned report, so it
    // shows FAIL and is logged instead of staying "running".
    void engineReturned(const corvella::ValidationReport &report);

    // Called on the GUI thread once the event loop has ended. The window lets the runs' rows
    // finish before it goes, with the event loop still running; this is for an end that came
    // otherwise (the session closing the application): quitting cancels running runs, and this
    // waits for them to stop (within one read chunk), delivers their last reports and waits for
    // their rows to be written, so each is still logged.
    static void finishRunsAfterQuit();

private:
    template <typename Task> void post(Task &&task)
    {
        QMetaObject::invokeMethod(this, std::forward<Task>(task), Qt::QueuedConnection);
    }

    // GUI thread: ends the run and hands its row to the log's writer.
    void applySummary(const corvella::ValidationReport &report);
    // GUI thread: the row was written, or the user is told why not.
    void applyLogResult(const corvella::LogWriteResult &result);
    void deleteWhenDone();

    QPointer<ValidateViewModel> m_viewModel; // read on the GUI thread only
    int m_run;
    QString m_folderName;      // of the package checked, once the run has ended
    bool m_engineDone = false; // GUI thread
    bool m_logDone = false;    // GUI thread
    DeliverySnapshot m_snapshot;
    std::function<void()> m_onLogged;
    Throttle m_throttle;        // engine thread only
    bool m_summarySent = false; // engine thread only
    std::weak_ptr<corvella::CancelToken> m_token;
};
