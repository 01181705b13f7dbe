/*
 * Gives XML built in memory to Appcast::parse() and checks which items it keeps, which of them
 * newest() picks and which feeds it refuses. A refused feed has an error() and no items, so the
 * refusal tests check both sides. Where items are expected, the empty error and the number of
 * items are asserted first, since the checks after them index the list. Each call names "linux" as
 * the system, which decides between items meant for different systems.
 */
#include "Appcast.h"

#include "../QStringPrinting.h"
#include "HostileFeeds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Puts the items inside a complete feed that declares the sparkle prefix. The raw string starts
// right at the XML declaration, because nothing may stand before that in a document.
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
    // This item has no sparkle:version, so its number comes from the short version string, and
    // with no link element its page is the enclosure's address. The item is still third, as in the
    // feed: parsing does not sort.
    EXPECT_EQ(cast.items()[2].version, QVersionNumber(0, 10, 1));
    EXPECT_EQ(cast.items()[2].downloadPage,
              QUrl(QStringLiteral("https://example.com/cd-0.10.tar.gz")));

    // Numeric order: 0.12 is newer than 0.10 and 0.9.
    const auto newest = cast.newest();
    ASSERT_TRUE(newest);
    // The version and the text shown are separate fields: 0.12.0 is what gets compared, "0.12
    // Beta" is what the user reads. The link element wins over the enclosure's address.
    EXPECT_EQ(newest->version, QVersionNumber(0, 12, 0));
    EXPECT_EQ(newest->displayVersion, u"0.12 Beta");
    EXPECT_EQ(newest->downloadPage, QUrl(QStringLiteral("https://example.com/releases/0.12")));
}

TEST(Appcast, LeavesOutItemsItCannotOffer)
{
    // The four items to leave out all carry a higher version than 2.0 or none at all, so one that
    // slipped through could be offered in place of the right one. They lack a version, lack an
    // address, name another system or point to a local file.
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
    // The cut feed ends soon after its item: the head takes 176 bytes and the item 22, so 200
    // bytes stop with item, channel and rss all still open. The HTML page is well-formed XML and
    // has to be refused for what it is, not for its syntax.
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
    // A real, readable file holds the marker 9.9, so a parser that did fetch the entity would
    // succeed and give itself away in a version or a display text.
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
    // Passes with no items too: the test asks that the file's content never shows up, not whether
    // such a feed is refused or merely loses the entity.
    for (const AppcastItem &item : cast.items()) {
        EXPECT_NE(item.version, QVersionNumber(9, 9));
        EXPECT_FALSE(item.displayVersion.contains(u"9.9"));
    }
}

