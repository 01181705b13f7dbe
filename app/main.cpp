#include "AppState.h"
#include "DeliveryLogCheck.h"
#include "DeliveryRunGuard.h"
#include "ReporterBridge.h"
#include "Updater.h"

#if defined(Q_OS_MACOS)
#include "NativeMenuBar.h"
#endif

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Corvella_LabelsPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_StatePlugin)
Q_IMPORT_QML_PLUGIN(Corvella_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_ValidatePlugin)
Q_IMPORT_QML_PLUGIN(Corvella_DeliverPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_PrintLabelsPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_DeliveriesPlugin)
Q_IMPORT_QML_PLUGIN(Corvella_AppPlugin)

int main(int argc, char *argv[])
{
    // Widgets, not only a GUI application: printing uses the widgets' print dialog.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvella Delivery"));
    QApplication::setOrganizationName(QStringLiteral("Corvella"));
    QApplication::setApplicationVersion(QStringLiteral(CORVELLA_VERSION));
    QApplication::setWindowIcon(
        QIcon(QStringLiteral(":/qt/qml/Corvella/Shell/images/AppLogoTransparent.png")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    Updater updater(QApplication::applicationVersion());
    updater.start();

    // Checked on the log's own thread, so a large log or another program's lock never holds the
    // start; a damaged one is told in the window. A log that cannot be opened is not fatal: its
    // operations then fail and say why.
    DeliveryLogCheck::instance().start();

    AppState appState(AppState::driveToolsCheck());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Corvella/App/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    QObject *window = engine.rootObjects().constFirst();
#if defined(Q_OS_MACOS)
    installNativeMenuBar(window);
#endif
    window->setProperty("visible", true);
    const int code = QApplication::exec();

    // A validation cancelled by quitting still reaches the delivery log.
    ReporterBridge::finishRunsAfterQuit();
    // A delivery cannot stop part-way, and its copy may take hours: quitting leaves the drive as
    // any failed run does (formatted, partly filled, still mounted) instead of waiting for it.
    if (DeliveryRunGuard::instance().isHeldHere()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
