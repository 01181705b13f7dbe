#pragma once

// The drive tools below a temporary root instead of "/", and a folder holding a stand-in for the
// application's executable, beside which a test writes its own installer script: what the setup
// sheet's tests point the sheet at.

#include "SetupSheetViewModel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

class DriveToolsFixture
{
public:
    explicit DriveToolsFixture(const ToolPaths &table = ToolPaths::platform())
        : m_tools(table.withRoot(rootPath().toStdString()))
    {
        QDir().mkpath(rootPath());
        QDir().mkpath(m_folder.filePath(QStringLiteral("app")));
    }

    bool isValid() const { return m_folder.isValid(); }
    const ToolPaths &tools() const { return m_tools; }
    QString rootPath() const { return m_folder.filePath(QStringLiteral("root")); }
    // A path in the fixture's folder, outside the root.
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Puts a stand-in for each tool that `which` names at the first place of its table.
    void install(const Ext2DepsStatus &which) const
    {
        if (which.e2fsprogs)
            place(m_tools.mkfsExt2.front());
        if (which.macFUSE)
            place(m_tools.fuse.front());
        if (which.fuseExt2)
            place(m_tools.fuseExt2.front());
    }

    // The stand-in executable; the sheet looks for its script beside it.
    QString executablePath() const
    {
        const QString path = m_folder.filePath(QStringLiteral("app/corvella-delivery"));
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

    // Writes install_tools.sh beside the executable; returns its path.
    QString writeScript(const QByteArray &body) const
    {
        const QString path = QFileInfo(executablePath())
                                 .dir()
                                 .filePath(QString::fromLatin1(SetupSheetViewModel::kScriptName));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(body);
        return path;
    }

    // Shell commands that put all three tools in place, as an installer would.
    QByteArray installCommands() const
    {
        QByteArray commands;
        for (const auto *places : {&m_tools.mkfsExt2, &m_tools.fuse, &m_tools.fuseExt2}) {
            const QByteArray path = QByteArray::fromStdString(m_tools.located(places->front()));
            commands += "mkdir -p \"$(dirname '" + path + "')\" && : > '" + path + "'\n";
        }
        return commands;
    }

    SetupSheetViewModel::Environment environment() const { return {m_tools, executablePath()}; }

private:
    void place(const std::string &tablePath) const
    {
        const QString path = QString::fromStdString(m_tools.located(tablePath));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }

    QTemporaryDir m_folder;
    ToolPaths m_tools;
};
