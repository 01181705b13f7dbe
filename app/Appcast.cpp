#include "Appcast.h"

#include <QXmlStreamReader>

namespace {

struct ItemFields
{
    QString version;
    QString shortVersion;
    QString link;
    QString enclosureURL;
    QString os;
};

void readEnclosure(const QXmlStreamAttributes &attributes, ItemFields &fields)
{
    const QString sparkle = QString::fromLatin1(Appcast::kSparkleNamespace);
    fields.enclosureURL = attributes.value(QStringLiteral("url")).toString().trimmed();
    if (attributes.hasAttribute(sparkle, QStringLiteral("version")))
        fields.version = attributes.value(sparkle, QStringLiteral("version")).toString().trimmed();
    if (attributes.hasAttribute(sparkle, QStringLiteral("shortVersionString")))
        fields.shortVersion =
            attributes.value(sparkle, QStringLiteral("shortVersionString")).toString().trimmed();
    fields.os = attributes.value(sparkle, QStringLiteral("os")).toString().trimmed();
}

std::optional<AppcastItem> makeItem(const ItemFields &fields, const QString &operatingSystem)
{
    if (!fields.os.isEmpty() && fields.os.compare(operatingSystem, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Sparkle compares sparkle:version and shows shortVersionString; either stands in for the
    // other.
    const QString versionText = fields.version.isEmpty() ? fields.shortVersion : fields.version;
    const QVersionNumber version = QVersionNumber::fromString(versionText);
    if (version.isNull())
        return std::nullopt;
    const QUrl link(fields.link, QUrl::StrictMode);
    const QUrl enclosure(fields.enclosureURL, QUrl::StrictMode);
    const QUrl page = link.isValid() && !link.isEmpty() ? link : enclosure;
    // Opened in the user's browser on a click: only web pages, never a local file or other scheme.
    if (!page.isValid() || (page.scheme() != u"https" && page.scheme() != u"http") ||
        page.host().isEmpty())
        return std::nullopt;
    return AppcastItem{version, fields.shortVersion.isEmpty() ? versionText : fields.shortVersion,
                       page};
}

} // namespace

Appcast Appcast::parse(const QByteArray &xml, const QString &operatingSystem)
{
    Appcast feed;
    const QString sparkle = QString::fromLatin1(kSparkleNamespace);
    QXmlStreamReader reader(xml);
    bool sawRss = false;
    std::optional<ItemFields> item;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            if (reader.isEndElement() && item && reader.name() == u"item" &&
                reader.namespaceUri().isEmpty()) {
                if (auto made = makeItem(*item, operatingSystem))
                    feed.m_items.push_back(*made);
                item.reset();
            }
            continue;
        }
        if (!sawRss) {
            if (reader.name() != u"rss") {
                feed.m_error = QStringLiteral("the document is not an RSS feed");
                return feed;
            }
            sawRss = true;
            continue;
        }
        const bool plain = reader.namespaceUri().isEmpty();
        if (plain && reader.name() == u"item") {
            item.emplace();
        } else if (!item) {
            continue;
        } else if (plain && reader.name() == u"enclosure") {
            readEnclosure(reader.attributes(), *item);
        } else if (plain && reader.name() == u"link") {
            item->link = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (reader.namespaceUri() == sparkle && reader.name() == u"version") {
            item->version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (reader.namespaceUri() == sparkle && reader.name() == u"shortVersionString") {
            item->shortVersion =
                reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (reader.namespaceUri() == sparkle && reader.name() == u"os") {
            item->os = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        }
    }
    if (reader.hasError()) {
        feed.m_items.clear();
        feed.m_error =
            QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
    } else if (!sawRss) {
        feed.m_error = QStringLiteral("the document is empty");
    }
    return feed;
}

std::optional<AppcastItem> Appcast::newest() const
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : m_items) {
        if (!best || item.version > best->version)
            best = item;
    }
    return best;
}

QString Appcast::currentOs()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}
