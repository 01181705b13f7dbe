// The shell's C++ helpers as the views reach them: through the QML engine, where a JavaScript
// number has to arrive as a 64-bit byte count and a text as a colour.
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ShellSingletonsInQml : public ::testing::Test
{
protected:
    std::unique_ptr<QObject> make(const QByteArray &body)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Corvella.Shell\nQtObject {\n" + body + "\n}",
                          QUrl(QStringLiteral("file:///corvella-test/Test.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << qPrintable(component.errorString());
        return object;
    }

    QQmlEngine m_engine;
};

TEST_F(ShellSingletonsInQml, ValueTextsFormatBytesAndDurations)
{
    const auto object = make(R"(
        property string small: ValueTexts.formatBytes(1023)
        property string kilo: ValueTexts.formatBytes(1536)
        property string huge: ValueTexts.formatBytes(5 * 1024 * 1024 * 1024 * 1024)
        property string minutes: ValueTexts.formatDuration(65)
        property string hours: ValueTexts.formatDuration(3725.4)
    )");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("small").toString(), QStringLiteral("1023 B"));
    EXPECT_EQ(object->property("kilo").toString(), QStringLiteral("1.5 KB"));
    // Above 32 bits: the count must not be cut on its way from JavaScript.
    EXPECT_EQ(object->property("huge").toString(), QStringLiteral("5.0 TB"));
    EXPECT_EQ(object->property("minutes").toString(), QStringLiteral("1m 05s"));
    EXPECT_EQ(object->property("hours").toString(), QStringLiteral("1h 02m 05s"));
}

TEST_F(ShellSingletonsInQml, ColorHexAndSymbolsAreReachable)
{
    const auto object = make(R"(
        property color gold: ColorHex.color("#B8922A")
        property string glyph: Symbols.glyph("checkmark.circle.fill")
        property string family: Symbols.fontFamily
    )");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("gold").value<QColor>(), QColor(0xB8, 0x92, 0x2A));
    EXPECT_EQ(object->property("glyph").toString(), QString(QChar(0xe86c)));
    EXPECT_FALSE(object->property("family").toString().isEmpty());
}

} // namespace
