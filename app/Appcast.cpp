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

// The next token. A document type declaration ends the feed as an error: it is where entities
// are declared, and a few kilobytes of them can expand to gigabytes. Entities used within the
// declaration itself (in an attribute's default) are expanded while it is read, before the
// reader reports it; the reader's expansion limit of 0 stops each of those at its first use.
QXmlStreamReader::TokenType readToken(QXmlStreamReader &reader)
{
    if (reader.readNext() == QXmlStreamReader::DTD)
        reader.raiseError(
            QStringLiteral("a document type declaration is not allowed in an appcast"));
    return reader.tokenType();
}

// Whether a field of this size may be kept; if not, the feed's error says which field it is.
bool fitsField(QXmlStreamReader &reader, qsizetype size, const QString &field)
{
    if (size <= Appcast::kMaxFieldChars)
        return true;
    reader.raiseError(QStringLiteral("%1 is longer than %2 characters")
                          .arg(field, QString::number(Appcast::kMaxFieldChars)));
    return false;
}

// The trimmed text of the element the reader is at, without its children's; nothing (the
// reader's error set) when the text is longer than a field may be or the feed breaks off.
std::optional<QString> readField(QXmlStreamReader &reader)
{
    const QString field = QStringLiteral("the text of <%1>").arg(reader.qualifiedName());
    QString text;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (readToken(reader)) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == 0)
                return text.trimmed();
            break;
        case QXmlStreamReader::Characters:
            if (depth > 0)
                break;
            if (!fitsField(reader, text.size() + reader.text().size(), field))
                return std::nullopt;
            text += reader.text();
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// The enclosure's attributes that are read; false (the reader's error set) when one of them is
// longer than a field may be.
bool readEnclosure(QXmlStreamReader &reader, ItemFields &fields)
{
    const QString sparkle = QString::fromLatin1(Appcast::kSparkleNamespace);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        QString *field = nullptr;
        if (attribute.namespaceUri().isEmpty() && attribute.name() == u"url")
            field = &fields.enclosureURL;
        else if (attribute.namespaceUri() == sparkle && attribute.name() == u"version")
            field = &fields.version;
        else if (attribute.namespaceUri() == sparkle && attribute.name() == u"shortVersionString")
            field = &fields.shortVersion;
        else if (attribute.namespaceUri() == sparkle && attribute.name() == u"os")
            field = &fields.os;
        if (!field)
            continue;
        if (!fitsField(reader, attribute.value().size(),
                       QStringLiteral("the %1 attribute of <%2>")
                           .arg(attribute.qualifiedName(), reader.qualifiedName())))
            return false;
        *field = attribute.value().trimmed().toString();
    }
    return true;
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
    // No entity may expand to more than its reference takes: the predefined ones and character
    // references are not counted.
    reader.setEntityExpansionLimit(0);
    bool sawRss = false;
    std::optional<ItemFields> item;
    const auto readInto = [&reader](QString &field) {
        if (std::optional<QString> text = readField(reader))
            field = std::move(*text);
    };
    while (!reader.atEnd()) {
        if (readToken(reader) != QXmlStreamReader::StartElement) {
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
            readEnclosure(reader, *item);
        } else if (plain && reader.name() == u"link") {
            readInto(item->link);
        } else if (reader.namespaceUri() == sparkle && reader.name() == u"version") {
            readInto(item->version);
        } else if (reader.namespaceUri() == sparkle && reader.name() == u"shortVersionString") {
            readInto(item->shortVersion);
        } else if (reader.namespaceUri() == sparkle && reader.name() == u"os") {
            readInto(item->os);
        }
    }
    if (reader.hasError()) {
        feed.m_items.clear();
        feed.m_error = QStringLiteral("line %1: %2")
                           .arg(QString::number(reader.lineNumber()), reader.errorString());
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
