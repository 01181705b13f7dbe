// The Deliveries tab's view model on a real delivery log in a temporary folder: reload with search,
// filter and counts, the selection across reloads, delete, CSV export and opening a detail.
#include "DeliveriesViewModel.h"

#include "DCPDatabase.h"

#include "../HeldLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../QStringPrinting.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

using corvella::CompositionInfo;
using corvella::DCPDatabase;
using corvella::ValidationReport;

namespace fs = std::filesystem;

namespace {

struct LoggedRun
{
    const char *cinema;
    const char *screen;
    const char *drive;
    const char *title;
    const char *result; // "VALID", "INVALID" or "CANCELLED"
};

class DeliveriesViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(DCPDatabase::shared().open(path("deliveries.db")));
        DCPDatabase::shared().setClock([this] { return m_now; });
    }
    void TearDown() override
    {
        DCPDatabase::shared().setClock([] { return std::chrono::system_clock::now(); });
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
        DCPDatabase::shared().close();
    }

    fs::path path(const QString &name) const
    {
        return fs::path(QFile::encodeName(m_dir.filePath(name)).toStdString());
    }

    // Logs a run one second after the one before, so the newest is the last added.
    qint64 add(const LoggedRun &run, int failed = 0, int total = 4)
    {
        ValidationReport report;
        report.dcp = std::string("/packages/") + run.title;
        report.mode = "full";
        report.valid = std::string(run.result) == "VALID";
        report.cancelled = std::string(run.result) == "CANCELLED";
        report.assetsTotal = total;
        report.assetsFailed = failed;
        CompositionInfo composition;
        composition.title = run.title;
        report.compositions = {composition};
        m_now += std::chrono::seconds(1);
        const qint64 id =
            DCPDatabase::shared().insertDelivery(report, run.cinema, run.screen, run.drive, "");
        EXPECT_GT(id, 0);
        return id;
    }

    // Waits until the list asked for last has been read on the log's reading thread (or its read
    // has failed).
    static void listRead(DeliveriesViewModel &vm)
    {
        if (!QTest::qWaitFor([&vm] { return !vm.reading(); }, 20000))
            ADD_FAILURE() << "the list was not read";
    }
    static void reload(DeliveriesViewModel &vm)
    {
        vm.reload();
        listRead(vm);
    }

    // Deletes the selection and waits until the log's writer has done it; true when every entry
    // went.
    static bool deleteAndWait(DeliveriesViewModel &vm)
    {
        QSignalSpy finished(&vm, &DeliveriesViewModel::deleteFinished);
        vm.deleteSelected();
        if (!finished.wait(20000)) {
            ADD_FAILURE() << "the delete did not finish";
            return false;
        }
        listRead(vm); // the reload that follows
        return finished.front().front().toBool();
    }

    // The ids the model lists, in order.
    static std::vector<qint64> listed(const DeliveriesViewModel &vm)
    {
        std::vector<qint64> ids;
        for (int i = 0; i < vm.rows()->count(); ++i)
            ids.push_back(vm.rows()->idAt(i));
        return ids;
    }

    QTemporaryDir m_dir;
    std::chrono::system_clock::time_point m_now{std::chrono::seconds(1740824430)};
};

using Ids = std::vector<qint64>;

TEST_F(DeliveriesViewModelTest, AnEmptyLogListsNothingAndCountsZero)
{
    DeliveriesViewModel vm;
    EXPECT_EQ(vm.countsText(), QString()); // no query before the first reload
    EXPECT_EQ(vm.resultFilter(), QStringLiteral("All"));
    reload(vm);
    EXPECT_EQ(vm.rows()->count(), 0);
    EXPECT_EQ(vm.countsText(), QStringLiteral("0 deliveries  \u00B7  0 valid  \u00B7  0 invalid"));
    EXPECT_EQ(vm.deleteTitle(), QStringLiteral("Delete (0)"));
}

TEST_F(DeliveriesViewModelTest, SearchAndFilterChooseTheRowsWhileTheCountsDescribeTheWholeLog)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 zurich = add({"Kino Zürich", "Saal 3", "D2", "Beta", "INVALID"}, 2, 10);
    const qint64 obrien = add({"O'Brien's \"Grand\"", "2", "D3", "Gamma", "CANCELLED"});
    const qint64 sale = add({"Rex", "50% off", "a_c", "Delta", "VALID"});
    const qint64 plain = add({"Rex", "500 off", "abc", "Epsilon", "INVALID"});

    DeliveriesViewModel vm;
    QSignalSpy reloads(vm.rows(), &DeliveryListModel::rowsReplaced);
    reload(vm);
    EXPECT_EQ(listed(vm), (Ids{plain, sale, obrien, zurich, roxy}));
    const QString counts = QStringLiteral("5 deliveries  \u00B7  2 valid  \u00B7  2 invalid");
    EXPECT_EQ(vm.countsText(), counts);

    struct Case
    {
        const char *search;
        const char *filter;
        Ids expected;
    };
    const Case cases[] = {
        {"rex", "All", {plain, sale}},      // ASCII letters match in any case
        {"zür", "All", {zurich}},           // other text as written
        {"ZÜR", "All", {}},                 // (SQLite folds ASCII letters only)
        {"saal", "All", {zurich}},          // the screen is searched too
        {"O'Brien's \"G", "All", {obrien}}, // quotes are plain text
        {"50%", "All", {plain, sale}},      // "%" and "_" act as LIKE wildcards
        {"a_c", "All", {plain, sale}},
        {"", "Cancelled", {obrien}},
        {"", "Valid", {sale, roxy}},
        {"rex", "Invalid", {plain}},
        {"' OR 1=1 --", "All", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.filter);
        const int before = static_cast<int>(reloads.count());
        vm.setSearch(QString::fromUtf8(c.search));
        vm.setResultFilter(QString::fromUtf8(c.filter));
        listRead(vm);
        EXPECT_GT(reloads.count(), before); // each change reloads at once
        EXPECT_EQ(listed(vm), c.expected);
        EXPECT_EQ(vm.countsText(), counts);
    }

    // Entries logged since are listed at the next reload, and counted.
    vm.setSearch({});
    vm.setResultFilter(QStringLiteral("All"));
    listRead(vm);
    const qint64 newest = add({"Roxy", "1", "D9", "Zeta", "VALID"});
    EXPECT_EQ(vm.rows()->count(), 5);
    reload(vm);
    EXPECT_EQ(listed(vm).front(), newest);
    EXPECT_EQ(vm.countsText(), QStringLiteral("6 deliveries  \u00B7  3 valid  \u00B7  2 invalid"));
}

