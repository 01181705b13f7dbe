// The main of the Qt tests that need an application object and nothing else (the clipboard, the
// event loop), with settings and data folders in a temporary place. A target that defines
// CORVELLA_TEST_WIDGETS=1 gets a widgets application (the print dialog is a widget).
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#if CORVELLA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 2;

    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Corvella"));
    TestApplication::setApplicationName(QStringLiteral("Corvella Delivery"));
    return RUN_ALL_TESTS();
}
