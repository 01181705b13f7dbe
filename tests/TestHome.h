#pragma once

// Points settings, data, cache and the runtime folder of a test process at a temporary folder
// before anything reads them, so tests never touch the user's own settings or delivery log. The
// print server is one that is not there, so no test prints on the machine's printers; a test that
// prints starts a server of its own (tests/labels/TestCupsServer.h).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline bool useTemporaryHome(const QTemporaryDir &home)
{
    if (!home.isValid())
        return false;
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        // The runtime folder must be private to its owner, or Qt warns about it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
    qputenv("CUPS_SERVER", QFile::encodeName(home.filePath(QStringLiteral("no-print-server"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}
