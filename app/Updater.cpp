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

constexpr int kTransferTimeoutMs = 30'000;
constexpr int kDueLookIntervalMs = 60 * 60 * 1000;

} // namespace

Updater::Updater(const QString &currentVersion, Clock clock, QObject *parent)
    : QObject(parent), m_currentVersion(QVersionNumber::fromString(currentVersion)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_network(new QNetworkAccessManager(this))
{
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
        updater = new Updater(QCoreApplication::applicationVersion(), {}, qmlEngine);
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
    m_tooLarge = false;
    QSettings().setValue(QLatin1String(kLastCheckKey), m_clock());

    QNetworkRequest request(feedURL());
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Corvella Delivery/%1").arg(currentVersion()));
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
    setState(State::Checking);
}

void Updater::finishCheck(QNetworkReply *reply)
{
    reply->deleteLater();
    m_reply = nullptr;
    const bool userInitiated = m_userInitiated;
    m_userInitiated = false;

    if (m_tooLarge) {
        m_errorText = tr("The update feed is larger than %1 MB.").arg(kMaxFeedBytes / 1024 / 1024);
        setState(State::Failed);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        m_errorText = tr("The update feed could not be read: %1").arg(reply->errorString());
        setState(State::Failed);
        return;
    }
    const Appcast feed = Appcast::parse(reply->readAll());
    if (!feed.error().isEmpty()) {
        m_errorText = tr("The update feed is not a valid appcast: %1.").arg(feed.error());
        setState(State::Failed);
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
