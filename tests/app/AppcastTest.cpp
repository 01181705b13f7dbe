#include "Appcast.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray feed(const QByteArray &items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Corvella Delivery</title>
)" + items +
           R"(
  </channel>
</rss>)";
}

TEST(Appcast, ReadsVersionsFromEnclosureOrElements)
{
    const Appcast cast = Appcast::parse(feed(R"(
    <item>
      <title>0.9</title>
      <enclosure url="https://example.com/cd-0.9.tar.gz" sparkle:version="0.9.0"/>
    </item>
    <item>
      <title>0.12</title>
      <link>https://example.com/releases/0.12</link>
      <sparkle:version>0.12.0</sparkle:version>
      <sparkle:shortVersionString>0.12 Beta</sparkle:shortVersionString>
      <enclosure url="https://example.com/cd-0.12.tar.gz" length="1"/>
    </item>
    <item>
      <title>0.10</title>
      <enclosure url="https://example.com/cd-0.10.tar.gz" sparkle:shortVersionString="0.10.1"/>
    </item>)"),
                                        QStringLiteral("linux"));
    ASSERT_TRUE(cast.error().isEmpty()) << cast.error().toStdString();
    ASSERT_EQ(cast.items().size(), 3u);
    EXPECT_EQ(cast.items()[2].version, QVersionNumber(0, 10, 1));
    EXPECT_EQ(cast.items()[2].downloadPage,
              QUrl(QStringLiteral("https://example.com/cd-0.10.tar.gz")));

    // Numeric order: 0.12 is newer than 0.10 and 0.9.
    const auto newest = cast.newest();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, QVersionNumber(0, 12, 0));
    EXPECT_EQ(newest->displayVersion, u"0.12 Beta");
    EXPECT_EQ(newest->downloadPage, QUrl(QStringLiteral("https://example.com/releases/0.12")));
}

TEST(Appcast, LeavesOutItemsItCannotOffer)
{
    const Appcast cast = Appcast::parse(feed(R"(
    <item><title>no version</title><enclosure url="https://example.com/a"/></item>
    <item><title>nothing to open</title><sparkle:version>9.0</sparkle:version></item>
    <item><title>other system</title>
      <enclosure url="https://example.com/b.dmg" sparkle:version="8.0" sparkle:os="macos"/></item>
    <item><title>local file</title>
      <enclosure url="file:///etc/passwd" sparkle:version="7.0"/></item>
    <item><title>ours</title>
      <enclosure url="https://example.com/c.tar.gz" sparkle:version="2.0" sparkle:os="linux"/></item>)"),
                                        QStringLiteral("linux"));
    ASSERT_TRUE(cast.error().isEmpty()) << cast.error().toStdString();
    ASSERT_EQ(cast.items().size(), 1u);
    EXPECT_EQ(cast.items()[0].version, QVersionNumber(2, 0));
}

TEST(Appcast, RejectsWhatIsNotAnAppcast)
{
    const struct
    {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"empty", ""},
        {"cut short", feed("<item><title>x</title>").left(200)},
        {"mismatched tags", feed("<item><title>x</item></title>")},
        {"an HTML page", "<html><body>Not here</body></html>"},
    };
    for (const auto &c : cases) {
        const Appcast cast = Appcast::parse(c.xml, QStringLiteral("linux"));
        EXPECT_FALSE(cast.error().isEmpty()) << c.what;
        EXPECT_TRUE(cast.items().empty()) << c.what;
    }
}

TEST(Appcast, ExternalEntitiesAreNeverFetched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("9.9");
    secret.close();
    const QByteArray xml =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY leak SYSTEM \"" +
        QUrl::fromLocalFile(secret.fileName()).toEncoded() +
        "\">]><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
        "<channel><item><sparkle:version>&leak;</sparkle:version>"
        "<sparkle:shortVersionString>&leak;</sparkle:shortVersionString>"
        "<enclosure url=\"https://example.com/x\"/></item></channel></rss>";
    const Appcast cast = Appcast::parse(xml, QStringLiteral("linux"));
    for (const AppcastItem &item : cast.items()) {
        EXPECT_NE(item.version, QVersionNumber(9, 9));
        EXPECT_FALSE(item.displayVersion.contains(u"9.9"));
    }
}

TEST(Appcast, FeedWithoutItemsIsReadable)
{
    const Appcast cast = Appcast::parse(feed(""), QStringLiteral("linux"));
    EXPECT_TRUE(cast.error().isEmpty());
    EXPECT_FALSE(cast.newest().has_value());
}

} // namespace
