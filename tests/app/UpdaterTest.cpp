/*
 * Runs Updater on feeds from a temporary file or from servers on the local host, and checks the
 * state, texts and signals a check ends with. A test stores the feed's address with setFeed(),
 * makes an Updater and starts a check; userCheck() then runs the event loop until it is over.
 * OneResponseServer and HostileServer live in the test's thread and answer only while that loop
 * runs, whereas FloodServer sends from its own. Time comes from m_now through the clock given to
 * each Updater, so a test moves it by assignment.
 */
#include "Updater.h"

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

// A feed with one item, whose version is the only part that varies. The raw string is split in two
// so the version lands inside the attribute's quotes.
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
                    // Gathered over several reads, since a request may arrive in pieces. The blank
                    // line that ends its head is the sign to answer, and a GET has nothing after
                    // it.
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_response);
                    // Closes only after the pending response has been written, so the answer is
                    // not cut short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and url() asks for it afterwards. Tests
        // running side by side do not collide.
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const char *path) const
    {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path)));
    }

    static QByteArray http(const char *status, const QByteArray &body)
    {
        // Content-Length is taken from the body itself, so a malformed feed is still a complete
        // HTTP answer and fails in the parser, not in the transfer.
        return QByteArray("HTTP/1.1 ") + status +
               "\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    // Public so a test can look at what the client sent.
    QByteArray m_request;

private:
    QByteArray m_response;
};

// Answers the first request with a head, then sends its body as a broken server might: one byte
// every 100 ms, or nothing at all.
class HostileServer : public QTcpServer
{
public:
    enum class Body
    {
        Trickle,
        Nothing
    };

    HostileServer(QByteArray head, Body body) : m_head(std::move(head)), m_body(body)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
        m_trickle.setInterval(100);
        listen(QHostAddress::LocalHost);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(serverPort()));
    }

    // A head that announces a body of this many bytes.
    static QByteArray head(qint64 contentLength)
    {
        // The length is only announced. It need not match what the server sends later, which is
        // how a test declares a body that never arrives in full.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
               QByteArray::number(contentLength) + "\r\n\r\n";
    }

    bool clientLeft() const { return m_clientLeft; }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Records that the client closed the connection. Since the server never closes it by
            // itself, this shows that Updater gave up the request instead of leaving it open.
            m_clientLeft = true;
            m_trickle.stop();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_request += socket->readAll();
            // Answers once: later reads, or a request on another connection, get no head and start
            // no second trickle.
            if (m_answered || !m_request.contains("\r\n\r\n"))
                return;
            m_answered = true;
            socket->write(m_head);
            if (m_body == Body::Trickle) {
                // The socket is the connection's context, so the writes end with it and the timer
                // never reaches a deleted socket.
                connect(&m_trickle, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                m_trickle.start();
            }
        });
    }

    QByteArray m_head;
    Body m_body;
    QByteArray m_request;
    bool m_answered = false;
    bool m_clientLeft = false;
    QTimer m_trickle;
};

// Answers the first request with an endless chunked body, sent from a thread of its own as fast
// as the connection takes it, and counts the bytes it handed to the connection.
class FloodServer : public QThread
{
public:
    FloodServer()
    {
        // Started in the body, when the members that run() uses have been initialised. The
        // semaphore then holds the constructor until the listening attempt is over, so url() and
        // isListening() can be used at once.
        start();
        m_listening.acquire();
    }
    ~FloodServer() override
    {
        // The waits in run() are 50 ms long and look at m_stop in between, so the thread ends soon
        // after this. It has to be finished before the members it uses are destroyed.
        m_stop = true;
        wait();
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(m_port.load()));
    }
    bool isListening() const { return m_port != 0; }
    qint64 bytesSent() const { return m_sent; }
    bool clientLeft() const { return m_clientLeft; }

protected:
    void run() override
    {
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost))
            m_port = server.serverPort();
        m_listening.release();
        // There is no event loop in this thread, so it works with the blocking waitFor calls.
        // Short waits let it notice m_stop even when no client ever connects.
        while (!m_stop && !server.waitForNewConnection(50)) {
        }
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket)
            return;
        // Called directly in this thread as the socket hands bytes on, so it counts what has left
        // the socket's own buffer, not what was merely queued. The test's thread reads the sum,
        // hence the atomic.
        QObject::connect(socket.get(), &QTcpSocket::bytesWritten,
                         [this](qint64 written) { m_sent += written; });
        QByteArray request;
        while (!m_stop && !request.contains("\r\n\r\n") &&
               socket->state() == QAbstractSocket::ConnectedState) {
            if (socket->waitForReadyRead(50))
                request += socket->readAll();
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n");
        // Chunk sizes are written in hexadecimal, so "100000" announces the 0x100000 bytes that
        // follow, 1,048,576 in decimal.
        const QByteArray chunk = "100000\r\n" + QByteArray(0x100000, 'x') + "\r\n";
        while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
            // write() only queues, so this inner loop needs a limit or it would fill the memory.
            // Up to about four chunks wait, enough to keep the connection busy while
            // waitForBytesWritten() sends them.
            while (socket->bytesToWrite() < 4 * chunk.size())
                socket->write(chunk);
            socket->waitForBytesWritten(50);
        }
        // The loop ends for one of two reasons, being told to stop or losing the connection; if it
        // was not told to stop, the client left.
        m_clientLeft = !m_stop;
    }

