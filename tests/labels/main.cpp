#include "../TestHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// A widgets application: printing goes through the widgets' print dialog.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!useTemporaryHome(home))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvella"));
    QApplication::setApplicationName(QStringLiteral("Corvella Delivery"));
    return RUN_ALL_TESTS();
}
