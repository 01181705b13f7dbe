/*
 * Runs the window tests with a temporary home in place before the application object exists; the
 * names set next decide where QSettings stores, and exit code 2 means the home failed.
 */
#include "../TestHome.h"

#include <gtest/gtest.h>

#include "AppPlugins.h"
#include <QGuiApplication>
#include <QQuickStyle>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 2;

    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvella"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvella Delivery"));
    QGuiApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return RUN_ALL_TESTS();
}
