// The update dialog after a check of a feed written for the scene: a newer version whose text is
// far too long for the dialog, and a feed refused for its document type declaration.
#include "SmokeHarness.h"
#include "SmokeScene.h"

#if CORVELLA_SMOKE_APP_WINDOW

#include "Updater.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Serves `feed` from a file of the scene's own, runs Check for Updates… and waits for its end.
// The feed and the settings it needed go with the harness.
void checkFeed(SmokeHarness &h, const QByteArray &feed)
{
    auto dir = std::make_shared<QTemporaryDir>();
    h.atTeardown([dir] {
        QSettings settings;
        settings.remove(QLatin1String(Updater::kFeedURLKey));
        settings.remove(QLatin1String(Updater::kLastCheckKey));
    });
    QFile file(dir->filePath(QStringLiteral("appcast.xml")));
    if (!dir->isValid() || !file.open(QIODevice::WriteOnly))
        return;
    file.write(feed);
    file.close();
    QSettings().setValue(QLatin1String(Updater::kFeedURLKey),
                         QUrl::fromLocalFile(file.fileName()).toString());
    h.invoke(h.root(), "checkForUpdates");
    const bool ended = QTest::qWaitFor(
        [&] {
            h.settle();
            const Updater *updater = Updater::instance();
            return updater && updater->state() != Updater::State::Checking;
        },
        5000);
    if (!ended)
        qWarning("The scene's update check did not end.");
}

const SmokeSceneRegistration longVersion("dialog-updates-long-version", [](SmokeHarness &h) {
    const QByteArray version = "2.0.0-rc.1+build." + QByteArray(600, '7') + ".linux-x86_64";
    checkFeed(h, R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
        <channel><item><link>https://example.com/download</link>
        <enclosure url="https://example.com/c.tar.gz" sparkle:version="2.0.0"
                   sparkle:shortVersionString=")" +
                     version + R"("/></item></channel></rss>)");
});

const SmokeSceneRegistration refusedFeed("dialog-updates-refused-feed", [](SmokeHarness &h) {
    checkFeed(h, R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY big "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA">]>
<rss><channel><title>&big;&big;&big;&big;</title></channel></rss>)");
});

} // namespace

#endif
