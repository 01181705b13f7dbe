#pragma once

#include <QObject>

// The one delivery at work in this process. A run holds it from its start to its very end (a run
// outlives the tab's Cancel and the tab itself), and an eject holds it while it waits for the
// unmount, so no second run can format or fill a drive while the first still works on one. A tab
// made meanwhile reads it to show that a delivery is still working and to hold Start back.
// GUI thread only.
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

    bool isBusy() const { return m_holder != Holder::none; }
    Holder holder() const { return m_holder; }
    // Takes the guard; false (and nothing changes) when it is already taken.
    bool acquire(Holder holder);
    void release();

signals:
    void busyChanged();

private:
    DeliveryRunGuard() = default;

    Holder m_holder = Holder::none;
};
