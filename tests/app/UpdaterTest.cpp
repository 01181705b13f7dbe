#include "Updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

QByteArray appcast(const char *version)
{
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel><item>
    <title>Release</title>
    <link>https://example.com/download</link>
    <enclosure url="https://example.com/corvella.tar.gz" sparkle:version=")") +
           version + R"("/>
  </item></channel>
</rss>)";
}

// Answers every request with one fixed HTTP response, then closes the connection.
class OneResponseServer : public QTcpServer
{
public:
    explicit OneResponseServer(QByteArray response) : m_response(std::move(response))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_response);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const char *path) const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path)));
    }

    static QByteArray http(const char *status, const QByteArray &body)
    {
        return QByteArray("HTTP/1.1 ") + status +
               "\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    QByteArray m_request;

private:
    QByteArray m_response;
};

class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings settings;
        settings.clear();
        settings.sync();
        ASSERT_TRUE(m_dir.isValid());
    }

    static void setFeed(const QUrl &url)
    {
        QSettings().setValue(QLatin1String(Updater::kFeedURLKey), url.toString());
    }

    QUrl writeFeed(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("appcast.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return QUrl::fromLocalFile(path);
    }

    // Runs a check the user asked for and waits for its end.
    static Updater::State userCheck(Updater &updater)
    {
        QSignalSpy spy(&updater, &Updater::stateChanged);
        updater.checkForUpdates();
        while (updater.state() == Updater::State::Checking) {
            if (!spy.wait(10'000))
                break;
        }
        return updater.state();
    }

    QTemporaryDir m_dir;
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    Updater::Clock m_clock = [this] {
        return m_now;
    };
};

TEST_F(UpdaterTest, NoFeedMeansNotSetUp)
{
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    EXPECT_EQ(userCheck(updater), Updater::State::NotConfigured);
    EXPECT_FALSE(updater.checkIfDue());
}

TEST_F(UpdaterTest, LocalFeedAnswers)
{
    const struct
    {
        const char *feedVersion;
        Updater::State expected;
    } cases[] = {
        {"0.2.0", Updater::State::UpdateAvailable},
        {"0.10", Updater::State::UpdateAvailable}, // numeric, not text order
        {"0.1.0", Updater::State::UpToDate},
        {"0.1", Updater::State::UpToDate},     // same version written shorter
        {"0.1.0.0", Updater::State::UpToDate}, // or longer
        {"0.0.9", Updater::State::UpToDate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.feedVersion);
        setFeed(writeFeed(appcast(c.feedVersion)));
        Updater updater(QStringLiteral("0.1.0"), m_clock);
        EXPECT_EQ(userCheck(updater), c.expected);
        if (c.expected == Updater::State::UpdateAvailable) {
            EXPECT_EQ(updater.latestVersion(), QLatin1String(c.feedVersion));
            EXPECT_EQ(updater.downloadPage(), QUrl(QStringLiteral("https://example.com/download")));
        } else {
            EXPECT_TRUE(updater.downloadPage().isEmpty());
        }
    }
}

TEST_F(UpdaterTest, MissingFileIsTheFeedsError)
{
    setFeed(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.xml"))));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    EXPECT_EQ(userCheck(updater), Updater::State::Failed);
    EXPECT_TRUE(updater.errorText().startsWith(u"The update feed could not be read"))
        << updater.errorText().toStdString();
}

TEST_F(UpdaterTest, HttpFeed)
{
    OneResponseServer server(OneResponseServer::http("200 OK", appcast("3.0")));
    ASSERT_TRUE(server.isListening());
    setFeed(server.url("/appcast.xml"));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    EXPECT_EQ(userCheck(updater), Updater::State::UpdateAvailable);
    EXPECT_EQ(updater.latestVersion(), u"3.0");
    EXPECT_TRUE(server.m_request.startsWith("GET /appcast.xml "));
    EXPECT_TRUE(server.m_request.contains("User-Agent: Corvella Delivery/0.1.0"));
}

TEST_F(UpdaterTest, HttpErrorsReachTheUser)
{
    const struct
    {
        const char *what;
        QByteArray response;
        const char *textStart;
    } cases[] = {
        {"404", OneResponseServer::http("404 Not Found", "<html>nope</html>"),
         "The update feed could not be read"},
        {"malformed", OneResponseServer::http("200 OK", appcast("3.0").left(150)),
         "The update feed is not a valid appcast"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OneResponseServer server(c.response);
        ASSERT_TRUE(server.isListening());
        setFeed(server.url("/appcast.xml"));
        Updater updater(QStringLiteral("0.1.0"), m_clock);
        EXPECT_EQ(userCheck(updater), Updater::State::Failed);
        EXPECT_TRUE(updater.errorText().startsWith(QLatin1String(c.textStart)))
            << updater.errorText().toStdString();
        EXPECT_TRUE(updater.latestVersion().isEmpty());
    }
}

TEST_F(UpdaterTest, BackgroundChecksAtMostOnceADay)
{
    setFeed(writeFeed(appcast("0.2.0")));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    QSignalSpy found(&updater, &Updater::updateFound);

    ASSERT_TRUE(updater.checkIfDue()); // never checked before
    ASSERT_TRUE(found.wait(10'000));
    EXPECT_EQ(updater.state(), Updater::State::UpdateAvailable);

    m_now = m_now.addSecs(23 * 3600);
    EXPECT_FALSE(updater.checkIfDue());
    m_now = m_now.addSecs(3600);
    EXPECT_TRUE(updater.checkIfDue());
    ASSERT_TRUE(found.wait(10'000));

    // A later launch remembers the last check.
    Updater nextLaunch(QStringLiteral("0.1.0"), m_clock);
    EXPECT_FALSE(nextLaunch.checkIfDue());
    // A clock set back before the last check does not block checks for good.
    m_now = m_now.addDays(-3);
    EXPECT_TRUE(nextLaunch.checkIfDue());
}

TEST_F(UpdaterTest, UserCheckDoesNotAnnounceInBackground)
{
    setFeed(writeFeed(appcast("0.2.0")));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    QSignalSpy found(&updater, &Updater::updateFound);
    EXPECT_EQ(userCheck(updater), Updater::State::UpdateAvailable);
    EXPECT_EQ(found.count(), 0); // the dialog is already open for it
}

} // namespace
