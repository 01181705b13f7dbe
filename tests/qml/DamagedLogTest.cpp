// A delivery log found damaged when the application starts, in the real window: said once in an
// alert naming the file, said again by every run (not saved) and by the Deliveries tab (nothing
// listed), and the file is never changed.
#include "DeliveriesFixture.h"
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE && CORVELLA_SMOKE_DELIVERIES && CORVELLA_SMOKE_APP_WINDOW

#include "SmokeHarness.h"

#include "DCPDatabase.h"
#include "DeliveriesViewModel.h"
#include "DeliveryLogCheck.h"
#include "UnsavedRuns.h"
#include "ValidateViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using corvella::DCPDatabase;

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A log of a few dozen runs with one page in its middle zeroed, as a failing disk leaves one:
// SQLite opens it, and its quick check fails.
QString partlyDamagedLog()
{
    const QString file = deliveriesfixture::temporaryPath(QStringLiteral("damaged.db"));
    {
        DCPDatabase log;
        if (!log.open(std::filesystem::path(QFile::encodeName(file).toStdString())))
            return file;
        corvella::ValidationReport report;
        report.dcp = "/packages/Feature";
        report.mode = "full";
        report.valid = true;
        for (int i = 0; i < 40; ++i)
            log.insertDelivery(report, "Roxy", "1", "D", std::string(3000, 'n'));
    }
    QByteArray bytes = bytesOf(file);
    const qsizetype page = 4096;
    const qsizetype middle = bytes.size() / page / 2;
    bytes.replace(middle * page, page, QByteArray(page, '\0'));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return file;
}

class DamagedLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SmokeHarness::takeMessages();
        UnsavedRuns::instance().clear();
        m_file = partlyDamagedLog();
        m_bytes = bytesOf(m_file);
        // As the application starts: the log is checked on its own thread.
        DeliveryLogCheck::instance().start(
            std::filesystem::path(QFile::encodeName(m_file).toStdString()));
        ASSERT_TRUE(QTest::qWaitFor([] { return DeliveryLogCheck::instance().pending(); }, 10000));
    }
    void TearDown() override
    {
        DeliveryLogCheck::instance().told();
        DCPDatabase::shared().close();
        UnsavedRuns::instance().clear();
        EXPECT_EQ(bytesOf(m_file), m_bytes) << "the damaged log was changed";
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
    }

    QString m_file;
    QByteArray m_bytes;
};

TEST_F(DamagedLogTest, IsToldOnceAndNeverWritten)
{
    {
        SmokeHarness h;
        ASSERT_TRUE(h.load());
        QObject *alert = h.find(QStringLiteral("damagedLogAlert"));
        ASSERT_TRUE(QTest::qWaitFor([alert] { return isOpen(alert); }, 3000));
        EXPECT_EQ(alert->property("message").toString(),
                  QStringLiteral("The delivery log is damaged"));
        EXPECT_TRUE(alert->property("informative")
                        .toString()
                        .startsWith(QStringLiteral("\u201C") + m_file + QStringLiteral("\u201D")))
            << alert->property("informative").toString().toStdString();
        EXPECT_TRUE(alert->property("warning").toBool());
        h.pressKey(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([alert] { return !alert->property("visible").toBool(); }));
        EXPECT_FALSE(DeliveryLogCheck::instance().pending());

        // A run says that it was not saved, and why.
        h.selectTab(0);
        ValidateViewModel *validate = validatefixture::viewModel(h);
        ASSERT_NE(validate, nullptr);
        validate->useFolder(QUrl::fromLocalFile(validatefixture::validPackage()));
        h.settle();
        ASSERT_TRUE(validatefixture::runToEnd(h));
        const QString reason = QStringLiteral("the log file is damaged or not a delivery log (") +
                               m_file + QStringLiteral(")");
        ASSERT_TRUE(
            QTest::qWaitFor([validate] { return !validate->logNotice().isEmpty(); }, 10000));
        EXPECT_EQ(validate->logNotice(),
                  QStringLiteral("This run was not saved to the delivery log: ") + reason +
                      QLatin1Char('.'));

        // The Deliveries tab lists nothing, counts nothing, and says why.
        h.selectTab(3);
        ASSERT_TRUE(deliveriesfixture::waitForList(h));
        DeliveriesViewModel *deliveries = deliveriesfixture::viewModel(h);
        ASSERT_NE(deliveries, nullptr);
        EXPECT_EQ(deliveries->rows()->count(), 0);
        EXPECT_EQ(h.findItem(QStringLiteral("countsLine"))->property("text").toString(), QString());
        EXPECT_TRUE(h.findItem(QStringLiteral("logNotice"))->isVisible());
        EXPECT_EQ(h.findItem(QStringLiteral("logNoticeText"))->property("text").toString(),
                  QStringLiteral("The delivery log could not be read: ") + reason +
                      QLatin1Char('.'));
        EXPECT_FALSE(isOpen(alert));
    }
    // Once: a window opened later does not tell it again.
    SmokeHarness again;
    ASSERT_TRUE(again.load());
    QTest::qWait(200);
    EXPECT_FALSE(isOpen(again.find(QStringLiteral("damagedLogAlert"))));
}

} // namespace

#endif
