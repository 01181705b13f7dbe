#pragma once

// A print server of the test's own: Debian's cupsd with a private configuration, spool, state and
// socket in a temporary folder, holding cups-pdf queues behind PPDs that offer fixed label sizes
// only, as label printer drivers do. While it runs, this process's CUPS_SERVER points at its
// socket; afterwards it points back where it did (the tests' "no server" place).
//
// cups-pdf reads its settings (where the PDFs go, its spool and log) from /etc/cups/cups-pdf.conf
// only, so cupsd runs in a mount namespace of its own in which a private copy is bind-mounted over
// that file: the machine's file and CUPS stay untouched. That needs root (as CI runs); elsewhere
// the server is not started and skipReason() says why.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

#include <unistd.h>

class TestCupsServer
{
public:
    // A label stock the printer offers: the PPD's key and name, and its size in points.
    struct Paper
    {
        const char *key;
        const char *name;
        int width;
        int height;
    };
    static constexpr Paper k4x3{"w288h216", "4 x 3 in", 288, 216};
    static constexpr Paper k35x2{"w252h144", "3.5 x 2 in", 252, 144};
    static constexpr Paper k62x100mm{"w176h283", "62 x 100 mm", 176, 283};
    static constexpr Paper k4x6{"w288h432", "4 x 6 in", 288, 432};

    // One queue: its papers, the first of them the one it is loaded with (its default).
    struct Queue
    {
        QString name;
        QList<Paper> papers;
    };

    // Starts the server with the queues, the first of them the default printer.
    explicit TestCupsServer(const QList<Queue> &queues)
        : m_previousServer(qgetenv("CUPS_SERVER")), m_folder(QDir::tempPath() + "/cups-XXXXXX")
    {
        m_skipReason = start(queues);
        if (!m_skipReason.isEmpty())
            stop();
    }

    ~TestCupsServer()
    {
        stop();
        qputenv("CUPS_SERVER", m_previousServer);
        // libcups keeps the server it first found; make it look again.
        cupsSetServer(nullptr);
    }

    TestCupsServer(const TestCupsServer &) = delete;
    TestCupsServer &operator=(const TestCupsServer &) = delete;

    // Empty while the server runs; else why it could not be started here.
    QString skipReason() const { return m_skipReason; }

    // The PDFs cups-pdf has written so far, oldest first.
    QStringList arrived() const
    {
        QStringList files;
        const QDir out(path("out"));
        for (const QFileInfo &file : out.entryInfoList({"*.pdf"}, QDir::Files, QDir::Time))
            files.prepend(file.absoluteFilePath());
        return files;
    }

    // Waits until every job the server holds has ended and `count` PDFs have arrived; the files,
    // or fewer when that took more than `timeoutMs`.
    QStringList waitForArrivals(int count, int timeoutMs = 30000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (activeJobs() == 0 && arrived().size() >= count)
                return arrived();
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        return arrived();
    }

