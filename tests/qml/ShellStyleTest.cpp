// The palette follows the appearance by binding, and the two button styles dim what they should
// while pressed.
#include "SmokeHarness.h"

#include "AppState.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Loads a small window of its own with the palette and the buttons under test, then presses real
// mouse buttons and reads the resulting colours and opacities back from the live items.
class ShellStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SmokeHarness::takeMessages();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // `colours` is a binding over AppPalette, so it is evaluated again when a palette colour
        // changes; a palette that did not notify would leave old values in it. The two primary
        // buttons get the same colour, which leaves isDestructive as their only styling
        // difference.
        m_engine.loadData(R"(
            import QtQuick
            import Corvella.Shell
            Window {
                width: 400
                height: 200
                readonly property var colours: ({
                    appBackground: AppPalette.appBackground, cardBackground: AppPalette.cardBackground,
                    sidebarBackground: AppPalette.sidebarBackground, textPrimary: AppPalette.textPrimary,
                    textSecondary: AppPalette.textSecondary, successGreen: AppPalette.successGreen,
                    errorRed: AppPalette.errorRed, warningAmber: AppPalette.warningAmber,
                    infoBlue: AppPalette.infoBlue, accentGold: AppPalette.accentGold })
                Column {
                    spacing: 10
                    DCPPrimaryButton { objectName: "primary"; text: "Validate"; color: AppPalette.infoBlue }
                    DCPPrimaryButton {
                        objectName: "destructive"; text: "Delete"; color: AppPalette.infoBlue
                        isDestructive: true
                    }
                    DCPSecondaryButton { objectName: "secondary"; text: "Eject Drive"; symbol: "eject.fill" }
                }
            }
        )",
                          QUrl(QStringLiteral("file:///corvella-test/StyleWindow.qml")));
        // A QML error leaves no root object, and the constFirst() below needs one.
        ASSERT_FALSE(m_engine.rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
        m_window->setVisible(true);
        // The tests press at scene positions, so the window has to be on screen before they start.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }
    void TearDown() override { EXPECT_EQ(SmokeHarness::takeMessages(), QStringList()); }

    QQuickItem *item(const char *name)
    {
        return qobject_cast<QQuickItem *>(findObject(m_window, QLatin1String(name)));
    }
    // `part` names a property holding an item, such as "background". The opacity read is that
    // item's own, not multiplied by its parents', so dimming the whole control would leave 1.0
    // here and the pressed checks would fail.
    static qreal opacityOf(QQuickItem *control, const char *part)
    {
        return control->property(part).value<QQuickItem *>()->opacity();
    }
    // A name missing from the map gives an invalid colour, which equals no entry of the table.
    QColor colour(const QString &name)
    {
        return m_window->property("colours").toMap().value(name).value<QColor>();
    }

    // Declared before the engine so that it is destroyed after it: bindings in the window depend
    // on the appearance until the engine is gone.
    AppState m_state{[] {
        return Ext2DepsStatus{true, true, true};
    }};
    QQmlApplicationEngine m_engine;
    // Owned by the engine, which deletes its root objects; never delete it here.
    QQuickWindow *m_window = nullptr;
};

TEST_F(ShellStyleTest, PaletteFollowsTheAppearance)
{
    struct Entry
    {
        const char *name;
        QRgb dark, light;
    };
    // Values are 0xRRGGBB without alpha, as QColor(QRgb) ignores alpha and makes the colour
    // opaque. 0x1E2127 is red 30, green 33, blue 39.
    const Entry table[] = {
        {"appBackground", 0x1E2127, 0xE8EAED},     {"cardBackground", 0x262A32, 0xFFFFFF},
        {"sidebarBackground", 0x2D323B, 0xF3F4F6}, {"textPrimary", 0xE6E6E6, 0x0D1117},
        {"textSecondary", 0x9AA0A8, 0x656D76},     {"successGreen", 0x3FB950, 0x1A7F37},
        {"errorRed", 0xF85149, 0xCF222E},          {"warningAmber", 0xD29922, 0x9A6700},
        {"infoBlue", 0x388BFD, 0x0969DA},          {"accentGold", 0xE8A020, 0xB8760A},
    };
    // Dark comes twice so that the change is tested in both directions. Nothing is waited for
    // between the switch and the comparison, so the bindings must update at once.
    for (const bool dark : {true, false, true}) {
        m_state.setIsDarkMode(dark);
        for (const Entry &e : table)
            EXPECT_EQ(colour(QLatin1String(e.name)), QColor(dark ? e.dark : e.light))
                << e.name << (dark ? " dark" : " light");
    }
}

TEST_F(ShellStyleTest, PrimaryButtonDimsOnlyItsFillWhilePressed)
{
    QQuickItem *button = item("primary");
    ASSERT_NE(button, nullptr);
    // Aims at the horizontal middle, 10 pixels below the top edge, so the button must be taller
    // than that.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, 10)).toPoint();
    EXPECT_EQ(opacityOf(button, "background"), 1.0);
    // Press and release are sent separately, since the pressed look exists only between them; a
    // full click would be over before it could be read.
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_DOUBLE_EQ(opacityOf(button, "background"), 0.75);
    // The label keeps full opacity, which tells dimming the fill from dimming the button.
    EXPECT_EQ(opacityOf(button, "contentItem"), 1.0);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(opacityOf(button, "background"), 1.0);
}

TEST_F(ShellStyleTest, DestructivePrimaryButtonIsRedWhateverItsColour)
{
    // Both buttons were given infoBlue. In dark the destructive one must still show errorRed,
    // 0xF85149, while the plain one shows 0x388BFD; light repeats this with the other pair.
    for (const bool dark : {true, false}) {
        m_state.setIsDarkMode(dark);
        EXPECT_EQ(item("destructive")
                      ->property("background")
                      .value<QObject *>()
                      ->property("color")
                      .value<QColor>(),
                  colour(QStringLiteral("errorRed")));
        EXPECT_EQ(item("primary")
                      ->property("background")
                      .value<QObject *>()
                      ->property("color")
                      .value<QColor>(),
                  colour(QStringLiteral("infoBlue")));
    }
}

TEST_F(ShellStyleTest, SecondaryButtonDimsFillAndOutlineTogetherWhilePressed)
{
    QQuickItem *button = item("secondary");
    ASSERT_NE(button, nullptr);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, 10)).toPoint();
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    // The pressed value is 0.7 here against 0.75 for the primary button. It is read from the
    // background item as a whole, while the label again stays at 1.0.
    EXPECT_DOUBLE_EQ(opacityOf(button, "background"), 0.7);
    EXPECT_EQ(opacityOf(button, "contentItem"), 1.0);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(opacityOf(button, "background"), 1.0);
}

} // namespace