TEST_F(DeliveriesViewModelTest, ListedRowsCarryTheTableTexts)
{
    add({"Roxy", "1", "D1", "Alpha", "INVALID"}, 2, 10);
    DeliveriesViewModel vm;
    reload(vm);
    const DeliveryListModel &rows = *vm.rows();
    const QModelIndex first = rows.index(0);
    EXPECT_EQ(rows.data(first, DeliveryListModel::DateRole).toString(),
              QStringLiteral("2025-03-01  10:20:31Z"));
    EXPECT_EQ(rows.data(first, DeliveryListModel::AssetsRole).toString(), QStringLiteral("8/10"));
    EXPECT_EQ(rows.data(first, DeliveryListModel::ResultToneRole).toString(),
              QStringLiteral("error"));
    EXPECT_EQ(rows.data(first, DeliveryListModel::ModeRole).toString(), QStringLiteral("full"));
}

TEST_F(DeliveriesViewModelTest, ClicksSelectLikeADesktopTable)
{
    Ids ids;
    for (int i = 0; i < 6; ++i)
        ids.insert(ids.begin(), add({"Roxy", "1", "D", "T", "VALID"}));
    DeliveriesViewModel vm;
    reload(vm);
    ASSERT_EQ(listed(vm), ids);
    const auto selected = [&vm] {
        Ids rows;
        for (int i = 0; i < vm.rows()->count(); ++i)
            if (vm.selectedIDs().contains(vm.rows()->idAt(i)))
                rows.push_back(i);
        return rows;
    };
    QSignalSpy changes(&vm, &DeliveriesViewModel::selectionChanged);

    vm.clickRow(1, Qt::NoModifier);
    EXPECT_EQ(selected(), (Ids{1}));
    vm.clickRow(4, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (Ids{1, 2, 3, 4}));
    vm.clickRow(0, Qt::ShiftModifier); // from the same anchor, the other way
    EXPECT_EQ(selected(), (Ids{0, 1}));
    vm.clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), (Ids{0, 1, 3}));
    vm.clickRow(1, Qt::ControlModifier);
    EXPECT_EQ(selected(), (Ids{0, 3}));
    vm.clickRow(5, Qt::ShiftModifier | Qt::ControlModifier); // adds the range from the last click
    EXPECT_EQ(selected(), (Ids{0, 1, 2, 3, 4, 5}));
    vm.clickRow(2, Qt::NoModifier);
    EXPECT_EQ(selected(), (Ids{2}));
    vm.moveSelection(1, false);
    EXPECT_EQ(selected(), (Ids{3}));
    vm.moveSelection(1, true);
    vm.moveSelection(1, true);
    EXPECT_EQ(selected(), (Ids{3, 4, 5}));
    vm.moveSelection(1, true); // stays at the end
    EXPECT_EQ(selected(), (Ids{3, 4, 5}));
    vm.selectAll();
    EXPECT_EQ(vm.selectedCount(), 6);
    EXPECT_EQ(vm.deleteTitle(), QStringLiteral("Delete (6)"));
    vm.clickRow(17, Qt::NoModifier); // no such row
    EXPECT_EQ(vm.selectedCount(), 6);
    vm.clearSelection();
    EXPECT_EQ(vm.selectedCount(), 0);
    EXPECT_EQ(changes.count(), 12);

    // The model shows the same selection.
    vm.clickRow(4, Qt::NoModifier);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(vm.rows()->data(vm.rows()->index(i), DeliveryListModel::SelectedRole).toBool(),
                  i == 4);
}

