#include "DeliveryRunGuard.h"

DeliveryRunGuard &DeliveryRunGuard::instance()
{
    static DeliveryRunGuard guard;
    return guard;
}

bool DeliveryRunGuard::acquire(Holder holder)
{
    if (isBusy() || holder == Holder::none)
        return false;
    m_holder = holder;
    emit busyChanged();
    return true;
}

void DeliveryRunGuard::release()
{
    if (!isBusy())
        return;
    m_holder = Holder::none;
    emit busyChanged();
}
