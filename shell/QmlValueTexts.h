#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The core's value texts for QML, as the singleton ValueTexts: ValueTexts.formatBytes(n),
// ValueTexts.formatDuration(seconds).
class QmlValueTexts : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ValueTexts)
    QML_SINGLETON

public:
    using QObject::QObject;

    // "512 B", "1.5 KB", ... in steps of 1024.
    Q_INVOKABLE QString formatBytes(qint64 bytes) const;
    // "1m 05s", or "1h 02m 05s" from one hour on.
    Q_INVOKABLE QString formatDuration(double seconds) const;
};
