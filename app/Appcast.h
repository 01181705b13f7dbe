#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>
#include <vector>

// One release offered by an update feed.
struct AppcastItem
{
    QVersionNumber version; // compared with the running version
    QString displayVersion; // shown to the user
    QUrl downloadPage;      // the item's link, else its enclosure
};

// A Sparkle-format appcast: an RSS 2.0 channel whose items carry the release's version
// (sparkle:version / sparkle:shortVersionString, on the enclosure or as elements) and an enclosure.
class Appcast
{
public:
    static constexpr auto kSparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    // The most characters one field that is read (an element's text, an attribute) may hold.
    static constexpr int kMaxFieldChars = 4096;

    // Reads a feed. Only the predefined entities and character references are known: a feed
    // holding a document type declaration (the only place entities are declared) is invalid,
    // and so is a field longer than kMaxFieldChars; nothing is fetched or expanded first. Items
    // without a version, without anything to open or meant for another operating system are
    // left out.
    static Appcast parse(const QByteArray &xml, const QString &operatingSystem = currentOs());

    // Empty when the feed was read; otherwise what is wrong with it.
    const QString &error() const { return m_error; }
    const std::vector<AppcastItem> &items() const { return m_items; }

    // The item with the highest version, if any.
    std::optional<AppcastItem> newest() const;

    // The name sparkle:os uses for this system ("macos", "linux", "windows").
    static QString currentOs();

private:
    QString m_error;
    std::vector<AppcastItem> m_items;
};