private:
    QSemaphore m_listening;
    std::atomic<quint16> m_port = 0;
    std::atomic<qint64> m_sent = 0;
    std::atomic<bool> m_clientLeft = false;
    std::atomic<bool> m_stop = false;
};

class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the feed address and the time of the last check, which would otherwise carry over
        // from the test before.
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
        // Truncates, because tests write several feeds to this one path and the rest of a longer
        // one would spoil a shorter one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return QUrl::fromLocalFile(path);
    }

    // Runs a check the user asked for and waits for its end.
    static Updater::State userCheck(Updater &updater)
    {
        // The spy has to exist before the check starts, so that no change is missed. A signal may
        // also announce a state other than the end, so the loop asks for the state itself after
        // each. After 10 seconds without any, it returns Checking and the caller's comparison
        // fails.
        QSignalSpy spy(&updater, &Updater::stateChanged);
        updater.checkForUpdates();
        while (updater.state() == Updater::State::Checking) {
            if (!spy.wait(10'000))
                break;
        }
        return updater.state();
    }

    // A check of this feed that the user asks for is refused as larger than the cap.
    void expectTooLarge(const QUrl &feed)
    {
        setFeed(feed);
        Updater updater(QStringLiteral("0.1.0"), m_clock);
        EXPECT_EQ(userCheck(updater), Updater::State::Failed);
        EXPECT_EQ(updater.errorText(), u"The update feed is larger than 4 MB.");
    }

    QTemporaryDir m_dir;
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    // Reads m_now at each call, so a test can move the time under an Updater that already exists.
    Updater::Clock m_clock = [this] {
        return m_now;
    };
};

TEST_F(UpdaterTest, NoFeedMeansNotSetUp)
{
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    // The settings are empty here. A check by the user reports that no feed is set, while the
    // background check simply does not start.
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
        // A new Updater for each version, so a page or version found in one case cannot pass for
        // the next one's.
        Updater updater(QStringLiteral("0.1.0"), m_clock);
        EXPECT_EQ(userCheck(updater), c.expected);
        if (c.expected == Updater::State::UpdateAvailable) {
            EXPECT_EQ(updater.latestVersion(), QLatin1String(c.feedVersion));
            EXPECT_EQ(updater.downloadPage(), QUrl(QStringLiteral("https://example.com/download")));
        } else {
            // An older or equal version must leave no page to open, even though the feed names
            // one.
            EXPECT_TRUE(updater.downloadPage().isEmpty());
        }
    }
}

TEST_F(UpdaterTest, MissingFileIsTheFeedsError)
{
    setFeed(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.xml"))));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    EXPECT_EQ(userCheck(updater), Updater::State::Failed);
    // Compares the beginning only, since the reason that follows comes from the system and can
    // vary.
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
    // The version in the header is the one given to the constructor.
    EXPECT_TRUE(server.m_request.contains("User-Agent: Corvella Delivery/0.1.0"));
}

TEST_F(UpdaterTest, HttpErrorsReachTheUser)
{
    // The cases fail at different stages: the first in the transfer, the others in the parser
    // after a good answer. The malformed feed is cut at 150 bytes, just after its item opens, so
    // no version has been read.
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
        {"a document type declaration",
         OneResponseServer::http("200 OK", "<?xml version=\"1.0\"?><!DOCTYPE rss><rss/>"),
         "The update feed is not a valid appcast: line 1: "},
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
        // One full stop, whether or not the reason given ends with one of its own.
        EXPECT_TRUE(updater.errorText().endsWith(u'.') && !updater.errorText().endsWith(u".."))
            << updater.errorText().toStdString();
        EXPECT_TRUE(updater.latestVersion().isEmpty());
    }
}

