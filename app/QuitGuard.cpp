/*
 * Holds a closing window until the unsaved runs are dealt with, moving m_stage forward only.
 * mayClose() starts the sequence, and the signals of UnsavedRuns resume it through advance().
 */
#include "QuitGuard.h"

#include "UnsavedRuns.h"

QuitGuard::QuitGuard(QObject *parent) : QObject(parent)
{
    UnsavedRuns &runs = UnsavedRuns::instance();
    connect(&runs, &UnsavedRuns::pendingChanged, this, [this, &runs] {
        emit savingTextChanged();
        if (m_stage == SavingRuns && runs.pending() == 0)
            advance();
    });
    connect(&runs, &UnsavedRuns::textChanged, this, [this, &runs] {
        if (m_stage == TellingUnsaved && runs.text().isEmpty())
            advance();
    });
}

QuitGuard::~QuitGuard()
{
    // Runs started after this window (a test's next one) are not those of a closing window.
    if (m_stage != NotQuitting)
        UnsavedRuns::instance().setWindowClosing(false);
}

QString QuitGuard::savingText() const
{
    const int runs = UnsavedRuns::instance().pending();
    // A count of 0 also gets the singular text.
    if (runs <= 1)
        return QStringLiteral("Saving the last run to the delivery log\u2026");
    return QStringLiteral("Saving the last %1 runs to the delivery log\u2026").arg(runs);
}

bool QuitGuard::mayClose()
{
    // Only the first call starts the steps; asking again during SavingRuns skips nothing. With no
    // step to wait for, readyToClose() is emitted before this returns true.
    if (m_stage == NotQuitting)
        advance();
    return m_stage == Closing;
}

void QuitGuard::advance()
{
    UnsavedRuns &runs = UnsavedRuns::instance();
    if (m_stage < SavingRuns) {
        // Set before pending() is read and while the stage is still NotQuitting, so a
        // pendingChanged emitted during this call cannot trigger a nested advance().
        runs.setWindowClosing(true);
        if (runs.pending() > 0) {
            setStage(SavingRuns);
            return;
        }
    }
    if (m_stage < TellingUnsaved && !runs.text().isEmpty()) {
        setStage(TellingUnsaved);
        return;
    }
    setStage(Closing);
    emit readyToClose();
}

void QuitGuard::setStage(Stage stage)
{
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChanged();
}
