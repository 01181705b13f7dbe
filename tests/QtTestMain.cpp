// The main of the Qt tests that need a QGuiApplication and nothing else (the clipboard, the
// event loop), with settings and data folders in a temporary place.
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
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
    return RUN_ALL_TESTS();
}