// A feed that declares its own entities could make a few kilobytes expand to gigabytes. Every
// payload puts its document type declaration on line 2 and whatever uses the entities after it:
// an error on line 2 means the reader stopped there, before anything was expanded.
TEST(Appcast, RefusesAFeedWithADocumentTypeDeclaration)
{
    // Small to send and huge once expanded: 3000 uses of the 4000-character entity are 15,000
    // bytes in the feed and would become 12 million characters.
    const QByteArray longEntity = hostilefeeds::longEntity();
    const QByteArray nested = hostilefeeds::nestedEntities();
    QByteArray manyUses;
    for (int i = 0; i < 3000; ++i)
        manyUses += "&big;";
    const auto withDtd = [](const QByteArray &dtd, const QByteArray &version) {
        return "<?xml version=\"1.0\"?>\n" + dtd +
               "\n<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
               "<channel><item><link>https://example.com/x</link>\n<sparkle:version>" +
               version + "</sparkle:version></item></channel></rss>";
    };
    // namesIt: the reader gets to the declaration's end, and the error says what it is; an
    // entity expanded within the declaration is stopped at its first use instead.
    const struct
    {
        const char *what;
        QByteArray xml;
        bool namesIt;
    } cases[] = {
        {"one long entity used many times",
         withDtd("<!DOCTYPE rss [" + longEntity + "]>", "1.0" + manyUses), true},
        {"nested entities", withDtd("<!DOCTYPE rss [" + nested + "]>", "1.0&l9;"), true},
        {"a DTD alone", withDtd("<!DOCTYPE rss [" + nested + "]>", "1.0"), true},
        {"a DTD without declarations", withDtd("<!DOCTYPE rss>", "1.0"), true},
        {"one long entity used many times in an attribute default",
         withDtd("<!DOCTYPE rss [" + longEntity + "<!ATTLIST rss version CDATA \"" + manyUses +
                     "\">]>",
                 "1.0"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Appcast cast = Appcast::parse(c.xml, QStringLiteral("linux"));
        EXPECT_TRUE(cast.error().startsWith(u"line 2: ")) << cast.error().left(200).toStdString();
        if (c.namesIt) {
            EXPECT_TRUE(cast.error().contains(u"document type declaration"))
                << cast.error().left(200).toStdString();
        }
        EXPECT_TRUE(cast.items().empty());
    }

    // Also inside the document, where a reader of this Qt still takes one.
    const Appcast inside = Appcast::parse(feed("<!DOCTYPE rss [" + longEntity +
                                               "]><item><link>https://example.com/x"
                                               "</link><sparkle:version>1.0" +
                                               manyUses + "</sparkle:version></item>"),
                                          QStringLiteral("linux"));
    EXPECT_TRUE(inside.error().contains(u"document type declaration"))
        << inside.error().left(200).toStdString();
    EXPECT_TRUE(inside.items().empty());
}

TEST(Appcast, PredefinedEntitiesAndCharacterReferencesAreRead)
{
    // Refusing declared entities must not break the ones XML itself defines. The link's &amp;
    // becomes a plain &, &#937; is the letter Ω by its decimal number, and &#x62; is a b by its
    // hexadecimal one.
    const Appcast cast = Appcast::parse(feed(R"(
    <item>
      <link>https://example.com/a?x=1&amp;y=2</link>
      <enclosure url="https://example.com/&#x62;.tar.gz" sparkle:version="2.0"
                 sparkle:shortVersionString="2.0 &quot;&#937;&quot; &lt;beta&gt;"/>
    </item>)"),
                                        QStringLiteral("linux"));
    ASSERT_TRUE(cast.error().isEmpty()) << cast.error().toStdString();
    ASSERT_EQ(cast.items().size(), 1u);
    EXPECT_EQ(cast.items()[0].displayVersion, u"2.0 \"Ω\" <beta>");
    EXPECT_EQ(cast.items()[0].downloadPage, QUrl(QStringLiteral("https://example.com/a?x=1&y=2")));
}

// What one field may hold is bounded, in an element's text and in an attribute alike: a field
// past the bound makes the feed invalid rather than being cut (a cut version would be another
// version).
TEST(Appcast, RefusesAFieldLongerThanItsBound)
{
    // The display version starts with "2.0.", which is 4 characters. Filling up with the bound
    // less 4 therefore gives exactly the bound, and the bound less 3 gives one character too many.
    const QByteArray atBound(Appcast::kMaxFieldChars - 4, '1');
    const QByteArray pastBound(Appcast::kMaxFieldChars - 3, '1');
    const auto asElement = [](const QByteArray &tail) {
        return feed("<item>\n<link>https://example.com/x</link>\n"
                    "<sparkle:version>2.0.</sparkle:version>\n<sparkle:shortVersionString>2.0." +
                    tail + "</sparkle:shortVersionString></item>");
    };
    const auto asAttribute = [](const QByteArray &tail) {
        return feed("<item>\n<enclosure sparkle:version=\"2.0\" url=\"https://example.com/" + tail +
                    "\"/></item>");
    };
    const struct
    {
        const char *what;
        QByteArray xml;
        // The name the error must mention, so that a refusal for some other reason does not pass
        // as this one.
        const char *named;
    } refused[] = {
        {"element text", asElement(pastBound), "sparkle:shortVersionString"},
        {"element text in pieces", asElement(pastBound.left(100) + "<!-- -->" + pastBound.mid(100)),
         "sparkle:shortVersionString"},
        {"attribute", asAttribute(QByteArray(Appcast::kMaxFieldChars, 'x')), "url"},
    };
    // The case in pieces splits one text by an XML comment after 100 of its filler characters.
    // Neither part is over the bound alone, so it is refused only if the parts are added up.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const Appcast cast = Appcast::parse(c.xml, QStringLiteral("linux"));
        EXPECT_TRUE(cast.error().startsWith(u"line ")) << cast.error().left(200).toStdString();
        EXPECT_TRUE(cast.error().contains(QLatin1String(c.named)))
            << cast.error().left(200).toStdString();
        EXPECT_TRUE(cast.items().empty());
    }

    const Appcast atTheBound = Appcast::parse(asElement(atBound), QStringLiteral("linux"));
    ASSERT_TRUE(atTheBound.error().isEmpty()) << atTheBound.error().left(200).toStdString();
    ASSERT_EQ(atTheBound.items().size(), 1u);
    // The full length shows that a field at the bound is taken whole, so the bound itself is still
    // allowed.
    EXPECT_EQ(atTheBound.items()[0].displayVersion.size(), Appcast::kMaxFieldChars);
}

TEST(Appcast, FeedWithoutItemsIsReadable)
{
    const Appcast cast = Appcast::parse(feed(""), QStringLiteral("linux"));
    // An empty channel is a valid feed with nothing to offer, which differs from a broken one: no
    // error, and no newest item either.
    EXPECT_TRUE(cast.error().isEmpty());
    EXPECT_FALSE(cast.newest().has_value());
}

} // namespace
