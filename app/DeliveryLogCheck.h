#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>

class QJSEngine;
class QQmlEngine;

namespace corvella {
struct LogOutcome;
}

// The check of the delivery log when the application starts: the log is opened and checked on
// its own thread (a large file or another program's lock never holds the start), and a damaged
// one is told once, in the window's alert, naming the file. From then on the log is never written
// (each run says it was not saved) and the Deliveries tab says why it lists nothing; the file is
// left as it is. GUI thread only.
class DeliveryLogCheck : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A damaged log that the window has yet to tell.
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString informative READ informative NOTIFY changed)

public:
    // The process's one check.
    static DeliveryLogCheck &instance();
    // QML singleton factory: hands out instance(), which C++ keeps owning.
    static DeliveryLogCheck *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Opens the application's log (deliveries.db in its folder, or `file`) and checks it; the
    // outcome arrives later through changed().
    void start(const std::filesystem::path &file = {});

    bool pending() const { return m_pending; }
    QString message() const { return m_message; }
    QString informative() const { return m_informative; }
    // The window has shown the alert: it is not shown again.
    Q_INVOKABLE void told();

signals:
    void changed();

private:
    // Not default-constructible, so QML takes the instance from create().
    explicit DeliveryLogCheck(QObject *parent);
    void checked(int check, const corvella::LogOutcome &outcome);

    int m_check = 0; // the number of the latest start()
    bool m_pending = false;
    QString m_message;
    QString m_informative;
};
