/*
 * Keeps one process-wide list of runs that could not be logged, and a count of runs whose row is
 * still open. C++ and QML share the same object, and a signal announces each change.
 */
#include "UnsavedRuns.h"

#include <QJSEngine>

UnsavedRuns::UnsavedRuns(QObject *parent) : QObject(parent) {}

UnsavedRuns &UnsavedRuns::instance()
{
    static UnsavedRuns runs(nullptr);
    return runs;
}

UnsavedRuns *UnsavedRuns::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    // Without explicit C++ ownership the QML engine could delete the static object.
    Q_UNUSED(qmlEngine)
    Q_UNUSED(jsEngine)
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void UnsavedRuns::add(const QString &folderName, const QString &reason)
{
    m_lines << QStringLiteral("The run of \u201C") + folderName +
                   QStringLiteral("\u201D was not saved to the delivery log: ") + reason +
                   QLatin1Char('.');
    emit textChanged();
}

void UnsavedRuns::clear()
{
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    emit textChanged();
}

void UnsavedRuns::runStarted()
{
    ++m_pending;
    emit pendingChanged();
}

void UnsavedRuns::runLogged()
{
    // A surplus call is ignored, so the count cannot go below zero.
    if (m_pending == 0)
        return;
    --m_pending;
    emit pendingChanged();
}

void UnsavedRuns::setWindowClosing(bool closing)
{
    if (closing == m_windowClosing)
        return;
    m_windowClosing = closing;
    emit windowClosingChanged();
}
