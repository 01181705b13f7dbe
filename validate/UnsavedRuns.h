#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The runs whose delivery-log row could not be written while no Validate tab showed them (the tab
// was left, or it had started another run by then, or the window is closing). The window alerts
// the user with them. Also the runs whose row is still on its way (the run goes on, or its row
// waits for the log's writer), which the window lets finish before it goes. GUI thread only.
class UnsavedRuns : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // One line per run, oldest first; empty when there is nothing to tell.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // Runs started whose row has not yet been written or given up.
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)

public:
    // The process's one list.
    static UnsavedRuns &instance();
    // QML singleton factory: hands out instance(), which C++ keeps owning.
    static UnsavedRuns *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QString text() const { return m_lines.join(QLatin1Char('\n')); }

    // "The run of “<folder name>” was not saved to the delivery log: <reason>."
    void add(const QString &folderName, const QString &reason);
    // Called once the user has read them.
    Q_INVOKABLE void clear();

    int pending() const { return m_pending; }
    // A run has begun; its row has been written or given up.
    void runStarted();
    void runLogged();

    // While the window closes: runs still going stop (windowClosingChanged()), and a row that
    // cannot be written is told here even when its own tab shows the run, since the tab goes with
    // the window.
    bool windowClosing() const { return m_windowClosing; }
    void setWindowClosing(bool closing);

signals:
    void textChanged();
    void pendingChanged();
    void windowClosingChanged();

private:
    // Not default-constructible, so QML takes the instance from create().
    explicit UnsavedRuns(QObject *parent);

    QStringList m_lines;
    int m_pending = 0;
    bool m_windowClosing = false;
};
