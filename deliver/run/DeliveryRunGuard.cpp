#include "DeliveryRunGuard.h"

#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

DeliveryRunGuard &DeliveryRunGuard::instance()
{
    static DeliveryRunGuard guard;
    return guard;
}

DeliveryRunGuard::Holder DeliveryRunGuard::holder() const
{
    if (m_holder != Holder::none)
        return m_holder;
    return m_heldElsewhere ? Holder::delivery : Holder::none;
}

bool DeliveryRunGuard::acquire(Holder holder, const QString &drive)
{
    if (isHeldHere() || holder == Holder::none)
        return false;
    // An eject waits only for this process's work. It only unmounts this window's drive, which a
    // delivery of another window does not write to through that mount (its format unmounts the
    // drive first), so holding it back would leave a drive mounted for nothing.
    if (holder == Holder::delivery) {
        const DeliveryLockFile::State state = lockFile().tryLock();
        if (state == DeliveryLockFile::State::heldElsewhere) {
            setHeldElsewhere(true);
            return false;
        }
        if (state == DeliveryLockFile::State::unusable)
            noteUnusable();
        m_heldElsewhere = false;
    }
    m_holder = holder;
    m_drive = drive;
    emit busyChanged();
    return true;
}

void DeliveryRunGuard::release()
{
    if (!isHeldHere())
        return;
    if (m_holder == Holder::delivery)
        m_lockFile.unlock();
    m_holder = Holder::none;
    m_drive.clear();
    emit busyChanged();
}

void DeliveryRunGuard::refresh()
{
    if (isHeldHere())
        return; // nobody else can hold the lock meanwhile
    const DeliveryLockFile::State state = lockFile().state();
    if (state == DeliveryLockFile::State::unusable)
        noteUnusable();
    setHeldElsewhere(state == DeliveryLockFile::State::heldElsewhere);
}

DeliveryLockFile &DeliveryRunGuard::lockFile()
{
    // Only while nothing is held here: a held lock stays where it was taken.
    if (isHeldHere())
        return m_lockFile;
    const QByteArray variable = qgetenv("XDG_RUNTIME_DIR");
    if (m_folderFor != variable) {
        m_folderFor = variable;
        m_folder =
            QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                .toStdString();
    }
    m_lockFile.useFolder(m_folder);
    return m_lockFile;
}

void DeliveryRunGuard::setHeldElsewhere(bool held)
{
    if (m_heldElsewhere == held)
        return;
    m_heldElsewhere = held;
    emit busyChanged();
}

void DeliveryRunGuard::noteUnusable()
{
    const QString why = QString::fromStdString(m_lockFile.whyUnusable());
    if (why == m_saidUnusable)
        return;
    m_saidUnusable = why;
    qWarning("Deliveries of other windows of this program are not waited for: %s", qPrintable(why));
}
