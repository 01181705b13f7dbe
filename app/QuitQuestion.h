#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Whether quitting must be asked about first: a delivery of this program is at work, and quitting
// would end it where it is (a delivery cannot stop part-way). Deliveries of other windows do not
// count: they go on. GUI thread only.
class QuitQuestion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool needed READ needed NOTIFY changed)
    // "A delivery is still at work on /dev/sdb. Quit anyway?"
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit QuitQuestion(QObject *parent = nullptr);

    bool needed() const;
    QString text() const;

signals:
    void changed();
};
