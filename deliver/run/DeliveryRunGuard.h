#pragma once

#include "DeliveryLockFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

// The one delivery at work for this user. A run holds it from its start to its very end (a run
// outlives the tab's Cancel and the tab itself), and an eject holds it while it waits for the
// unmount, so no second run can format or fill a drive while the first still works on one. A
// delivery also holds the lock file in the user's runtime folder, so that another process of the
// program (a second window) waits for it too. A tab made meanwhile reads the guard to show that a
// delivery is still working and to hold Start back. GUI thread only.
class DeliveryRunGuard : public QObject
{
    Q_OBJECT

public:
    enum class Holder
    {
        none,
        delivery,
        eject
    };

    static DeliveryRunGuard &instance();

    // Held here, or a delivery of another process holds the lock file (as last looked at).
    bool isBusy() const { return holder() != Holder::none; }
    // What holds it: this process's holder, else a delivery of another process, else none.
    Holder holder() const;
    // What holds it in this process.
    Holder holderHere() const { return m_holder; }
    bool isHeldHere() const { return m_holder != Holder::none; }
    // The drive the holder here works on ("/dev/sdb"), as it was given; "" when none was.
    const QString &drive() const { return m_drive; }
    // Takes the guard for work on `drive`; false (and nothing changes here) when it is already
    // taken here, or, for a delivery, by a delivery of another process. A delivery takes the lock
    // file too.
    bool acquire(Holder holder, const QString &drive = {});
    void release();
    // Looks again whether a delivery of another process holds the lock file; busyChanged when
    // that has changed.
    void refresh();

signals:
    void busyChanged();

private:
    DeliveryRunGuard() = default;

    // The lock file in the runtime folder of now (tests give each process its own).
    DeliveryLockFile &lockFile();
    void setHeldElsewhere(bool held);
    // A lock file that cannot be used leaves one delivery at a time to this process alone; said
    // once for each reason.
    void noteUnusable();

    Holder m_holder = Holder::none;
    QString m_drive;
    bool m_heldElsewhere = false;
    DeliveryLockFile m_lockFile;
    // The runtime folder, looked up again only when XDG_RUNTIME_DIR changes (the look-up warns
    // each time it falls back).
    std::optional<QByteArray> m_folderFor;
    std::string m_folder;
    QString m_saidUnusable;
};
