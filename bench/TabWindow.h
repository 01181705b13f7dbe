#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QString>

#include <stdexcept>

namespace bench {

// Shows one tab as the window shows it, in a window of its own (offscreen in the benchmarks):
// `tabType` of the QML module `module`, filling a window `width` wide and 700 high. Returns the
// tab's item, whose "vm" is its view model. Throws std::runtime_error when it does not load.
inline QQuickItem *showTab(QQmlApplicationEngine &engine, const QString &module,
                           const QString &tabType, int width = 1100)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(QStringLiteral("import QtQuick\n"
                                   "import %1\n"
                                   "Window {\n"
                                   "    readonly property alias tab: tab\n"
                                   "    width: %3; height: 700; visible: true\n"
                                   "    %2 { id: tab; anchors.fill: parent }\n"
                                   "}\n")
                        .arg(module, tabType)
                        .arg(width)
                        .toUtf8());
    QQuickItem *tab = engine.rootObjects().isEmpty()
                          ? nullptr
                          : engine.rootObjects().front()->property("tab").value<QQuickItem *>();
    if (!tab)
        throw std::runtime_error("the " + tabType.toStdString() + " did not load");
    return tab;
}

} // namespace bench
