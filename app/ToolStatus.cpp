/*
 * Checks the drive tools once on construction and again on each refresh(), keeping one name and
 * installed row per tool for QML.
 */
#include "ToolStatus.h"

#include "Ext2Manager.h"

#include <QVariantMap>

ToolStatus::ToolStatus(QObject *parent) : QObject(parent)
{
    refresh();
}

void ToolStatus::refresh()
{
    // The same paths supply the check and the row names, so each name matches its result.
    const ToolPaths paths = ToolPaths::platform();
    const Ext2DepsStatus status = Ext2Manager::checkDependencies(paths);
    const auto row = [](const std::string &name, bool installed) {
        return QVariantMap{{QStringLiteral("name"), QString::fromStdString(name)},
                           {QStringLiteral("installed"), installed}};
    };
    m_tools = {row(paths.e2fsprogsName, status.e2fsprogs), row(paths.fuseName, status.macFUSE),
               row(paths.fuseExt2Name, status.fuseExt2)};
    m_allPresent = status.e2fsprogs && status.macFUSE && status.fuseExt2;
    emit toolsChanged();
}