TEST_F(DeliveriesViewModelTest, TheSelectionKeepsOnlyRowsStillListed)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 rex = add({"Rex", "1", "D2", "Beta", "INVALID"});
    const qint64 odeon = add({"Odeon", "1", "D3", "Gamma", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    vm.setSelectedIDs({roxy, 999});
    EXPECT_EQ(vm.selectedIDs(), (QSet<qint64>{roxy}));
    vm.clickRow(0, Qt::NoModifier);    // Odeon
    vm.clickRow(2, Qt::ShiftModifier); // to Roxy
    EXPECT_EQ(vm.selectedIDs(), (QSet<qint64>{roxy, rex, odeon}));

    vm.setResultFilter(QStringLiteral("Valid"));
    listRead(vm);
    EXPECT_EQ(vm.selectedIDs(), (QSet<qint64>{roxy, odeon}));
    EXPECT_EQ(vm.deleteMessage(), QStringLiteral("Delete 2 delivery log entries?"));
    vm.setSearch(QStringLiteral("rox"));
    listRead(vm);
    EXPECT_EQ(vm.selectedIDs(), (QSet<qint64>{roxy}));
    // Showing the hidden rows again does not bring their selection back.
    vm.setSearch({});
    vm.setResultFilter(QStringLiteral("All"));
    listRead(vm);
    EXPECT_EQ(vm.selectedIDs(), (QSet<qint64>{roxy}));
    // The row a Shift-click extended from was hidden on the way: this one is a plain click.
    vm.clickRow(1, Qt::ShiftModifier);
    EXPECT_EQ(vm.selectedIDs(), (QSet<qint64>{rex}));
}

TEST_F(DeliveriesViewModelTest, DeleteRemovesExactlyTheSelectedListedRows)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 rex = add({"Rex", "1", "D2", "Beta", "INVALID"});
    const qint64 odeon = add({"Odeon", "1", "D3", "Gamma", "VALID"});
    const qint64 rialto = add({"Rialto", "1", "D4", "Delta", "CANCELLED"});
    DeliveriesViewModel vm;
    reload(vm);
    QSignalSpy reloads(vm.rows(), &DeliveryListModel::rowsReplaced);

    vm.deleteSelected(); // nothing selected: no statement, no reload
    EXPECT_EQ(reloads.count(), 0);

    // Select everything, then narrow the search: only what is still shown is deleted.
    vm.selectAll();
    vm.setSearch(QStringLiteral("r")); // Roxy, Rex, Rialto
    listRead(vm);
    EXPECT_EQ(vm.selectedCount(), 3);
    EXPECT_EQ(vm.deleteTitle(), QStringLiteral("Delete (3)"));
    vm.setResultFilter(QStringLiteral("Valid")); // Roxy
    listRead(vm);
    EXPECT_EQ(vm.deleteMessage(), QStringLiteral("Delete this delivery log entry?"));
    const int before = static_cast<int>(reloads.count());
    EXPECT_TRUE(deleteAndWait(vm));
    EXPECT_GT(reloads.count(), before);
    EXPECT_EQ(vm.selectedCount(), 0);
    EXPECT_EQ(listed(vm), Ids{});
    EXPECT_FALSE(DCPDatabase::shared().fetchDelivery(roxy).has_value());
    vm.setSearch({});
    vm.setResultFilter(QStringLiteral("All"));
    listRead(vm);
    EXPECT_EQ(listed(vm), (Ids{rialto, odeon, rex}));
    EXPECT_EQ(vm.countsText(), QStringLiteral("3 deliveries  \u00B7  1 valid  \u00B7  1 invalid"));

    // A selected entry that another window removed meanwhile: the rest still goes.
    vm.setSelectedIDs({rex, odeon});
    ASSERT_TRUE(DCPDatabase::shared().deleteDelivery(rex));
    EXPECT_TRUE(deleteAndWait(vm));
    EXPECT_EQ(listed(vm), (Ids{rialto}));
    EXPECT_EQ(vm.selectedCount(), 0);
}

TEST_F(DeliveriesViewModelTest, ADeleteWaitsForAnotherProgramsLockWithoutHoldingTheWindow)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 rex = add({"Rex", "1", "D2", "Beta", "INVALID"});
    DeliveriesViewModel vm;
    reload(vm);
    vm.setSelectedIDs({roxy});
    QSignalSpy finished(&vm, &DeliveriesViewModel::deleteFinished);
    {
        // Another program is writing: the delete waits for it, off this thread, which goes on
        // (were it waiting here, the lock would never be let go and the entry would stay).
        HeldLock lock(path("deliveries.db"), "IMMEDIATE");
        ASSERT_TRUE(lock.held()) << lock.error();
        vm.deleteSelected();
        EXPECT_EQ(vm.selectedCount(), 0);
        QTest::qWait(300);
        EXPECT_TRUE(finished.isEmpty());
    }
    ASSERT_TRUE(finished.wait(20000));
    listRead(vm);
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(listed(vm), (Ids{rex}));
    EXPECT_FALSE(DCPDatabase::shared().fetchDelivery(roxy).has_value());
}

