#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The runs whose delivery-log row could not be written while no Validate tab showed them (the tab
// was left, or it had started another run by then). The window alerts the user with them.
// GUI thread only.
class UnsavedRuns : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // One line per run, oldest first; empty when there is nothing to tell.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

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

signals:
    void textChanged();

private:
    // Not default-constructible, so QML takes the instance from create().
    explicit UnsavedRuns(QObject *parent);

    QStringList m_lines;
};
