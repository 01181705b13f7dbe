/*
 * Forwards each call to the core's formatter and converts its UTF-8 std::string to a QString.
 */
#include "QmlValueTexts.h"

#include "ValueTexts.h" // the core's

QString QmlValueTexts::formatBytes(qint64 bytes) const
{
    return QString::fromStdString(corvella::formatBytes(bytes));
}

QString QmlValueTexts::formatDuration(double seconds) const
{
    return QString::fromStdString(corvella::formatDuration(seconds));
}