// A delete the lock keeps out past the wait: the entries stay and are still listed, also when the
// lock keeps the reload out too (an exclusive one), which then says why.
TEST_F(DeliveriesViewModelTest, ADeleteKeptOutPastTheWaitSaysWhyAndKeepsTheEntries)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 rex = add({"Rex", "1", "D2", "Beta", "INVALID"});
    DeliveriesViewModel vm;
    reload(vm);
    DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(300));
    struct Case
    {
        const char *mode;
        QString notice;
    };
    const Case cases[] = {
        {"IMMEDIATE", QString()},
        {"EXCLUSIVE", QStringLiteral("The delivery log could not be read: it is locked by another "
                                     "program.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        vm.selectAll();
        HeldLock lock(path("deliveries.db"), c.mode);
        ASSERT_TRUE(lock.held()) << lock.error();
        QSignalSpy finished(&vm, &DeliveriesViewModel::deleteFinished);
        vm.deleteSelected();
        ASSERT_TRUE(finished.wait(20000));
        listRead(vm);
        lock.release();
        const QList<QVariant> said = finished.front();
        EXPECT_FALSE(said.at(0).toBool());
        EXPECT_EQ(said.at(1).toString(), QStringLiteral("Not every entry could be deleted"));
        EXPECT_EQ(said.at(2).toString(),
                  QStringLiteral("The log is locked by another program. The entries that remain "
                                 "are still listed."));
        EXPECT_EQ(listed(vm), (Ids{rex, roxy}));
        EXPECT_EQ(vm.logNotice(), c.notice);
    }
    DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
}

// Another program keeps everyone out of the log (an exclusive lock) for longer than a read waits:
// the reads of the list (a reload, a search, a filter) wait off the GUI thread, which goes on, and
// when they give up the list stays as it was listed.
TEST_F(DeliveriesViewModelTest, ReadsUnderAnotherProgramsLockLeaveTheWindowFreeAndKeepTheList)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 rex = add({"Rex", "1", "D2", "Beta", "INVALID"});
    DeliveriesViewModel vm;
    reload(vm);
    ASSERT_EQ(listed(vm), (Ids{rex, roxy}));
    const QString counts = vm.countsText();
    EXPECT_EQ(vm.logNotice(), QString());

    DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(1500));
    auto lock = std::make_unique<HeldLock>(path("deliveries.db"), "EXCLUSIVE");
    ASSERT_TRUE(lock->held()) << lock->error();
    QSignalSpy replaced(vm.rows(), &DeliveryListModel::rowsReplaced);
    const std::pair<const char *, std::function<void()>> reads[] = {
        {"reload",
         [&vm] {
             vm.reload();
         }},
        {"search",
         [&vm] {
             vm.setSearch(QStringLiteral("r"));
         }},
        {"filter",
         [&vm] {
             vm.setResultFilter(QStringLiteral("Valid"));
         }},
    };
    for (const auto &[name, read] : reads) {
        SCOPED_TRACE(name);
        read();
        // The event loop turns at once, while the read still waits for the lock.
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        ASSERT_TRUE(QTest::qWaitFor([&turned] { return turned; }, 1000));
        EXPECT_TRUE(vm.reading());
        EXPECT_TRUE(replaced.isEmpty());
        // The tab says that it waits, then why the read failed; what was listed stays.
        ASSERT_TRUE(QTest::qWaitFor([&vm] { return vm.logWaiting(); }, 1000));
        EXPECT_EQ(vm.logNotice(), QStringLiteral("Waiting for the delivery log: another program "
                                                 "is using it\u2026"));
        listRead(vm);
        EXPECT_FALSE(vm.logWaiting());
        EXPECT_EQ(vm.logNotice(), QStringLiteral("The delivery log could not be read: it is "
                                                 "locked by another program."));
        EXPECT_TRUE(replaced.isEmpty());
        EXPECT_EQ(listed(vm), (Ids{rex, roxy}));
        EXPECT_EQ(vm.countsText(), counts);
    }

    // Once the lock is gone, the next read lists what the search and filter now ask for.
    lock.reset();
    reload(vm);
    EXPECT_EQ(listed(vm), Ids{roxy});
    EXPECT_EQ(vm.logNotice(), QString());
}

// The detail's row is read off the GUI thread too: under the lock nothing opens and the tab says
// why; once the lock is gone the sheet's row comes.
TEST_F(DeliveriesViewModelTest, ADetailUnderTheLockWaitsOffTheWindowAndSaysWhyItDidNotOpen)
{
    const qint64 roxy = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    vm.setSelectedIDs({roxy});
    QSignalSpy opened(&vm, &DeliveriesViewModel::detailOpened);
    DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(800));
    {
        HeldLock lock(path("deliveries.db"), "EXCLUSIVE");
        ASSERT_TRUE(lock.held()) << lock.error();
        EXPECT_TRUE(vm.openSelectedDetail());
        ASSERT_TRUE(QTest::qWaitFor([&vm] { return vm.logWaiting(); }, 1000));
        ASSERT_TRUE(QTest::qWaitFor([&vm] { return !vm.logWaiting(); }, 5000));
        EXPECT_EQ(vm.logNotice(), QStringLiteral("The delivery log could not be read: it is "
                                                 "locked by another program."));
        EXPECT_EQ(opened.count(), 0);
        EXPECT_EQ(vm.detail(), nullptr);
    }
    EXPECT_TRUE(vm.openSelectedDetail());
    ASSERT_TRUE(opened.wait(10000));
    ASSERT_NE(vm.detail(), nullptr);
    EXPECT_EQ(vm.detailRow()->id, roxy);
}

// A log found damaged when it was opened is not listed as if it were empty: the tab says why and
// shows no counts; nothing is deleted or exported from it.
TEST_F(DeliveriesViewModelTest, ADamagedLogIsSaidNotListedAsEmpty)
{
    const fs::path file = path(QStringLiteral("damaged.db"));
    {
        std::ofstream out(file, std::ios::binary);
        out << "SQLite format 2\n" << std::string(8192, 'x');
    }
    std::promise<corvella::LogOutcome> checked;
    DCPDatabase::shared().openInBackground(
        file, [&checked](const corvella::LogOutcome &outcome) { checked.set_value(outcome); });
    EXPECT_EQ(checked.get_future().get().failure, corvella::LogOutcome::Failure::damaged);
    DeliveriesViewModel vm;
    reload(vm);
    EXPECT_EQ(vm.rows()->count(), 0);
    EXPECT_EQ(vm.countsText(), QString());
    EXPECT_EQ(vm.logNotice(),
              QStringLiteral("The delivery log could not be read: the log file is damaged or not "
                             "a delivery log (") +
                  QString::fromStdString(file.string()) + QStringLiteral(")."));
}