    // Every job the server was ever given, ended or not.
    int jobsEverCreated() const
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        return count;
    }

    // The queue stops taking jobs, as `cupsreject` does.
    bool reject(const QString &queue) const { return admin("cupsreject", {queue}); }
    // The queue is deleted, as when a printer is removed.
    bool remove(const QString &queue) const { return admin("lpadmin", {"-x", queue}); }

    // Ends the server (the tests' "server gone"); true once it has.
    bool stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return true;
        m_server.terminate();
        if (!m_server.waitForFinished(15000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        return m_server.state() == QProcess::NotRunning;
    }

    // The queue's PPD: the papers, nothing else to choose, no custom sizes, a PostScript printer
    // as cups-pdf is.
    static QByteArray ppd(const Queue &queue)
    {
        QByteArray text = "*PPD-Adobe: \"4.3\"\n"
                          "*FormatVersion: \"4.3\"\n"
                          "*FileVersion: \"1.0\"\n"
                          "*LanguageVersion: English\n"
                          "*LanguageEncoding: ISOLatin1\n"
                          "*PCFileName: \"LABELS.PPD\"\n"
                          "*Manufacturer: \"Corvella Test\"\n"
                          "*Product: \"(Label Printer)\"\n"
                          "*ModelName: \"Corvella Test Label Printer\"\n"
                          "*ShortNickName: \"Test Label Printer\"\n"
                          "*NickName: \"Corvella Test Label Printer\"\n"
                          "*PSVersion: \"(3010.000) 0\"\n"
                          "*LanguageLevel: \"3\"\n"
                          "*ColorDevice: False\n"
                          "*DefaultColorSpace: Gray\n"
                          "*FileSystem: False\n"
                          "*Throughput: \"1\"\n"
                          "*LandscapeOrientation: Plus90\n"
                          "*TTRasterizer: Type42\n"
                          "*HWMargins: 0 0 0 0\n"
                          "*OpenGroup: General/General\n";
        const QByteArray loaded = queue.papers.front().key;
        const auto table = [&](const QByteArray &keyword, const QByteArray &openUi,
                               const auto &value) {
            if (!openUi.isEmpty()) {
                text += "*OpenUI *" + keyword + openUi + ": PickOne\n";
                text += "*OrderDependency: 10 AnySetup *" + keyword + "\n";
            }
            text += "*Default" + keyword + ": " + loaded + "\n";
            for (const Paper &paper : queue.papers)
                text += "*" + keyword + " " + paper.key + "/" + paper.name + ": \"" + value(paper) +
                        "\"\n";
            if (!openUi.isEmpty())
                text += "*CloseUI: *" + keyword + "\n";
        };
        const auto setPage = [](const Paper &paper) {
            return "<</PageSize[" + QByteArray::number(paper.width) + " " +
                   QByteArray::number(paper.height) + "]/ImagingBBox null>>setpagedevice";
        };
        const auto box = [](const Paper &paper) {
            return QByteArray::number(paper.width) + " " + QByteArray::number(paper.height);
        };
        table("PageSize", "/Media Size", setPage);
        table("PageRegion", "/Media Size", setPage);
        table("ImageableArea", "", [&](const Paper &paper) { return "0 0 " + box(paper); });
        table("PaperDimension", "", box);
        text += "*CloseGroup: General\n"
                "*DefaultFont: Courier\n"
                "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
        return text;
    }

private:
    QString path(const QString &name) const { return m_folder.filePath(name); }

    QString start(const QList<Queue> &queues)
    {
        if (::geteuid() != 0)
            return "the test print server needs root (it gives cups-pdf a private configuration "
                   "in a mount namespace of its own)";
        if (!m_folder.isValid())
            return "no temporary folder for the print server";
        const QString pdfConf = "/etc/cups/cups-pdf.conf";
        for (const QString &needed : {QStringLiteral("/usr/sbin/cupsd"),
                                      QStringLiteral("/usr/lib/cups/backend/cups-pdf"), pdfConf}) {
            if (!QFileInfo::exists(needed))
                return needed + " is missing: scripts/install-deps.sh --tests installs cups and "
                                "printer-driver-cups-pdf";
        }
        for (const char *tool : {"unshare", "lpadmin", "cupsreject"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return QString::fromLatin1(tool) + " is missing";
        }

        // The filters run as the server's own user, who must reach the spool below this folder.
        QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther);
        for (const char *folder : {"conf", "spool/tmp", "cache", "state", "log", "out", "pdf"})
            QDir().mkpath(path(folder));
        QFile::setPermissions(path("pdf"), QFileDevice::Permissions(0x7777));
        m_socket = path("cups.sock");

        const bool written =
            write("conf/cups-files.conf",
                  "ServerRoot " + path("conf") + "\nRequestRoot " + path("spool") + "\nTempDir " +
                      path("spool/tmp") + "\nCacheDir " + path("cache") + "\nStateDir " +
                      path("state") + "\nErrorLog " + path("log/error_log") + "\nAccessLog " +
                      path("log/access_log") + "\nPageLog " + path("log/page_log") + "\nPrintcap " +
                      path("state/printcap") + "\nFileDevice No\n") &&
            write("conf/cupsd.conf", "Listen " + m_socket +
                                         "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                         "DefaultAuthType None\n"
                                         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                         "<Policy default>\n<Limit All>\nOrder deny,allow\n"
                                         "</Limit>\n</Policy>\n") &&
            // Label 1: each PDF is named after its job, so none overwrites another.
            write("cups-pdf.conf", "Out " + path("out") + "\nAnonDirName " + path("out") +
                                       "\nSpool " + path("pdf") + "\nLog " + path("log") +
                                       "\nGSTmp " + path("pdf") +
                                       "\nGrp lp\nLabel 1\nTitlePref 1\nLogType 3\n");
        if (!written)
            return "cannot write the print server's configuration";

        // Only cupsd and what it starts see the private cups-pdf.conf; the script is fixed, the
        // paths are its arguments.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start("unshare",
                       {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                        "mount --bind \"$1\" /etc/cups/cups-pdf.conf && exec /usr/sbin/cupsd -f "
                        "-c \"$2\" -s \"$3\"",
                        "sh", path("cups-pdf.conf"), path("conf/cupsd.conf"),
                        path("conf/cups-files.conf")});
        if (!m_server.waitForStarted(10000))
            return "unshare could not be started: " + m_server.errorString();
        if (!waitForSocket())
            return "cupsd did not start here: " +
                   QString::fromLocal8Bit(m_server.readAll()).trimmed();

        qputenv("CUPS_SERVER", QFile::encodeName(m_socket));
        cupsSetServer(nullptr);
        for (const Queue &queue : queues) {
            const QString ppdFile = path(queue.name + ".ppd");
            if (!write(ppdFile, QString::fromLatin1(ppd(queue))))
                return "cannot write " + ppdFile;
            if (!admin("lpadmin", {"-p", queue.name, "-E", "-v", "cups-pdf:/", "-P", ppdFile, "-o",
                                   "printer-error-policy=abort-job"}))
                return "lpadmin could not add the queue " + queue.name + ": " + m_adminOutput;
        }
        if (!queues.isEmpty() && !admin("lpadmin", {"-d", queues.front().name}))
            return "lpadmin could not make " + queues.front().name + " the default printer";
        return {};
    }

    bool waitForSocket()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000 && m_server.state() == QProcess::Running) {
            QLocalSocket socket;
            socket.connectToServer(m_socket);
            if (socket.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    bool write(const QString &name, const QString &text) const
    {
        QFile file(QFileInfo(name).isAbsolute() ? name : path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text.toUtf8()) == text.toUtf8().size();
    }

    // Runs a CUPS administration tool against this server only.
    bool admin(const QString &tool, const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CUPS_SERVER", m_socket);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool, arguments);
        const bool ok = process.waitForFinished(30000) &&
                        process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        m_adminOutput = QString::fromLocal8Bit(process.readAll()).trimmed();
        return ok;
    }

    int activeJobs() const
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(count, jobs);
        return count;
    }

    QByteArray m_previousServer;
    QTemporaryDir m_folder;
    QString m_socket;
    QProcess m_server;
    QString m_skipReason;
    mutable QString m_adminOutput;
};
