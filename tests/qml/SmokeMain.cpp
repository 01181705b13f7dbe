// Runs the window's tests, or with --screenshots DIR saves every scene in dark and light as
// DIR/<scene>-<dark|light>.png (and fails if any of them printed a warning).
#include "../TestHome.h"
#include "SmokeHarness.h"
#include "SmokePlugins.h"
#include "SmokeScene.h"

#include "AppState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

int saveScreenshots(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 2;
    }
    int failures = 0;
    for (const SmokeScene &scene : smokeScenes()) {
        for (const bool dark : {true, false}) {
            const QString name = scene.name + QLatin1String(dark ? "-dark" : "-light");
            SmokeHarness h;
            h.state().setIsDarkMode(dark);
            if (!h.load()) {
                std::fprintf(stderr, "%s: the window did not load\n", qPrintable(name));
                ++failures;
                continue;
            }
            scene.show(h);
            // Let popups and images finish before the picture is taken.
            QTest::qWait(150);
            h.settle();
            const QString path = QDir(folder).filePath(name + QLatin1String(".png"));
            if (!h.lastFrame().save(path)) {
                std::fprintf(stderr, "%s: cannot save %s\n", qPrintable(name), qPrintable(path));
                ++failures;
            }
            const QStringList messages = SmokeHarness::takeMessages();
            for (const QString &message : messages)
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(message));
            failures += messages.isEmpty() ? 0 : 1;
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings, data and the runtime folder in a temporary place, before anything reads them.
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 2;
    QString screenshotFolder;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--screenshots") == 0)
            screenshotFolder = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (screenshotFolder.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    SmokeHarness::installMessageCapture();
    // As the application starts, with the software renderer: it draws the same on every machine
    // and needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvella Delivery"));
    QApplication::setOrganizationName(QStringLiteral("Corvella"));
    QApplication::setApplicationVersion(QStringLiteral("0.0.0-test"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    if (!screenshotFolder.isEmpty())
        return saveScreenshots(screenshotFolder);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
