#include "Updater.h"

#include "Appcast.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSettings>

#ifndef CORVELLA_UPDATE_FEED
#define CORVELLA_UPDATE_FEED ""
#endif

namespace {

Updater *s_instance = nullptr;

constexpr int kDueLookIntervalMs = 60 * 60 * 1000;
// What the network may hold for a reply before it is read; the feed is read as it arrives.
constexpr qint64 kReadBufferBytes = 64 * 1024;

// A reason given by someone else (Qt, the feed's parser) as the end of one of this check's
// sentences, with one full stop whether or not the reason brings its own.
QString withoutFullStop(QString reason)
{
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace

Updater::Updater(const QString &currentVersion, Clock clock, std::chrono::milliseconds deadline,
                 QObject *parent)
    : QObject(parent), m_currentVersion(QVersionNumber::fromString(currentVersion)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_network(new QNetworkAccessManager(this))
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(deadline);
    connect(&m_deadline, &QTimer::timeout, this, [this] { stopCheck(Stop::TimedOut); });
    m_dueTimer.setInterval(kDueLookIntervalMs);
    connect(&m_dueTimer, &QTimer::timeout, this, &Updater::checkIfDue);
    s_instance = this;
}

Updater::~Updater()
{
    if (s_instance == this)
        s_instance = nullptr;
}

Updater *Updater::instance()
{
    return s_instance;
}

Updater *Updater::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(jsEngine)
    Updater *updater = s_instance;
    if (!updater) {
        // A QML test that made none gets an idle one, owned by its engine; it never checks alone.
        updater =
            new Updater(QCoreApplication::applicationVersion(), {}, kCheckDeadline, qmlEngine);
    }
    QJSEngine::setObjectOwnership(updater, QJSEngine::CppOwnership);
    return updater;
}

QUrl Updater::feedURL()
{
    const QString text =
        QSettings()
            .value(QLatin1String(kFeedURLKey), QStringLiteral(CORVELLA_UPDATE_FEED))
            .toString()
            .trimmed();
    return QUrl::fromUserInput(text);
}

void Updater::start()
{
    checkIfDue();
    m_dueTimer.start();
}

bool Updater::checkIfDue()
{
    if (m_reply || feedURL().isEmpty())
        return false;
    const QDateTime last = QSettings().value(QLatin1String(kLastCheckKey)).toDateTime();
    const QDateTime now = m_clock();
    // A last check in the future means the clock was set back: check rather than wait for it.
    if (last.isValid() && last <= now && last.secsTo(now) < kCheckIntervalSecs)
        return false;
    beginCheck(false);
    return true;
}

void Updater::checkForUpdates()
{
    if (m_reply) {
        m_userInitiated = true; // the running check now answers the user
        return;
    }
    if (feedURL().isEmpty()) {
        setState(State::NotConfigured);
        return;
    }
    beginCheck(true);
}

void Updater::openDownloadPage() const
{
    if (m_state == State::UpdateAvailable && m_downloadPage.isValid())
        QDesktopServices::openUrl(m_downloadPage);
}

void Updater::beginCheck(bool userInitiated)
{
    m_userInitiated = userInitiated;
    m_stop = Stop::None;
    m_feed.clear();
    QSettings().setValue(QLatin1String(kLastCheckKey), m_clock());

    QNetworkRequest request(feedURL());
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Corvella Delivery/%1").arg(currentVersion()));
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    // The network stops reading from the server while this much waits here, so a server that
    // sends faster than the feed is read gets no further than the cap.
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // A declared length above the cap is refused before any of the body is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxFeedBytes)
            stopCheck(Stop::TooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readFeed(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
    m_deadline.start();
    setState(State::Checking);
}

void Updater::readFeed(QNetworkReply *reply)
{
    while (m_stop == Stop::None && reply->bytesAvailable() > 0) {
        // One byte past the cap tells that the feed is too large.
        m_feed += reply->read(kMaxFeedBytes + 1 - m_feed.size());
        if (m_feed.size() > kMaxFeedBytes)
            stopCheck(Stop::TooLarge);
    }
}

void Updater::stopCheck(Stop reason)
{
    if (!m_reply || m_stop != Stop::None)
        return;
    m_stop = reason;
    if (m_reply->isRunning())
        m_reply->abort(); // finishes the reply, and with it the check
}

void Updater::finishCheck(QNetworkReply *reply)
{
    readFeed(reply); // what came with the end
    m_deadline.stop();
    reply->deleteLater();
    m_reply = nullptr;
    const QByteArray feedText = std::exchange(m_feed, {});
    const bool userInitiated = m_userInitiated;
    m_userInitiated = false;

    if (m_stop == Stop::TooLarge) {
        fail(tr("The update feed is larger than %1 MB.").arg(kMaxFeedBytes / 1024 / 1024));
        return;
    }
    if (m_stop == Stop::TimedOut) {
        fail(tr("The update feed could not be read: the request timed out."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(tr("The update feed could not be read: %1.")
                 .arg(withoutFullStop(reply->errorString())));
        return;
    }
    const Appcast feed = Appcast::parse(feedText);
    if (!feed.error().isEmpty()) {
        fail(tr("The update feed is not a valid appcast: %1.").arg(withoutFullStop(feed.error())));
        return;
    }
    const std::optional<AppcastItem> newest = feed.newest();
    // Trailing zeros do not count: 1.0 and 1.0.0 are the same release.
    if (newest && newest->version.normalized() > m_currentVersion.normalized()) {
        m_latestVersion = newest->displayVersion;
        m_downloadPage = newest->downloadPage;
        setState(State::UpdateAvailable);
        if (!userInitiated)
            emit updateFound();
        return;
    }
    setState(State::UpToDate);
}

void Updater::fail(const QString &text)
{
    m_errorText = text;
    setState(State::Failed);
}

void Updater::setState(State state)
{
    if (state != State::UpdateAvailable) {
        m_latestVersion.clear();
        m_downloadPage.clear();
    }
    if (state != State::Failed)
        m_errorText.clear();
    m_state = state;
    emit stateChanged();
}
