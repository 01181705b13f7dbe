#include "NativeMenuBar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>

void installNativeMenuBar(QObject *window)
{
    // Without a parent the menu bar is the application's own, shared by all its windows.
    auto *menuBar = new QMenuBar(nullptr);
    QPointer<QObject> target(window);
    const auto call = [target](const char *method) {
        return [target, method] {
            if (target)
                QMetaObject::invokeMethod(target, method);
        };
    };

    // The roles move these two into the application menu; the File menu keeps no New item.
    QMenu *file = menuBar->addMenu(QObject::tr("File"));
    QAction *about = file->addAction(QStringLiteral("About Corvella Delivery"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, call("showAbout"));
    QAction *updates = file->addAction(QStringLiteral("Check for Updates\u2026"));
    updates->setMenuRole(QAction::ApplicationSpecificRole);
    QObject::connect(updates, &QAction::triggered, call("checkForUpdates"));

    QMenu *tools = menuBar->addMenu(QStringLiteral("Tools"));
    QAction *dependencies = tools->addAction(QStringLiteral("Check Dependencies\u2026"));
    dependencies->setMenuRole(QAction::NoRole);
    // Ctrl is the command key on macOS: shift-command-comma.
    dependencies->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
    QObject::connect(dependencies, &QAction::triggered, call("checkDependencies"));
}
