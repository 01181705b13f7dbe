#pragma once

#include <QByteArray>

// Entity declarations that hostile feeds use, for the appcast parser's tests and its benchmark.
namespace hostilefeeds {

// "big": 4000 characters.
inline QByteArray longEntity()
{
    return "<!ENTITY big \"" + QByteArray(4000, 'A') + "\">";
}

// "l0" to "l9", each ten of the one before: "&l9;" stands for 10^9 times "lol".
inline QByteArray nestedEntities()
{
    QByteArray declarations = "<!ENTITY l0 \"lol\">";
    for (int level = 1; level < 10; ++level) {
        declarations += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            declarations += "&l" + QByteArray::number(level - 1) + ";";
        declarations += "\">";
    }
    return declarations;
}

} // namespace hostilefeeds
