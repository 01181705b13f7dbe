#pragma once

#include <QString>

#include <ostream>

// Failure messages print texts as text, not as a list of 16-bit units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