TEST_F(DeliveriesViewModelTest, TheConfirmationNamesOneEntryOrCountsSeveral)
{
    const qint64 noCinema = add({"", "1", "D1", "Alpha Title", "VALID"});
    const qint64 roxy = add({"Roxy", "1", "D2", "", "VALID"});
    add({"Rex", "1", "D3", "Gamma", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    EXPECT_EQ(vm.deleteMessage(), QString());

    vm.setSelectedIDs({noCinema});
    EXPECT_EQ(vm.deleteMessage(), QStringLiteral("Delete this delivery log entry?"));
    EXPECT_EQ(vm.deleteInformative(),
              QStringLiteral("(no cinema) \u2014 Alpha Title\n\nThis removes the log record only; "
                             "your DCP files are untouched."));
    vm.setSelectedIDs({roxy});
    EXPECT_TRUE(vm.deleteInformative().startsWith(QStringLiteral("Roxy \u2014 \n\n")));
    vm.selectAll();
    EXPECT_EQ(vm.deleteMessage(), QStringLiteral("Delete 3 delivery log entries?"));
    EXPECT_EQ(vm.deleteInformative(),
              QStringLiteral("This removes the log records only; your DCP files are untouched."));
}

class DeliveriesExportTest : public DeliveriesViewModelTest
{
protected:
    struct Outcome
    {
        bool signalled = false;
        bool written = false;
        QString message;
        QString informative;
    };

    // Exports as the save dialog gives the file; when it is asked whether to replace a file that
    // is there, answers Replace if told to.
    Outcome exportTo(DeliveriesViewModel &vm, const QString &file, bool replace = false)
    {
        QSignalSpy spy(&vm, &DeliveriesViewModel::exportFinished);
        vm.exportCSV(QUrl::fromLocalFile(file));
        if (replace && vm.replaceAsked())
            vm.replaceExisting();
        Outcome outcome;
        // Written on the log's reading thread; said once that is done.
        if (spy.isEmpty() && (vm.replaceAsked() || !spy.wait(20000)))
            return outcome;
        if (spy.count() != 1)
            return outcome;
        outcome.signalled = true;
        outcome.written = spy.at(0).at(0).toBool();
        outcome.message = spy.at(0).at(1).toString();
        outcome.informative = spy.at(0).at(2).toString();
        return outcome;
    }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
};

TEST_F(DeliveriesExportTest, WritesTheListedRowsNotTheSelectionAndSaysSo)
{
    add({"Roxy", "1", "D1", "Alpha", "VALID"});
    const qint64 rex = add({"Rex", "2", "D2", "Beta", "INVALID"});
    add({"Rex", "3", "D3", "Gamma", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    vm.setSearch(QStringLiteral("rex"));
    listRead(vm);
    vm.setSelectedIDs({rex});

    QDir(m_dir.path()).mkdir(QStringLiteral("exports"));
    const QString file = m_dir.filePath(QStringLiteral("exports/deliveries.csv"));
    const Outcome outcome = exportTo(vm, file);
    ASSERT_TRUE(outcome.signalled);
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.message, QStringLiteral("Exported 2 deliveries"));
    EXPECT_EQ(outcome.informative, file);
    const QList<QByteArray> lines = read(file).split('\n');
    ASSERT_EQ(lines.size(), 4); // header, two rows, and the last line feed
    EXPECT_TRUE(lines[1].contains("\"Gamma\""));
    EXPECT_TRUE(lines[2].contains("\"Beta\""));
    EXPECT_EQ(lines[3], QByteArray());

    // Nothing matches: the header alone, and "0" said plainly.
    vm.setSearch(QStringLiteral("nobody"));
    listRead(vm);
    const Outcome none = exportTo(vm, file, true);
    EXPECT_TRUE(none.written);
    EXPECT_EQ(none.message, QStringLiteral("Exported 0 deliveries"));
    EXPECT_EQ(read(file), QByteArray("date,cinema,screen,drive,title,result,mode,assets_total,"
                                     "assets_failed,dcp_path,notes\n"));
    EXPECT_EQ(entries(m_dir.filePath(QStringLiteral("exports"))),
              QStringList{QStringLiteral("deliveries.csv")});

    // A save dialog that closes with Save but gives no file: that is said, not passed over.
    const Outcome noFile = exportTo(vm, QString());
    ASSERT_TRUE(noFile.signalled);
    EXPECT_FALSE(noFile.written);
    EXPECT_EQ(noFile.message, QStringLiteral("Export failed"));
    EXPECT_EQ(noFile.informative, QStringLiteral("The save dialog gave no file to write to."));
}

TEST_F(DeliveriesExportTest, AFailedWriteSaysWhyAndLeavesWhatWasThere)
{
    add({"Roxy", "1", "D1", "Alpha", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);

    // Places no one can write to, root included: under a plain file, in a missing folder, and
    // over a folder of the same name.
    QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep me");
    plain.close();
    QDir(m_dir.path()).mkdir(QStringLiteral("taken.csv"));
    const QStringList targets = {m_dir.filePath(QStringLiteral("plain.txt/deliveries.csv")),
                                 m_dir.filePath(QStringLiteral("missing/deliveries.csv")),
                                 m_dir.filePath(QStringLiteral("taken.csv"))};
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        const Outcome outcome = exportTo(vm, target);
        ASSERT_TRUE(outcome.signalled);
        EXPECT_FALSE(outcome.written);
        EXPECT_EQ(outcome.message, QStringLiteral("Export failed"));
        EXPECT_TRUE(outcome.informative.startsWith(QStringLiteral("Could not write ") + target))
            << outcome.informative.toStdString();
        EXPECT_GT(outcome.informative.size(),
                  (QStringLiteral("Could not write ") + target).size() + 2);
    }
    EXPECT_EQ(read(m_dir.filePath(QStringLiteral("plain.txt"))), QByteArray("keep me"));
    EXPECT_TRUE(entries(m_dir.filePath(QStringLiteral("taken.csv"))).isEmpty());
    EXPECT_EQ(entries(m_dir.path()),
              (QStringList{QStringLiteral("deliveries.db"), QStringLiteral("plain.txt"),
                           QStringLiteral("taken.csv")}));
}

TEST_F(DeliveriesExportTest, AFileThatIsThereIsAskedAboutThenKeptOrReplacedWhole)
{
    add({"Rialto", "1", "D1", "Alpha", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    const QString file = m_dir.filePath(QStringLiteral("deliveries.csv"));
    // Longer than the export, so no tail may survive a replace; not UTF-8, so nothing reads it.
    const QByteArray oldBytes = QByteArray(100000, 'x') + QByteArray("\r\n\xff\x00 end", 8);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(oldBytes);
    old.close();

    QSignalSpy finished(&vm, &DeliveriesViewModel::exportFinished);
    QSignalSpy questions(&vm, &DeliveriesViewModel::replaceQuestionChanged);
    EXPECT_FALSE(vm.replaceAsked());
    EXPECT_EQ(vm.replaceMessage(), QString());

    // Asked, naming the file; nothing is written before the answer. Cancel keeps the file.
    vm.exportCSV(QUrl::fromLocalFile(file));
    ASSERT_TRUE(vm.replaceAsked());
    EXPECT_EQ(questions.count(), 1);
    EXPECT_EQ(
        vm.replaceMessage(),
        QStringLiteral("\u201Cdeliveries.csv\u201D already exists. Do you want to replace it?"));
    EXPECT_EQ(vm.replaceInformative(),
              QStringLiteral("A file with that name is already in ") + m_dir.path() +
                  QStringLiteral(". Replacing it overwrites what it holds."));
    EXPECT_EQ(read(file), oldBytes);
    vm.keepExisting();
    EXPECT_FALSE(vm.replaceAsked());
    EXPECT_EQ(vm.replaceMessage(), QString());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(read(file), oldBytes);
    vm.replaceExisting(); // no question waits: nothing happens
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(read(file), oldBytes);

    // Asked again for a new choice of it; Replace writes the export whole, and asks no more.
    vm.exportCSV(QUrl::fromLocalFile(file));
    ASSERT_TRUE(vm.replaceAsked());
    vm.replaceExisting();
    EXPECT_FALSE(vm.replaceAsked());
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 20000));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(finished.at(0).at(1).toString(), QStringLiteral("Exported 1 deliveries"));
    EXPECT_EQ(finished.at(0).at(2).toString(), file);
    const QByteArray text = read(file);
    EXPECT_TRUE(text.startsWith("date,cinema,"));
    EXPECT_FALSE(text.contains('x'));
    EXPECT_EQ(text.count('\n'), 2);
    EXPECT_EQ(entries(m_dir.path()),
              (QStringList{QStringLiteral("deliveries.csv"), QStringLiteral("deliveries.db")}));

    // A link is asked about too, dangling or not: writing would put a file in its place.
    const QString link = m_dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("gone.csv")), link));
    vm.exportCSV(QUrl::fromLocalFile(link));
    EXPECT_TRUE(vm.replaceAsked());
    vm.keepExisting();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(finished.count(), 1);
}

