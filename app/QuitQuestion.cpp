/*
 * Derives the quit question from DeliveryRunGuard on each read and stores nothing itself; the
 * guard's busyChanged is passed on as changed(), which makes QML read both properties again.
 */
#include "QuitQuestion.h"

#include "DeliveryRunGuard.h"

QuitQuestion::QuitQuestion(QObject *parent) : QObject(parent)
{
    connect(&DeliveryRunGuard::instance(), &DeliveryRunGuard::busyChanged, this,
            &QuitQuestion::changed);
}

bool QuitQuestion::needed() const
{
    return DeliveryRunGuard::instance().holderHere() == DeliveryRunGuard::Holder::delivery;
}

QString QuitQuestion::text() const
{
    const QString &drive = DeliveryRunGuard::instance().drive();
    return QStringLiteral("A delivery is still at work on %1. Quit anyway?")
        .arg(drive.isEmpty() ? QStringLiteral("a drive") : drive);
}
