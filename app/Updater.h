#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QQmlEngine;
class QJSEngine;

// The application's own software-update check. It reads an appcast from the feed URL kept in the
// settings (empty: updates are not set up), checks by itself at most once a day while a feed is
// set, and checks at once when the user asks. It only tells; the user downloads the new version
// from its page. A check reads at most kMaxFeedBytes and ends by its deadline, however the server
// answers. QML reaches the application's instance as the singleton Updater.
class Updater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    Q_PROPERTY(QUrl downloadPage READ downloadPage NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

public:
    enum class State
    {
        Idle,            // no check has ended yet
        NotConfigured,   // the user asked, but no feed is set
        Checking,        // a check is running
        UpToDate,        // the feed offers nothing newer
        UpdateAvailable, // latestVersion and downloadPage tell what and where
        Failed           // errorText tells why
    };
    Q_ENUM(State)

    using Clock = std::function<QDateTime()>;

    static constexpr auto kFeedURLKey = "CorvellaDelivery.updateFeedURL";
    static constexpr auto kLastCheckKey = "CorvellaDelivery.lastUpdateCheck";
    static constexpr qint64 kCheckIntervalSecs = 24 * 60 * 60;
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
    // How long one check may take in all, from the request to the feed's last byte.
    static constexpr std::chrono::milliseconds kCheckDeadline = std::chrono::seconds(30);

    // Not default-constructible, so QML takes the application's instance from create().
    explicit Updater(const QString &currentVersion, Clock clock = {},
                     std::chrono::milliseconds deadline = kCheckDeadline,
                     QObject *parent = nullptr);
    ~Updater() override;

    static Updater *instance();
    static Updater *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Starts the background checks: one now if due, then a look every hour whether one is due.
    void start();
    // Runs a background check if a feed is set and the last check is a day old (or never ran).
    // True when a check was started.
    bool checkIfDue();
    // A check the user asked for: always runs, unless one is running already.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openDownloadPage() const;

    State state() const { return m_state; }
    QString currentVersion() const { return m_currentVersion.toString(); }
    QString latestVersion() const { return m_latestVersion; }
    QUrl downloadPage() const { return m_downloadPage; }
    QString errorText() const { return m_errorText; }

    // The feed of the settings, or the build's default when the settings hold none.
    static QUrl feedURL();

signals:
    void stateChanged();
    // A background check found a newer version; the window shows it.
    void updateFound();

private:
    // Why a check was ended before its reply finished by itself.
    enum class Stop
    {
        None,
        TooLarge,
        TimedOut
    };

    void beginCheck(bool userInitiated);
    void readFeed(QNetworkReply *reply);
    void stopCheck(Stop reason);
    void finishCheck(QNetworkReply *reply);
    void fail(const QString &text);
    void setState(State state);

    QVersionNumber m_currentVersion;
    Clock m_clock;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_feed; // what the running check has read so far
    bool m_userInitiated = false;
    Stop m_stop = Stop::None;
    QTimer m_deadline;
    QTimer m_dueTimer;
    State m_state = State::Idle;
    QString m_latestVersion;
    QUrl m_downloadPage;
    QString m_errorText;
};