// The cap holds however the server sends: a declared length above it is refused before any of
// the body is read, and an answer without one is cut off as soon as it passes the cap.
TEST_F(UpdaterTest, FeedAboveTheCapIsRefusedAsItArrives)
{
    {
        SCOPED_TRACE("a declared length above the cap, then nothing");
        // One byte over the cap is enough. As no body byte ever comes, the refusal can rest on the
        // announced length alone.
        HostileServer server(HostileServer::head(Updater::kMaxFeedBytes + 1),
                             HostileServer::Body::Nothing);
        ASSERT_TRUE(server.isListening());
        expectTooLarge(server.url());
        // The client's end is noticed through the event loop, which userCheck() no longer runs, so
        // it is given up to 5 seconds here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientLeft(); }, 5000));
    }
    {
        SCOPED_TRACE("a local file above the cap");
        // Spaces after the root element are valid XML, so this feed would offer 3.0 if its size
        // were ignored. The padding alone equals the cap, and the feed before it takes the file
        // over.
        expectTooLarge(writeFeed(appcast("3.0") + QByteArray(Updater::kMaxFeedBytes, ' ')));
    }
    {
        SCOPED_TRACE("an endless chunked answer at full speed");
        FloodServer server;
        ASSERT_TRUE(server.isListening());
        // The answer announces no length and never ends, so the count of received bytes is the one
        // thing that can stop it.
        expectTooLarge(server.url());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientLeft(); }, 5000));
        // The cap, and what the connection's buffers hold on the way (here 8 to 13 MB in all):
        // far from what a sender at full speed pushes before a check that looks at the count
        // now and then notices (50 MB to several GB).
        EXPECT_LT(server.bytesSent(), 8 * Updater::kMaxFeedBytes);
    }
}

// However the server trickles, the check ends by its deadline with a timeout, and the user can
// check again.
TEST_F(UpdaterTest, CheckEndsByItsDeadline)
{
    const struct
    {
        const char *what;
        HostileServer::Body body;
    } cases[] = {
        {"one byte every 100 ms", HostileServer::Body::Trickle},
        {"a head and then silence", HostileServer::Body::Nothing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // At ten bytes a second the announced 100,000 would take nearly three hours, so neither
        // case can finish before the deadline.
        HostileServer server(HostileServer::head(100'000), c.body);
        ASSERT_TRUE(server.isListening());
        setFeed(server.url());
        // The 800 ms cover the whole check. A limit on silence would not do: the trickle sends a
        // byte every 100 ms and would restart it each time.
        Updater updater(QStringLiteral("0.1.0"), m_clock, std::chrono::milliseconds(800));
        EXPECT_EQ(userCheck(updater), Updater::State::Failed);
        EXPECT_EQ(updater.errorText(),
                  u"The update feed could not be read: the request timed out.");
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientLeft(); }, 5000));

        // This second check is only started, not awaited: it is enough that the failed one does
        // not block it. The Updater is then destroyed while the check is still running.
        updater.checkForUpdates();
        EXPECT_EQ(updater.state(), Updater::State::Checking);
    }
}

TEST_F(UpdaterTest, BackgroundChecksAtMostOnceADay)
{
    setFeed(writeFeed(appcast("0.2.0")));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    QSignalSpy found(&updater, &Updater::updateFound);

    ASSERT_TRUE(updater.checkIfDue()); // never checked before
    // wait() asks for a signal that is new since the call, so the one further down is met by the
    // second check and not by this first one.
    ASSERT_TRUE(found.wait(10'000));
    EXPECT_EQ(updater.state(), Updater::State::UpdateAvailable);

    // After 23 hours a check is not due, and one more hour makes exactly 24, which already is. The
    // limit itself counts as a full day.
    m_now = m_now.addSecs(23 * 3600);
    EXPECT_FALSE(updater.checkIfDue());
    m_now = m_now.addSecs(3600);
    EXPECT_TRUE(updater.checkIfDue());
    ASSERT_TRUE(found.wait(10'000));

    // A later launch remembers the last check.
    Updater nextLaunch(QStringLiteral("0.1.0"), m_clock);
    // The new Updater has checked nothing itself, so its refusal comes from the time the other one
    // stored in the settings.
    EXPECT_FALSE(nextLaunch.checkIfDue());
    // A clock set back before the last check does not block checks for good.
    m_now = m_now.addDays(-3);
    // The last check now lies three days ahead. If only the time passed since then counted, it
    // would be negative and no check would be due until the clock caught up.
    EXPECT_TRUE(nextLaunch.checkIfDue());
}

TEST_F(UpdaterTest, UserCheckDoesNotAnnounceInBackground)
{
    setFeed(writeFeed(appcast("0.2.0")));
    Updater updater(QStringLiteral("0.1.0"), m_clock);
    // updateFound is the signal for finds in the background. The same feed raised it in the test
    // above, where checkIfDue() started the check.
    QSignalSpy found(&updater, &Updater::updateFound);
    EXPECT_EQ(userCheck(updater), Updater::State::UpdateAvailable);
    EXPECT_EQ(found.count(), 0); // the dialog is already open for it
}

} // namespace