// An export while the log cannot be read writes nothing: the file there stays byte for byte.
TEST_F(DeliveriesExportTest, AnExportUnderAnotherProgramsLockFailsAndLeavesTheFile)
{
    add({"Rialto", "1", "D1", "Alpha", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    const QString file = m_dir.filePath(QStringLiteral("deliveries.csv"));
    const QByteArray old("an earlier export\n");
    QFile there(file);
    ASSERT_TRUE(there.open(QIODevice::WriteOnly));
    there.write(old);
    there.close();

    DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(300));
    HeldLock lock(path("deliveries.db"), "EXCLUSIVE");
    ASSERT_TRUE(lock.held()) << lock.error();
    const Outcome outcome = exportTo(vm, file, true);
    ASSERT_TRUE(outcome.signalled);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.message, QStringLiteral("Export failed"));
    EXPECT_EQ(
        outcome.informative,
        QStringLiteral("The delivery log could not be read: it is locked by another program."));
    EXPECT_EQ(read(file), old);
    EXPECT_EQ(entries(m_dir.path()),
              (QStringList{QStringLiteral("deliveries.csv"), QStringLiteral("deliveries.db")}));
}

// What the save dialog gives becomes the file written: a native dialog's file, or a name typed
// into Qt's own dialog, which comes as a path URL without a scheme that cuts the name at "#" or
// "?"; ".csv" is added to a name without it.
TEST_F(DeliveriesExportTest, TheFileWrittenIsTheOneChosenWithCsvAdded)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/exports/May 2025"));
    const auto typed = [](const QString &name) {
        return QUrl(QStringLiteral("/exports/May 2025/") + name);
    };
    struct Case
    {
        QUrl file;
        QString typedName;
        QString expected;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/exports/May 2025/deliveries.csv")),
         {},
         QStringLiteral("/exports/May 2025/deliveries.csv")},
        {QUrl::fromLocalFile(QStringLiteral("/exports/march")),
         {},
         QStringLiteral("/exports/march.csv")},
        {QUrl::fromLocalFile(QStringLiteral("/exports/March.CSV")),
         {},
         QStringLiteral("/exports/March.CSV")},
        {QUrl::fromLocalFile(QStringLiteral("/exports/march.txt")),
         {},
         QStringLiteral("/exports/march.txt.csv")},
        {typed(QStringLiteral("march")), QStringLiteral("march"),
         QStringLiteral("/exports/May 2025/march.csv")},
        {typed(QStringLiteral("#1? 100%41 é.csv")), QStringLiteral("#1? 100%41 é.csv"),
         QStringLiteral("/exports/May 2025/#1? 100%41 é.csv")},
        // A name typed before the one the dialog took is not used; the dialog's is, as it reads.
        {typed(QStringLiteral("april")), QStringLiteral("march"),
         QStringLiteral("/exports/May 2025/april.csv")},
        {typed(QStringLiteral("june #2")), {}, QStringLiteral("/exports/May 2025/june #2.csv")},
        {QUrl(), {}, QString()},
        {QUrl::fromLocalFile(QStringLiteral("/exports/")), {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toString().toStdString() + " / " + c.typedName.toStdString());
        EXPECT_EQ(DeliveriesViewModel::exportTarget(c.file, folder, c.typedName), c.expected);
    }
    // In the root folder the dialog's URL even reads as a host name.
    EXPECT_EQ(DeliveriesViewModel::exportTarget(QUrl(QStringLiteral("//march")),
                                                QUrl::fromLocalFile(QStringLiteral("/")),
                                                QStringLiteral("march")),
              QStringLiteral("/march.csv"));
}

