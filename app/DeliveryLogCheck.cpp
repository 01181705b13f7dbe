/*
 * Runs the delivery log's check in the background and turns a damaged result into a message for
 * the window. start() numbers the request and passes a callback to the shared database; the
 * callback posts the outcome to the application object's thread, where checked() drops outdated
 * results and fills in the message. told() then clears the pending flag.
 */
#include "DeliveryLogCheck.h"

#include "DCPDatabase.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QtDebug>

DeliveryLogCheck::DeliveryLogCheck(QObject *parent) : QObject(parent) {}

DeliveryLogCheck &DeliveryLogCheck::instance()
{
    // A static object is not on the heap, so it has no parent, and create() marks it as C++ owned:
    // an engine that tried to delete it would corrupt memory.
    static DeliveryLogCheck check(nullptr);
    return check;
}

DeliveryLogCheck *DeliveryLogCheck::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(qmlEngine)
    Q_UNUSED(jsEngine)
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void DeliveryLogCheck::start(const std::filesystem::path &file)
{
    // Outcomes of earlier calls become stale here. After a second start() m_check is 2, so a late
    // outcome numbered 1 is ignored in checked().
    const int check = ++m_check;
    if (m_pending) {
        m_pending = false;
        emit changed();
    }
    // The outcome is copied into the queued call, which runs after the callback has returned. The
    // pointer is tested only inside that call, in case the object has gone by then.
    const QPointer<DeliveryLogCheck> self(this);
    const auto done = [self, check](const corvella::LogOutcome &outcome) {
        QMetaObject::invokeMethod(
            qApp,
            [self, check, outcome] {
                if (self)
                    self->checked(check, outcome);
            },
            Qt::QueuedConnection);
    };
    corvella::DCPDatabase &log = corvella::DCPDatabase::shared();
    if (file.empty())
        log.openInBackground(done);
    else
        log.openInBackground(file, done);
}

void DeliveryLogCheck::checked(int check, const corvella::LogOutcome &outcome)
{
    if (check != m_check)
        return;
    if (outcome.failure != corvella::LogOutcome::Failure::damaged) {
        // Any other trouble (another program's lock, a folder that cannot be written) is said by
        // the reads and writes that meet it; the file is checked again before its next use.
        if (!outcome.ok())
            qInfo().noquote() << "The delivery log could not be checked yet:"
                              << QString::fromStdString(outcome.reason());
        return;
    }
    const QString file = QString::fromStdString(outcome.path);
    qInfo().noquote() << "The delivery log" << file
                      << "is damaged:" << QString::fromStdString(outcome.detail);
    // Both texts are set before m_pending and the single changed(), so a handler that sees pending
    // as true also reads the matching texts.
    m_message = QStringLiteral("The delivery log is damaged");
    m_informative =
        QStringLiteral("\u201C") + file +
        QStringLiteral("\u201D is not a database, or fails SQLite\u2019s check. It is left exactly "
                       "as it is, and nothing is written into it: validation runs are not saved "
                       "to the delivery log, and the Deliveries tab lists nothing.\n\nTo start a "
                       "new log, quit Corvella Delivery, move the file elsewhere (keep it if its "
                       "runs matter to you) and start Corvella Delivery again.");
    m_pending = true;
    emit changed();
}

void DeliveryLogCheck::told()
{
    if (!m_pending)
        return;
    m_pending = false;
    emit changed();
}