// A name of up to 255 bytes is one the file system takes; the file written beside it for the
// replace in one step has a short name of its own, and is gone afterwards.
TEST_F(DeliveriesExportTest, ANameAsLongAsTheFileSystemTakesExports)
{
    add({"Rialto", "1", "D1", "Alpha", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    QDir(m_dir.path()).mkdir(QStringLiteral("long"));
    for (const int bytes : {250, 255}) {
        const QString name = QString(bytes - 4, QLatin1Char('a')) + QStringLiteral(".csv");
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        const QString file = m_dir.filePath(QStringLiteral("long/") + name);
        SCOPED_TRACE(bytes);
        const Outcome outcome = exportTo(vm, file);
        ASSERT_TRUE(outcome.signalled);
        EXPECT_TRUE(outcome.written) << outcome.informative.toStdString();
        EXPECT_EQ(outcome.message, QStringLiteral("Exported 1 deliveries"));
        EXPECT_EQ(read(file).count('\n'), 2);
        EXPECT_EQ(entries(m_dir.filePath(QStringLiteral("long"))), QStringList{name});
        QFile::remove(file);
    }
}

// Bytes another tool stored that are not UTF-8 are written as the table shows them, with U+FFFD:
// the file is UTF-8 throughout.
TEST_F(DeliveriesExportTest, TextThatIsNotUTF8IsWrittenAsTheTableShowsIt)
{
    const std::string cinema = "Kino \xff\xfe Zentral";
    const std::string title = "Caf\xc3 \xe2\x82 Noir \xf0\x9f\x8e"; // cut-off characters
    const std::string notes = "ok \xc3\xa9 then \xed\xa0\x80";      // é, then a surrogate
    ValidationReport report;
    report.dcp = "/packages/Caf\xc3";
    report.mode = "full";
    report.valid = true;
    CompositionInfo composition;
    composition.title = title;
    report.compositions = {composition};
    m_now += std::chrono::seconds(1);
    ASSERT_GT(DCPDatabase::shared().insertDelivery(report, cinema, "1\x80", "D\xff", notes), 0);

    DeliveriesViewModel vm;
    reload(vm);
    ASSERT_EQ(vm.rows()->count(), 1);
    const QString file = m_dir.filePath(QStringLiteral("deliveries.csv"));
    const Outcome outcome = exportTo(vm, file);
    ASSERT_TRUE(outcome.written) << outcome.informative.toStdString();

    const QByteArray bytes = read(file);
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    EXPECT_FALSE(strict.hasError());

    // Each field as the detail shows it (and the table, for the texts it lists).
    vm.setSelectedIDs({vm.rows()->idAt(0)});
    QSignalSpy opened(&vm, &DeliveriesViewModel::detailOpened);
    ASSERT_TRUE(vm.openSelectedDetail());
    ASSERT_TRUE(opened.wait(10000));
    QHash<QString, QString> shown;
    for (const auto &[label, value] : DeliveryDetail::detailRows(*vm.detailRow()))
        shown.insert(label, value);
    const auto listed = [&vm](DeliveryListModel::Role role) {
        return vm.rows()->data(vm.rows()->index(0), role).toString();
    };
    EXPECT_EQ(listed(DeliveryListModel::CinemaRole), shown.value(QStringLiteral("Cinema")));
    EXPECT_EQ(listed(DeliveryListModel::TitleRole), shown.value(QStringLiteral("Title")));
    EXPECT_EQ(listed(DeliveryListModel::DriveRole), shown.value(QStringLiteral("Drive")));
    const QString expected = QStringLiteral("\"") +
                             QStringList{QString::fromStdString(vm.detailRow()->createdAt),
                                         shown.value(QStringLiteral("Cinema")),
                                         shown.value(QStringLiteral("Screen")),
                                         shown.value(QStringLiteral("Drive")),
                                         shown.value(QStringLiteral("Title")),
                                         QStringLiteral("VALID"),
                                         QStringLiteral("full"),
                                         QStringLiteral("0"),
                                         QStringLiteral("0"),
                                         shown.value(QStringLiteral("Path")),
                                         shown.value(QStringLiteral("Notes"))}
                                 .join(QStringLiteral("\",\"")) +
                             QStringLiteral("\"\n");
    EXPECT_TRUE(text.endsWith(expected)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kino \uFFFD\uFFFD Zentral")));
    EXPECT_TRUE(text.contains(QStringLiteral("ok \u00E9 then ")));
}

class DeliveriesDetailTest : public DeliveriesViewModelTest
{
protected:
    // Sets a row's stored report as another tool could leave it (NULL for nullptr).
    void setReport(qint64 id, const char *json)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path(QStringLiteral("deliveries.db")).c_str(), &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE deliveries SET report_json = ? WHERE id = ?", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        if (json)
            sqlite3_bind_text(statement, 1, json, -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(statement, 1);
        sqlite3_bind_int64(statement, 2, id);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    // Opens the detail of the row through the selection, as a double-click does.
    DeliveryDetail *open(DeliveriesViewModel &vm, qint64 id)
    {
        reload(vm);
        vm.setSelectedIDs({id});
        QSignalSpy opened(&vm, &DeliveriesViewModel::detailOpened);
        EXPECT_TRUE(vm.openSelectedDetail());
        EXPECT_TRUE(opened.wait(10000)) << "the row was not read";
        return vm.detail();
    }
};

TEST_F(DeliveriesDetailTest, AFullReportGivesTheCardAndTheAssetTable)
{
    ValidationReport report;
    report.dcp = "/packages/Alpha";
    report.mode = "quick";
    report.valid = false;
    report.assetsTotal = 3;
    report.assetsFailed = 1;
    for (const auto &[label, status] : {std::pair{"picture.mxf", corvella::AssetStatus::ok},
                                        std::pair{"sound.mxf", corvella::AssetStatus::sizeMismatch},
                                        std::pair{"cpl.xml", corvella::AssetStatus::skipped}}) {
        corvella::AssetRecord record;
        record.label = label;
        record.status = status;
        record.detail = std::string("detail of ") + label;
        report.assets.push_back(record);
    }
    m_now += std::chrono::seconds(1);
    const qint64 id =
        DCPDatabase::shared().insertDelivery(report, "Roxy", "", "D1", "Sent by courier");
    add({"Rex", "1", "D2", "Beta", "VALID"});

    DeliveriesViewModel vm;
    EXPECT_EQ(vm.detail(), nullptr);
    DeliveryDetail *detail = open(vm, id);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(vm.detailRow()->id, id);
    EXPECT_EQ(vm.detailRow()->notes, "Sent by courier"); // the whole row, read again
    EXPECT_EQ(detail->heading(), QStringLiteral("Delivery #") + QString::number(id));
    EXPECT_EQ(detail->reportNote(), QString());
    ASSERT_NE(detail->assets(), nullptr);
    ASSERT_EQ(detail->assets()->count(), 3);
    const auto passed = [detail](int row) {
        return detail->assets()
            ->data(detail->assets()->index(row), ReportAssetModel::PassedRole)
            .toBool();
    };
    EXPECT_TRUE(passed(0));
    EXPECT_FALSE(passed(1));
    EXPECT_TRUE(passed(2)); // a quick run skips every hash
    EXPECT_EQ(detail->assets()->data(detail->assets()->index(1), ReportAssetModel::DetailRole),
              QStringLiteral("detail of sound.mxf"));

    const QVariantList lines = detail->lines();
    QStringList labels;
    for (const QVariant &line : lines)
        labels << line.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{"Cinema", "Screen", "Drive", "Title", "Date", "Result", "Assets",
                                   "Notes", "Path"}));
    EXPECT_EQ(lines[1].toMap().value(QStringLiteral("value")), QStringLiteral("\u2014"));
    EXPECT_EQ(lines[5].toMap().value(QStringLiteral("value")),
              QStringLiteral("INVALID  (quick check)"));
    EXPECT_EQ(lines[6].toMap().value(QStringLiteral("value")), QStringLiteral("2/3 passed"));
}

TEST_F(DeliveriesDetailTest, AReportThatCannotBeReadSaysSoUnderTheCard)
{
    struct Case
    {
        const char *name;
        const char *json; // nullptr: NULL in the column
        int assets;       // -1: no table
    };
    const Case cases[] = {
        {"missing", nullptr, -1},
        {"empty", "", -1},
        {"not JSON", "{\"assets\": [", -1},
        {"what a failed encoding stores", "{}", -1},
        {"an array at the top", "[{\"label\": \"a\"}]", -1},
        {"a number among the assets", "{\"assets\": [{\"label\": \"a\"}, 5]}", -1},
        {"no assets examined", "{\"assets\": []}", 0},
    };
    DeliveriesViewModel vm;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = add({"Roxy", "1", "D1", "Alpha", "VALID"});
        setReport(id, c.json);
        DeliveryDetail *detail = open(vm, id);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->lines().size(), 8); // the card is always there
        if (c.assets < 0) {
            EXPECT_EQ(detail->assets(), nullptr);
            EXPECT_EQ(detail->reportNote(), QStringLiteral("The asset report is not available."));
        } else {
            ASSERT_NE(detail->assets(), nullptr);
            EXPECT_EQ(detail->assets()->count(), c.assets);
            EXPECT_EQ(detail->reportNote(), QString());
        }
    }
}

TEST_F(DeliveriesDetailTest, NothingOpensWithoutASelectedRowThatIsStillLogged)
{
    const qint64 id = add({"Roxy", "1", "D1", "Alpha", "VALID"});
    DeliveriesViewModel vm;
    reload(vm);
    QSignalSpy opened(&vm, &DeliveriesViewModel::detailChanged);
    EXPECT_FALSE(vm.openSelectedDetail());
    vm.setSelectedIDs({id});
    // Deleted elsewhere while still listed here: nothing opens, and the list is read again.
    ASSERT_TRUE(DCPDatabase::shared().deleteDelivery(id));
    EXPECT_TRUE(vm.openSelectedDetail());
    ASSERT_TRUE(QTest::qWaitFor([&vm] { return vm.rows()->count() == 0; }, 10000));
    listRead(vm);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(vm.detail(), nullptr);
    EXPECT_EQ(vm.selectedCount(), 0);
}

} // namespace
