/*
 * Takes the validation view model through whole runs, mostly with the real engine on sample
 * packages, and compares what the tab shows with the row in the delivery log. A start returns at
 * once, so the tests then turn the event loop until a condition holds or a timeout passes. To act
 * in the middle of a run, a wrapper parks the engine at a progress report; one test replaces the
 * engine with a script and its own clock. The log and the notices of unsaved runs are shared by
 * the whole process, so the fixture resets them around the tests.
 */
#include "ValidateViewModel.h"
#include "ReporterBridge.h"
#include "UnsavedRuns.h"

#include "../HeldLock.h"
#include "../ReadOnlyPlace.h"

#include "DCPDatabase.h"
#include "ValidationEngine.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using corvella::AssetRecord;
using corvella::AssetStatus;
using corvella::CancelToken;
using corvella::CompositionInfo;
using corvella::DCPDatabase;
using corvella::DeliveryRow;
using namespace std::chrono_literals;
using corvella::ValidationReport;
using corvella::ValidationReporter;

namespace fs = std::filesystem;

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The tests share these packages, so nothing may write below this folder; a test that damages a
// package works on a copy.
const fs::path kSamples = fs::path(CORVELLA_TESTDATA_DIR) / "dcp";
// An upper limit, not a delay: the waits end as soon as their condition holds. It is shorter than
// the 30 seconds after which a held engine lets itself go, so a test's wait gives up first.
constexpr int kRunTimeoutMs = 20000;

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// A writable copy of a sample package, for the runs that break it.
fs::path copyPackage(const QTemporaryDir &dir, const char *name, const char *as)
{
    const fs::path target = fs::path(dir.path().toStdString()) / as;
    fs::copy(kSamples / name, target, fs::copy_options::recursive);
    return target;
}

// Changes one byte in place and keeps the file's length, so the damage shows in the hash and not
// in the size. A failing ASSERT leaves this helper but not the test that called it.
void flipByte(const fs::path &file, qint64 offset)
{
    QFile f(qpath(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    char byte = 0;
    ASSERT_EQ(f.read(&byte, 1), 1);
    // XOR with a value other than zero cannot give the same byte back: 0x00 becomes 0x5a.
    byte = static_cast<char>(byte ^ 0x5a);
    // The read moved the position on by one, so without this second seek the next byte would be
    // overwritten.
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(&byte, 1), 1);
}

// The real engine, held inside its first hashing progress report (an asset is being hashed) until
// the test lets it go on or the run's token is set.
class GatedEngine
{
public:
    // The state moves from waiting to inside to released and never back, so one gate holds one run
    // at most. A release that comes before the first report makes the gate let that report
    // through. The enum is unscoped so that its values convert to the int kept in the atomic.
    enum State
    {
        waiting,
        inside,
        released
    };

    // Builds an engine that copies the caller's reporter, swaps in its own progress callback and
    // hands the rest to the real validation. The callable shares ownership of the state instead of
    // pointing at the gate, so it stays usable if the gate object goes first. Both the reporter
    // and the token must be non-null, as they are dereferenced here.
    ValidateViewModel::Engine engine()
    {
        return [state = m_state](const fs::path &folder, bool quick,
                                 const ValidationReporter *reporter, CancelToken *token) {
            ValidationReporter gated = *reporter;
            gated.onProgress = [state, inner = reporter->onProgress, token](
                                   const std::string &file, std::int64_t done, std::int64_t total) {
                // Passed on before the hold, so the report at which the run is parked still
                // reaches the view model.
                inner(file, done, total);
                // A failed exchange overwrites this variable with the state it found, so it has to
                // start afresh for each report. The exchange succeeds for one report; the later
                // ones, and those of a later run through the same gate, return at once.
                int expected = waiting;
                if (!state->compare_exchange_strong(expected, inside))
                    return;
                // Lets the engine go on by itself when a test stops early and neither releases nor
                // cancels; the loop would otherwise spin for good.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                // Three ways out: the test releases the gate, the run's token is cancelled, or the
                // deadline passes.
                while (state->load() == inside && !token->isCancelled() &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            };
            // The gated reporter lives on this stack frame, which lasts until the validation has
            // returned its report.
            return corvella::validateDCP(folder, quick, &gated, token);
        };
    }

    bool waitUntilInside() const
    {
        // The event loop keeps turning during the wait, so what the run sends to the view model
        // can arrive meanwhile. The result is false when the run never reached a progress report
        // in time.
        return QTest::qWaitFor([this] { return m_state->load() == inside; }, kRunTimeoutMs);
    }
    void release() { m_state->store(released); }

private:
    std::shared_ptr<std::atomic<int>> m_state = std::make_shared<std::atomic<int>>(waiting);
};

// GoogleTest makes a new fixture object for each test, so each has its own temporary folder and,
// with it, an empty log.
class ValidateViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(DCPDatabase::shared().open(logFile()));
        // Settings outlive a single test; a contact text stored by one would turn up on the
        // sticker of the next.
        QSettings().remove(QLatin1String(kContactInfoKey));
        UnsavedRuns::instance().clear();
    }
    void TearDown() override
    {
        // Comes before the fixture's members are destroyed, so the database is closed by the time
        // its folder is deleted.
        DCPDatabase::shared().close();
        // Some tests shorten the timeout on the shared database, and it would stay short for those
        // that follow.
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
        UnsavedRuns::instance().clear();
    }

    fs::path logFile() const { return fs::path(m_dir.filePath("deliveries.db").toStdString()); }

    // Starts a run and waits until its row is in the log.
    void runToLogged(ValidateViewModel &vm)
    {
        bool logged = false;
        vm.startValidation([&logged] { logged = true; });
        // The running state is set inside startValidation itself, before the event loop has turned
        // once.
        ASSERT_TRUE(vm.isRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));
    }

    static std::vector<DeliveryRow> rows()
    {
        return DCPDatabase::shared().fetchDeliveries("", "All");
    }

    QTemporaryDir m_dir;
};

// Puts the statuses in one list, so that a single comparison covers their number, order and
// values.
std::vector<AssetStatus> statuses(const AssetListModel &model)
{
    std::vector<AssetStatus> out;
    for (const AssetRecord &r : model.records())
        out.push_back(r.status);
    return out;
}

} // namespace

TEST_F(ValidateViewModelTest, StartsEmptyAndStartsNothingWithoutAFolder)
{
    ValidateViewModel vm;
    EXPECT_TRUE(vm.dcpPath().isEmpty());
    EXPECT_FALSE(vm.hasIsdcfMeta());
    EXPECT_FALSE(vm.isRunning());
    // No verdict is a state of its own beside pass and fail: an empty optional here, and an
    // invalid value, not false, in the form read below.
    EXPECT_FALSE(vm.bannerOK().has_value());
    EXPECT_FALSE(vm.bannerOKValue().isValid());
    EXPECT_EQ(vm.progress(), 0.0);
    // With a maximum of 1 and not 0, progress divided by maximum is defined before any run.
    EXPECT_EQ(vm.progressMax(), 1.0);
    EXPECT_EQ(vm.progPercent(), 0);
    EXPECT_EQ(vm.cancelToken(), nullptr);
    EXPECT_EQ(vm.manifestStatus(), QString());

    vm.startValidation([] {});
    // Without a folder the call ends before a run exists: no token is made and no row is logged.
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(vm.cancelToken(), nullptr);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ValidateViewModelTest, FolderNameFillsTheMetadataAndTheSticker)
{
    // Stored before the view model is made, so the test holds whether the text is read on
    // construction or when the folder is chosen.
    QSettings().setValue(QLatin1String(kContactInfoKey),
                         QStringLiteral("ops@example.com\n555-0100"));
    ValidateViewModel vm;
    // Nothing has to exist at this path, as the fields come from the folder's name. The slash at
    // the end is there to be dropped.
    vm.useFolder(QUrl::fromLocalFile(QStringLiteral(
        "/media/in/MyGreatFilm_FTR-2-3D_F_EN-XX_US-13_51_2K_STU_20240101_FAC_SMPTE_OV/")));

    EXPECT_EQ(vm.dcpPath(),
              QStringLiteral(
                  "/media/in/MyGreatFilm_FTR-2-3D_F_EN-XX_US-13_51_2K_STU_20240101_FAC_SMPTE_OV"));
    ASSERT_TRUE(vm.hasIsdcfMeta());
    const StickerData s = vm.stickerData();
    // The title is split at its capitals. Further along the name, F becomes Flat, 51 becomes 5.1
    // Surround, and FTR-2-3D becomes Feature v2 with 3D.
    EXPECT_EQ(s.title, QStringLiteral("My Great Film"));
    EXPECT_EQ(s.aspectRatio, QStringLiteral("Flat (1.85:1)"));
    // The name carries no frame rate, so the field stays blank until a run has read a composition.
    EXPECT_EQ(s.frameRate, QString());
    EXPECT_EQ(s.audioConfig, QStringLiteral("5.1 Surround"));
    EXPECT_EQ(s.format, QStringLiteral("SMPTE"));
    EXPECT_EQ(s.contentType, QStringLiteral("Feature v2 \u00B7 3D"));
    EXPECT_EQ(s.resolution, QStringLiteral("2K"));
    EXPECT_EQ(s.language, QStringLiteral("English"));
    EXPECT_EQ(s.rating, QString()); // the parsed rating (PG-13) is not carried over
    EXPECT_EQ(s.packageType, QStringLiteral("Original Version (OV)"));
    EXPECT_EQ(s.contactInfo, QStringLiteral("ops@example.com\n555-0100"));

    // The card before any run: title and stats from the name, no size yet.
    EXPECT_EQ(vm.compositionTitle(), QStringLiteral("My Great Film"));
    EXPECT_EQ(vm.formatStat(), QStringLiteral("2K"));
    EXPECT_EQ(vm.audioStat(), QStringLiteral("5.1 Surround"));
    EXPECT_EQ(vm.sizeStat(), QStringLiteral("\u2014"));

    // An empty path forgets the metadata but keeps the sticker.
    vm.setDcpPath(QString());
    vm.refreshMetadata();
    EXPECT_FALSE(vm.hasIsdcfMeta());
    // The two part ways here: the sticker keeps its filled-in fields, while the card's audio text
    // comes from the metadata and falls back to the dash.
    EXPECT_EQ(vm.stickerData().title, QStringLiteral("My Great Film"));
    EXPECT_EQ(vm.audioStat(), QStringLiteral("\u2014"));
}

TEST_F(ValidateViewModelTest, DropUsesTheFirstItemOnlyWhenItIsAnExistingFolder)
{
    QTemporaryDir drops;
    ASSERT_TRUE(QDir(drops.path()).mkdir(QStringLiteral("First_FTR")));
    ASSERT_TRUE(QDir(drops.path()).mkdir(QStringLiteral("Second_TLR")));
    // The file is really created, so it is ignored for being a file and not for being absent.
    QFile plain(drops.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QUrl first = QUrl::fromLocalFile(drops.filePath(QStringLiteral("First_FTR")));
    const QUrl second = QUrl::fromLocalFile(drops.filePath(QStringLiteral("Second_TLR")));

    ValidateViewModel vm;
    // The return value tells whether the drop is accepted, not whether a folder was taken from it.
    // An empty drop is refused; one with an unusable first item is accepted and changes nothing.
    EXPECT_FALSE(vm.handleDrop({}));
    EXPECT_TRUE(vm.dcpPath().isEmpty());

    // Accepted but ignored: a plain file, a folder that does not exist, a remote URL.
    for (const QUrl &ignored : {QUrl::fromLocalFile(plain.fileName()),
                                QUrl::fromLocalFile(drops.filePath(QStringLiteral("gone"))),
                                QUrl(QStringLiteral("https://example.com/First_FTR/"))}) {
        EXPECT_TRUE(vm.handleDrop({ignored})) << ignored.toString().toStdString();
        EXPECT_TRUE(vm.dcpPath().isEmpty()) << ignored.toString().toStdString();
        EXPECT_FALSE(vm.hasIsdcfMeta());
    }

    // A file manager's folder URL has no trailing slash; several folders: the first one counts.
    ASSERT_FALSE(first.toString().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(vm.handleDrop({first, second}));
    EXPECT_EQ(vm.dcpPath(), drops.filePath(QStringLiteral("First_FTR")));
    // Shows that a drop reads the name's metadata too and does not stop at setting the path.
    EXPECT_EQ(vm.stickerData().contentType, QStringLiteral("Feature"));

    // A plain file first hides the folder behind it.
    EXPECT_TRUE(vm.handleDrop({QUrl::fromLocalFile(plain.fileName()), second}));
    // Still the folder of the drop before: the second item is not tried when the first is
    // unusable.
    EXPECT_EQ(vm.dcpPath(), drops.filePath(QStringLiteral("First_FTR")));
}

// Calls the steps of a run directly, with no engine, so the arithmetic can be checked value by
// value.
TEST_F(ValidateViewModelTest, PercentageFollowsBytesOrElseTheAssetCount)
{
    ValidateViewModel vm;
    AssetRecord sized;
    sized.size = 300;
    AssetRecord unsized;

    // No declared sizes: 3 of 4 assets give 75.
    vm.applyIntegrityStart(4, 0);
    for (int i = 0; i < 3; ++i)
        vm.applyAsset(unsized);
    EXPECT_EQ(vm.progPercent(), 75);

    // Bytes: 300 done and 150 in flight of 1000 give 45; records larger than declared stop at 100.
    vm.applyIntegrityStart(2, 1000);
    // A new integrity start sets the count back; the three assets from above would otherwise still
    // be in it.
    EXPECT_EQ(vm.progress(), 0.0);
    vm.applyAsset(sized);
    // The argument is the number of bytes done in the file being hashed, added to those of the
    // finished assets.
    vm.updateProgressPercent(150);
    EXPECT_EQ(vm.progPercent(), 45);
    sized.size = 5000;
    vm.applyAsset(sized);
    EXPECT_EQ(vm.progPercent(), 100);
    // The byte sum itself is not held back: 300 + 5000 stays 5300, and only the percentage made
    // from it, 530, is capped at 100.
    EXPECT_EQ(vm.completedBytes(), 5300);
    // 5300 - 100000 is below zero, which the percentage shows as 0.
    vm.updateProgressPercent(-100000);
    EXPECT_EQ(vm.progPercent(), 0);

    // An integrity start with no assets still gives a maximum of 1.
    vm.applyIntegrityStart(0, 0);
    EXPECT_EQ(vm.progressMax(), 1.0);
}

TEST_F(ValidateViewModelTest, ProgressLabelCutsTheNameAfterFourteenCharacters)
{
    struct Case
    {
        QString file;
        qint64 done, total;
        QString label;
    };
    // The percentage is cut and not rounded: 199 of 200 is 99.5 and shows as 99. A total of 0
    // gives 0% and no division by zero. The ellipsis follows the name even when nothing was cut
    // off. In the accented case, 15 letters take 30 UTF-16 units, and the 14 that are kept take
    // 28, so counting units would cut too early.
    const Case cases[] = {
        {QStringLiteral("ABCDEFGHIJKLMNOPQR"), 50, 200, QStringLiteral("ABCDEFGHIJKLMN\u2026 25%")},
        {QStringLiteral("reel.mxf"), 0, 0, QStringLiteral("reel.mxf\u2026 0%")},
        {QStringLiteral("ABCDEFGHIJKLMN"), 199, 200, QStringLiteral("ABCDEFGHIJKLMN\u2026 99%")},
        // Accents written as combining marks count as one character each.
        {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                        "e\u0301e\u0301e\u0301e\u0301e\u0301"),
         1, 3,
         QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
                        "e\u0301e\u0301e\u0301e\u0301\u2026 33%")},
        {QString(), 5, 10, QStringLiteral("\u2026 50%")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValidateViewModel::progressLabel(c.file, c.done, c.total), c.label)
            << c.file.toStdString();
}

TEST_F(ValidateViewModelTest, FirstCompositionFillsTheStickerWhereTheNameLeftGaps)
{
    ValidationReport report;
    CompositionInfo first;
    first.title = "Cpl Title";
    first.frameRate = 24;
    first.aspectRatio = "2.39:1";
    CompositionInfo second;
    second.frameRate = 48;
    // The second composition's rate of 48 is there to be ignored; taking the last one instead of
    // the first would show it.
    report.compositions = {first, second};

    // A name without an aspect field: the playlist's ratio and title fill the gaps.
    ValidateViewModel bare;
    // The underscore in front leaves the title field empty, so the title has to come from the
    // composition.
    bare.useFolder(QUrl::fromLocalFile(QStringLiteral("/in/_FTR")));
    bare.applyReportToSticker(report);
    EXPECT_EQ(bare.stickerData().frameRate, QStringLiteral("24 fps"));
    EXPECT_EQ(bare.stickerData().aspectRatio, QStringLiteral("2.39:1"));
    EXPECT_EQ(bare.stickerData().title, QStringLiteral("Cpl Title"));

    // A name that gives them keeps them; the frame rate is written by every run.
    ValidateViewModel named;
    named.useFolder(QUrl::fromLocalFile(QStringLiteral("/in/MyFilm_FTR_S_EN-XX_51_2K")));
    // The report holds copies of the compositions, so it is filled again after this change. The
    // new rate is written with two decimals, 23.98, whereas 24 above has none.
    first.frameRate = 23.976;
    report.compositions = {first};
    named.applyReportToSticker(report);
    EXPECT_EQ(named.stickerData().frameRate, QStringLiteral("23.98 fps"));
    EXPECT_EQ(named.stickerData().aspectRatio, QStringLiteral("Scope (2.39:1)"));
    EXPECT_EQ(named.stickerData().title, QStringLiteral("My Film"));

    // No composition: nothing changes.
    const StickerData before = named.stickerData();
    // An empty report must be accepted without a first composition being read from it.
    named.applyReportToSticker(ValidationReport{});
    EXPECT_EQ(named.stickerData().frameRate, before.frameRate);
}

TEST_F(ValidateViewModelTest, BothSamplePackagesPassAndAreLogged)
{
    // The view model is new for each package but the log is the same, so the rows add up over the
    // loop.
    for (const char *name : {"smpte_dcp_test1", "interop_dcp_test3"}) {
        SCOPED_TRACE(name);
        ValidateViewModel vm;
        vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / name)));
        vm.setCinema(QStringLiteral("Odeon"));
        vm.setScreen(QStringLiteral("5"));
        vm.setDriveLabel(QStringLiteral("DRV-01"));
        vm.setNotes(QStringLiteral("KDM to follow"));
        QList<int> percents;
        // Records the percentage at each change, so that its whole course can be checked after the
        // run and not just its end.
        QObject::connect(&vm, &ValidateViewModel::progPercentChanged,
                         [&] { percents << vm.progPercent(); });

        bool logged = false;
        vm.startValidation([&logged] { logged = true; });
        ASSERT_TRUE(vm.isRunning());
        // Read before the event loop turns, so the start itself must have set this text.
        EXPECT_EQ(vm.manifestStatus(), QStringLiteral("# Checking\u2026"));
        // Edits during the run do not reach its log row.
        vm.setCinema(QStringLiteral("Changed during the run"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));

        EXPECT_FALSE(vm.isRunning());
        EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
        ASSERT_EQ(vm.assets()->count(), 3);
        for (const AssetRecord &r : vm.assets()->records()) {
            EXPECT_EQ(r.status, AssetStatus::ok) << r.label;
            EXPECT_EQ(r.detail, "verified") << r.label;
        }
        EXPECT_EQ(vm.progress(), 3.0);
        EXPECT_EQ(vm.progressMax(), 3.0);
        EXPECT_EQ(vm.progPercent(), 100);
        // Equal neighbours are allowed; what must not happen is a percentage that falls during the
        // run.
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_TRUE(vm.progLabel().isEmpty());
        EXPECT_FALSE(vm.elapsedText().isEmpty());
        EXPECT_EQ(vm.manifestStatus(),
                  QStringLiteral("# All hashes verified \u00B7 ") + vm.elapsedText());
        EXPECT_EQ(vm.stickerData().frameRate, QStringLiteral("24 fps"));
        // The card writes the rate without a space, unlike the sticker's "24 fps" just above.
        EXPECT_TRUE(vm.formatStat().endsWith(QStringLiteral("24fps")));
        EXPECT_NE(vm.sizeStat(), QStringLiteral("\u2014"));

        const auto logRows = rows();
        ASSERT_FALSE(logRows.empty());
        // From the second package on, the log holds more than one row. The newest has to come
        // first, which the path check at the end of this block confirms.
        const DeliveryRow &row = logRows.front();
        EXPECT_EQ(row.result, "VALID");
        EXPECT_EQ(row.mode, "full");
        EXPECT_EQ(row.cinema, "Odeon");
        EXPECT_EQ(row.screen, "5");
        EXPECT_EQ(row.driveLabel, "DRV-01");
        EXPECT_EQ(row.notes, "KDM to follow");
        EXPECT_EQ(row.assetsTotal, 3);
        EXPECT_EQ(row.assetsFailed, 0);
        EXPECT_EQ(row.dcpPath, (kSamples / name).string());
    }
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ValidateViewModelTest, VerdictAppliesOnlyToTheFolderItWasReachedOn)
{
    const QString checked = qpath(kSamples / "smpte_dcp_test1");
    const QString other = qpath(kSamples / "interop_dcp_test3");
    ValidateViewModel vm;
    // Before a run there is no verdict that could apply to anything.
    EXPECT_FALSE(vm.verdictApplies());
    vm.useFolder(QUrl::fromLocalFile(checked));
    runToLogged(vm);
    ASSERT_EQ(vm.bannerOK(), std::optional<bool>(true));
    EXPECT_TRUE(vm.verdictApplies());

    // Another folder chosen after the run: the last run's verdict and rows stay, but the PASS is
    // not about this folder.
    vm.useFolder(QUrl::fromLocalFile(other));
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
    EXPECT_FALSE(vm.verdictApplies());
    // The verdict is tied to the path it was reached on, so choosing that folder again makes it
    // apply once more, without a new run.
    vm.useFolder(QUrl::fromLocalFile(checked));
    EXPECT_TRUE(vm.verdictApplies());

    // A folder changed during a run: the run's verdict is about the folder it was started on.
    GatedEngine gate;
    // Set after the first run, so that run used the ordinary engine and the gate is still unused
    // for this one.
    vm.setEngine(gate.engine());
    bool logged = false;
    vm.startValidation([&logged] { logged = true; });
    ASSERT_TRUE(gate.waitUntilInside());
    // The run is parked while the folder changes, so the change is sure to fall between its start
    // and its verdict.
    vm.useFolder(QUrl::fromLocalFile(other));
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));
    // The sound package passes as before, but the folder now shown is the other one, so the pass
    // is not about it.
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
    EXPECT_FALSE(vm.verdictApplies());
}

TEST_F(ValidateViewModelTest, CorruptedCopyFailsWithItsFailingRows)
{
    const fs::path copy = copyPackage(m_dir, "smpte_dcp_test1", "Broken_FTR_F_EN-XX_51_2K");
    // The two kinds of damage must stay apart: a changed byte leaves a file whose hash is wrong, a
    // removed file leaves nothing to hash.
    flipByte(copy / "video.mxf", 1000);
    fs::remove(copy / "audio.mxf");

    ValidateViewModel vm;
    vm.useFolder(QUrl::fromLocalFile(qpath(copy)));
    runToLogged(vm);

    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(false));
    EXPECT_FALSE(vm.isRunning());
    // The first asset was not touched and must still be ok: one failure does not spoil its
    // neighbours or end the run early.
    EXPECT_EQ(statuses(*vm.assets()),
              (std::vector<AssetStatus>{AssetStatus::ok, AssetStatus::hashMismatch,
                                        AssetStatus::missing}));
    EXPECT_EQ(vm.assets()->records()[1].detail, "HASH MISMATCH");
    EXPECT_EQ(vm.assets()->records()[2].detail, "file missing: audio.mxf");
    EXPECT_EQ(vm.manifestStatus(), QStringLiteral("# Errors found"));
    // The percentage tells how far the run got and not how well it went, so failed assets count
    // towards it.
    EXPECT_EQ(vm.progPercent(), 100);

    const auto logRows = rows();
    ASSERT_EQ(logRows.size(), 1u);
    EXPECT_EQ(logRows.front().result, "INVALID");
    // A wrong hash and a missing file each count as one failed asset.
    EXPECT_EQ(logRows.front().assetsFailed, 2);
}

namespace {

// Every property of the view model as the tab reads it, the sticker's fields spelled out and the
// asset list as its rows' roles, but for the verdict texts and the elapsed time (which differs
// from run to run).
QVariantMap tabState(const ValidateViewModel &vm)
{
    QVariantMap state;
    const QMetaObject &meta = ValidateViewModel::staticMetaObject;
    // Starting at the offset leaves out what is inherited from QObject, such as objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString name = QString::fromLatin1(property.name());
        // The assets property refers to the model object, which is the same before and after a
        // run; its rows are compared instead, further down. The verdict texts are checked by the
        // caller.
        if (name == QLatin1String("bannerOK") || name == QLatin1String("manifestStatus") ||
            name == QLatin1String("elapsedText") || name == QLatin1String("assets"))
            continue;
        if (name == QLatin1String("stickerData")) {
            // Reading a gadget's property needs the address of a value that stays alive, hence the
            // local copy.
            const StickerData sticker = vm.stickerData();
            const QMetaObject &fields = StickerData::staticMetaObject;
            for (int f = fields.propertyOffset(); f < fields.propertyCount(); ++f)
                state.insert(name + QLatin1Char('.') + QLatin1String(fields.property(f).name()),
                             fields.property(f).readOnGadget(&sticker));
            continue;
        }
        state.insert(name, property.read(&vm));
    }
    // Rows are stored under keys such as "row2.status". The id role is left out, as it names a
    // record and not something the tab shows.
    const AssetListModel &model = *vm.assets();
    for (int row = 0; row < model.count(); ++row) {
        const QHash<int, QByteArray> roles = model.roleNames();
        for (auto it = roles.begin(); it != roles.end(); ++it)
            if (it.key() != AssetListModel::IdRole)
                state.insert(QStringLiteral("row%1.").arg(row) + QString::fromLatin1(it.value()),
                             model.data(model.index(row), it.key()));
    }
    return state;
}

} // namespace

TEST_F(ValidateViewModelTest, PackagesThatMustNotPassFailOnlyInTheirRows)
{
    // Adds the owner's write permission and keeps the rest, since a copy takes over the
    // permissions of its source. On a folder, this permission is what allows entries to be renamed
    // or created in it.
    const auto writable = [](const fs::path &file) {
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    };
    // Each case names the damage, the row that must change, and the status and detail that row
    // must then show. The second path given to breakIt lies beside the package, outside it.
    const struct
    {
        const char *name;
        std::function<void(const fs::path &package, const fs::path &elsewhere)> breakIt;
        int row;
        AssetStatus status;
        const char *detail;
    } cases[] = {
        {"sound through a link to a file outside",
         [](const fs::path &package, const fs::path &elsewhere) {
             // The link still leads to the same bytes, so a run that followed it would find the
             // right hash. The file has to fail for where it lies.
             fs::rename(package / "audio.mxf", elsewhere / "audio.mxf");
             fs::create_symlink(elsewhere / "audio.mxf", package / "audio.mxf");
         },
         2, AssetStatus::missing, "path outside package: audio.mxf"},
        {"picture declared without a hash",
         [&writable](const fs::path &package, const fs::path &) {
             const fs::path pkl = package / "pkl_d199d58b-5ef8-4d49-b270-07e590ccb280.xml";
             QFile file(qpath(pkl));
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             QByteArray xml = file.readAll();
             file.close();
             const QByteArray hash("<Hash>vsVjRV9vhTBPUWfE/TT1o2vdQsI=</Hash>");
             // Replacing text that is not there would change nothing and leave the package sound;
             // this stops the case at that point.
             ASSERT_TRUE(xml.contains(hash));
             xml.replace(hash, QByteArray());
             writable(pkl);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(file.write(xml), xml.size());
         },
         1, AssetStatus::skipped, "no hash in PKL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const fs::path package = copyPackage(dir, "smpte_dcp_test1", "Checked_FTR_F_EN-XX_51_2K");
        const fs::path elsewhere = fs::path(dir.path().toStdString()) / "elsewhere";
        fs::create_directories(elsewhere);
        writable(package);

        ValidateViewModel vm;
        vm.useFolder(QUrl::fromLocalFile(qpath(package)));
        runToLogged(vm);
        ASSERT_EQ(vm.bannerOK(), std::optional<bool>(true));
        // Taken from the undamaged copy at the same path, so whatever depends on the folder's name
        // is the same in both runs.
        QVariantMap expected = tabState(vm);

        // An ASSERT that fails in here leaves the lambda alone, and the run below still takes
        // place.
        c.breakIt(package, elsewhere);
        runToLogged(vm);
        EXPECT_EQ(vm.bannerOK(), std::optional<bool>(false));
        EXPECT_EQ(vm.manifestStatus(), QStringLiteral("# Errors found"));
        ASSERT_EQ(vm.assets()->count(), 3);
        const AssetRecord &failing = vm.assets()->records()[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(failing.status, c.status);
        EXPECT_EQ(failing.detail, c.detail);
        // Only the failing row differs from the sound run: it shows as failed with its status and
        // detail; every other row, card text, percentage and sticker field is as it was.
        const QString row = QStringLiteral("row%1.").arg(c.row);
        // Just three entries of the row are replaced, so its label, size and other roles must be
        // the same as in the passing run.
        expected[row + QLatin1String("status")] =
            QString::fromLatin1(corvella::assetStatusWord(c.status));
        expected[row + QLatin1String("detail")] = QString::fromLatin1(c.detail);
        expected[row + QLatin1String("good")] = false;
        const QVariantMap actual = tabState(vm);
        // Going through the keys one by one names the entry that differs when a comparison fails.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(actual.value(it.key()), it.value()) << it.key().toStdString();
        // The loop looks up expected keys alone, so an extra row or field would slip by it. Both
        // maps are sorted by key, which makes the two lists comparable.
        EXPECT_EQ(actual.keys(), expected.keys());

        const auto logRows = rows();
        ASSERT_FALSE(logRows.empty());
        EXPECT_EQ(logRows.front().result, "INVALID");
        EXPECT_EQ(logRows.front().assetsFailed, 1);
        EXPECT_EQ(logRows.front().assetsTotal, 3);
    }
}

TEST_F(ValidateViewModelTest, CancelDuringHashingEndsWithoutVerdictAndLogsCancelled)
{
    ValidateViewModel vm;
    GatedEngine gate;
    vm.setEngine(gate.engine());
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    bool logged = false;
    vm.startValidation([&logged] { logged = true; });
    // Makes sure the cancel falls while an asset is being hashed; an unheld run might be over
    // before it.
    ASSERT_TRUE(gate.waitUntilInside());

    vm.cancel();
    EXPECT_TRUE(vm.cancelToken()->isCancelled());
    EXPECT_FALSE(vm.bannerOK().has_value());
    EXPECT_TRUE(vm.isRunning()); // until the engine's cancelled summary arrives
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));

    EXPECT_FALSE(vm.isRunning());
    EXPECT_FALSE(vm.bannerOK().has_value());
    EXPECT_TRUE(vm.progLabel().isEmpty());
    EXPECT_EQ(vm.manifestStatus(), QString());
    // The asset being hashed is kept as the engine sent it; nothing follows it.
    ASSERT_EQ(vm.assets()->count(), 1);
    EXPECT_EQ(vm.assets()->records()[0].status, AssetStatus::ok);
    // A finished asset would read "verified" here; the empty detail marks one whose hashing was
    // broken off.
    EXPECT_EQ(vm.assets()->records()[0].detail, "");

    const auto logRows = rows();
    ASSERT_EQ(logRows.size(), 1u);
    EXPECT_EQ(logRows.front().result, "CANCELLED");
    // The log gives the number of assets in the package, though just one of them had reached the
    // list.
    EXPECT_EQ(logRows.front().assetsTotal, 3);

    // A new run gets a new token.
    const auto oldToken = vm.cancelToken();
    // The gate was never released and still reads inside, so it lets this run through without a
    // stop.
    runToLogged(vm);
    EXPECT_NE(vm.cancelToken(), oldToken);
    EXPECT_FALSE(vm.cancelToken()->isCancelled());
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
}

TEST_F(ValidateViewModelTest, QuittingMidRunStillLogsTheCancelledRun)
{
    ValidateViewModel vm;
    GatedEngine gate;
    vm.setEngine(gate.engine());
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    bool logged = false;
    vm.startValidation([&logged] { logged = true; });
    ASSERT_TRUE(gate.waitUntilInside());

    // The application's event loop ends while an asset is being hashed.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    // The quit waits in the queue for this loop, because a quit asked for before exec() has no
    // effect.
    QCoreApplication::exec();
    // The application's loop is over, so this call must itself see the run to its end. The
    // callback has to have run by the time it returns, as nothing below waits.
    ReporterBridge::finishRunsAfterQuit();

    EXPECT_TRUE(logged);
    const auto logRows = rows();
    ASSERT_EQ(logRows.size(), 1u);
    // The test calls neither cancel nor release, so this result shows that quitting cancelled the
    // run.
    EXPECT_EQ(logRows.front().result, "CANCELLED");
}

TEST_F(ValidateViewModelTest, LeavingTheTabMidRunStillLogsTheRun)
{
    // On the heap, so that it can be deleted while its run is still going.
    auto *vm = new ValidateViewModel;
    GatedEngine gate;
    vm->setEngine(gate.engine());
    vm->useFolder(QUrl::fromLocalFile(qpath(kSamples / "interop_dcp_test3")));
    vm->setCinema(QStringLiteral("Rex"));
    bool logged = false;
    vm->startValidation([&logged] { logged = true; });
    // Taken now, because it is read after the view model has been deleted.
    const auto token = vm->cancelToken();
    ASSERT_TRUE(gate.waitUntilInside());

    delete vm; // the tab was left: nothing cancels the run
    EXPECT_FALSE(token->isCancelled());
    gate.release();
    // The callback belongs to the run and not to the view model, so it must still be called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));

    const auto logRows = rows();
    ASSERT_EQ(logRows.size(), 1u);
    EXPECT_EQ(logRows.front().result, "VALID");
    // The cinema was noted when the run started; by the time of logging there is no view model to
    // ask.
    EXPECT_EQ(logRows.front().cinema, "Rex");
    EXPECT_EQ(logRows.front().assetsTotal, 3);
}

TEST_F(ValidateViewModelTest, FolderGoneBeforeTheRunEndsItAsFailedAndLogsIt)
{
    QTemporaryDir vanishing;
    ValidateViewModel vm;
    vm.useFolder(QUrl::fromLocalFile(vanishing.path()));
    // Removed after it was chosen and before the start, so it is the run that meets the missing
    // folder.
    ASSERT_TRUE(vanishing.remove());

    runToLogged(vm);
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(false));
    // The run fails before an asset is listed, yet it gets a verdict and a log row with a total of
    // 0.
    EXPECT_EQ(vm.assets()->count(), 0);
    EXPECT_EQ(vm.manifestStatus(), QStringLiteral("# Errors found"));

    const auto logRows = rows();
    ASSERT_EQ(logRows.size(), 1u);
    EXPECT_EQ(logRows.front().result, "INVALID");
    EXPECT_EQ(logRows.front().assetsTotal, 0);
    EXPECT_EQ(logRows.front().dcpPath, vanishing.path().toStdString());

    // The next run can start.
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    runToLogged(vm);
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
}

TEST_F(ValidateViewModelTest, ThrottledProgressReachesTheViewInOrder)
{
    // A scripted run whose clock the script sets before each progress report.
    auto now = std::make_shared<double>(0);
    ValidateViewModel vm;
    // The script and the view model share one clock value, so the spacing of the reports is exact
    // whatever the machine's speed.
    vm.setProgressClock([now] { return *now; });
    vm.setEngine([now](const fs::path &folder, bool, const ValidationReporter *r, CancelToken *) {
        const auto progress = [&](double at, const char *file, std::int64_t done,
                                  std::int64_t total) {
            *now = at;
            r->onProgress(file, done, total);
        };
        AssetRecord a;
        a.label = "ABCDEFGHIJKLMNOPQR";
        a.size = 200;
        AssetRecord b = a;
        // The copy took over the first record's id as well, and two assets need different ones.
        b.id = corvella::Uuid::random();
        b.label = "reel.mxf";
        CompositionInfo first;
        first.title = "First";
        CompositionInfo second;
        second.title = "Second";

        if (r->onHeader)
            r->onHeader(folder.string());
        r->onComposition(first);
        r->onComposition(second);
        // Two assets of 200 bytes each: 400 is what the percentages below are measured against.
        r->onIntegrityStart(2, 400, false);
        progress(1000.00, "ABCDEFGHIJKLMNOPQR", 0, 200);   // first of the run: passes
        progress(1000.05, "ABCDEFGHIJKLMNOPQR", 50, 200);  // dropped
        progress(1000.10, "ABCDEFGHIJKLMNOPQR", 174, 200); // passes
        progress(1000.15, "ABCDEFGHIJKLMNOPQR", 200, 200); // dropped: the file's last report
        r->onAsset(a);
        progress(1000.19, "reel.mxf", 0, 200);   // dropped, though a new file
        progress(1000.20, "reel.mxf", 100, 200); // passes
        r->onAsset(b);
        ValidationReport report;
        report.dcp = folder.string();
        report.valid = true;
        report.assets = {a, b};
        report.assetsTotal = 2;
        report.elapsedSeconds = 65;
        report.mode = "full";
        // The view model learns the outcome from this callback; the returned report alone would
        // not tell it.
        r->onSummary(report);
        return report;
    });
    vm.setDcpPath(QStringLiteral("/in/Scripted"));

    QStringList labels;
    QList<int> percents;
    // Notes which label stood at the moment an asset's row came in, which shows whether reports
    // and records kept their order.
    QStringList labelAtAsset;
    QObject::connect(&vm, &ValidateViewModel::progLabelChanged, [&] { labels << vm.progLabel(); });
    QObject::connect(&vm, &ValidateViewModel::progPercentChanged,
                     [&] { percents << vm.progPercent(); });
    QObject::connect(vm.assets(), &AssetListModel::countChanged,
                     [&] { labelAtAsset << vm.progLabel(); });
    runToLogged(vm);

    // 0, 174 and 100 of 200 bytes give 0%, 87% and 50%. The empty text at the end is the label
    // being cleared with the run.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("ABCDEFGHIJKLMN\u2026 0%"),
                                   QStringLiteral("ABCDEFGHIJKLMN\u2026 87%"),
                                   QStringLiteral("reel.mxf\u2026 50%"), QString()}));
    // The asset's record still moves the count and the percentage on when its last report was lost.
    EXPECT_EQ(labelAtAsset, (QStringList{QStringLiteral("ABCDEFGHIJKLMN\u2026 87%"),
                                         QStringLiteral("reel.mxf\u2026 50%")}));
    // Out of 400 bytes: 174 give 43, the first record brings 200 and gives 50, another 100 in
    // flight give 75, and the second record gives 100. The first report, at 0 bytes, changes
    // nothing and so sends no signal.
    EXPECT_EQ(percents, (QList<int>{43, 50, 75, 100}));
    EXPECT_EQ(vm.compositionTitle(), QStringLiteral("First"));
    EXPECT_EQ(vm.elapsedText(), QStringLiteral("1m 05s"));
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
}

TEST_F(ValidateViewModelTest, OnlyOneRunAtATime)
{
    ValidateViewModel vm;
    GatedEngine gate;
    vm.setEngine(gate.engine());
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    int logged = 0;
    vm.startValidation([&logged] { ++logged; });
    const auto token = vm.cancelToken();
    ASSERT_TRUE(gate.waitUntilInside());

    // The first run is parked, so this call surely meets a run in progress. It must leave that
    // run's token in place and start nothing.
    vm.startValidation([&logged] { ++logged; });
    EXPECT_EQ(vm.cancelToken(), token);

    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged == 1; }, kRunTimeoutMs));
    // A second run would have added a row of its own.
    EXPECT_EQ(rows().size(), 1u);
}

// Another program holds the log's lock for a moment as the run ends: the verdict shows at once and
// the row is written once the lock is let go.
TEST_F(ValidateViewModelTest, ARowWaitsForAnotherProgramsLockWhileTheVerdictShows)
{
    // Taken before the start, so the lock is in place whenever the run gets to writing its row.
    HeldLock lock(logFile());
    ASSERT_TRUE(lock.held()) << lock.error();
    ValidateViewModel vm;
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    bool logged = false;
    vm.startValidation([&logged] { logged = true; });
    // Waits for the end of the run and not for the callback, which cannot come while the lock is
    // held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isRunning(); }, kRunTimeoutMs));
    EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));

    // The lock is kept for less than the default busy timeout; past that, the row would be given
    // up and a notice shown.
    QTest::qWait(1500); // the window goes on meanwhile
    EXPECT_FALSE(logged);
    EXPECT_EQ(vm.logNotice(), QString());
    lock.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));
    EXPECT_EQ(vm.logNotice(), QString());
    const auto logRows = rows();
    ASSERT_EQ(logRows.size(), 1u);
    EXPECT_EQ(logRows.front().result, "VALID");
}

// A row that cannot be written says why on the run's status line; the verdict stays. The next
// run starts without the notice and is logged once the cause is gone.
TEST_F(ValidateViewModelTest, ARowThatCannotBeWrittenSaysWhyOnTheStatusLine)
{
    const QString folder = m_dir.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const fs::path file = fs::path(folder.toStdString()) / "deliveries.db";
    // Points the shared database at a file in a folder of its own, so the folder can be made
    // read-only without touching the rest of the temporary place.
    ASSERT_TRUE(DCPDatabase::shared().open(file));

    // The obstacle stands for as long as the pointer returned by make is held, and letting go of
    // it takes the obstacle away. A text in skip says that it could not be set up on this machine.
    struct Cause
    {
        const char *name;
        std::function<std::shared_ptr<void>(std::string &skip)> make;
        QString notice;
    };
    const Cause causes[] = {
        {"lock held past the timeout",
         [&file](std::string &skip) -> std::shared_ptr<void> {
             // Keeps the wait for the lock short, as this row is meant to be given up.
             DCPDatabase::shared().setBusyTimeout(300ms);
             auto lock = std::make_shared<HeldLock>(file);
             if (!lock->held())
                 skip = lock->error();
             return lock;
         },
         QStringLiteral("This run was not saved to the delivery log: the log is locked by "
                        "another program.")},
        {"read-only log folder",
         [&folder](std::string &skip) -> std::shared_ptr<void> {
             auto readOnly = std::make_shared<ReadOnlyPlace>(folder.toStdString());
             if (!readOnly->ok())
                 skip = readOnly->error();
             return readOnly;
         },
         QStringLiteral("This run was not saved to the delivery log: the log folder cannot be "
                        "written (") +
             folder + QStringLiteral(").")},
    };
    ValidateViewModel vm;
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    for (const Cause &cause : causes) {
        SCOPED_TRACE(cause.name);
        {
            std::string skip;
            // Named and held to the end of the inner block, so it is in the way during the whole
            // run and gone for the next one.
            const std::shared_ptr<void> obstacle = cause.make(skip);
            if (!skip.empty())
                GTEST_SKIP() << skip;
            runToLogged(vm);
            EXPECT_EQ(vm.logNotice(), cause.notice);
            EXPECT_EQ(vm.bannerOK(), std::optional<bool>(true));
            EXPECT_TRUE(vm.manifestStatus().startsWith(QStringLiteral("# All hashes verified")));
            // The tab is still showing this run, so the notice belongs on its status line and the
            // window is told nothing.
            EXPECT_EQ(UnsavedRuns::instance().text(), QString());
        }
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
        // The lost row is not written later, even now that nothing is in the way.
        EXPECT_TRUE(rows().empty());

        bool logged = false;
        vm.startValidation([&logged] { logged = true; });
        // The old notice goes when the new run starts, not when its row has been written.
        EXPECT_EQ(vm.logNotice(), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));
        EXPECT_EQ(vm.logNotice(), QString());
        ASSERT_EQ(rows().size(), 1u);
        // Empties the log again, so that the next cause can also expect no row and then exactly
        // one.
        ASSERT_TRUE(DCPDatabase::shared().deleteDelivery(rows().front().id));
    }
}

// The row of a run whose tab is gone, or has started another run by then, is told to the window.
TEST_F(ValidateViewModelTest, ARowLostOnceTheTabMovedOnIsToldToTheWindow)
{
    HeldLock lock(logFile());
    ASSERT_TRUE(lock.held()) << lock.error();
    DCPDatabase::shared().setBusyTimeout(300ms);
    UnsavedRuns &unsaved = UnsavedRuns::instance();
    QSignalSpy told(&unsaved, &UnsavedRuns::textChanged);

    auto *left = new ValidateViewModel;
    GatedEngine gate;
    left->setEngine(gate.engine());
    left->useFolder(QUrl::fromLocalFile(qpath(kSamples / "interop_dcp_test3")));
    bool logged = false;
    left->startValidation([&logged] { logged = true; });
    ASSERT_TRUE(gate.waitUntilInside());
    // The run is parked at this point, so its row is sure to come up after the tab has gone.
    delete left;
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged; }, kRunTimeoutMs));
    // With no status line left to write on, the text names the run by its folder.
    EXPECT_EQ(unsaved.text(), QStringLiteral("The run of \u201Cinterop_dcp_test3\u201D was not "
                                             "saved to the delivery log: the log is locked by "
                                             "another program."));
    EXPECT_EQ(told.count(), 1);

    // A tab that went on to another run before the row's outcome came back.
    unsaved.clear();
    // Longer than before, to leave time for starting the second run while the first one's row is
    // still waiting for the lock.
    DCPDatabase::shared().setBusyTimeout(1500ms);
    ValidateViewModel vm;
    vm.useFolder(QUrl::fromLocalFile(qpath(kSamples / "smpte_dcp_test1")));
    int loggedRuns = 0;
    vm.startValidation([&loggedRuns] { ++loggedRuns; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isRunning(); }, kRunTimeoutMs));
    // Keeps the second run going until the first one's row has been given up, so the tab has
    // surely moved on by then.
    GatedEngine second;
    vm.setEngine(second.engine());
    vm.startValidation([&loggedRuns] { ++loggedRuns; });
    ASSERT_TRUE(second.waitUntilInside());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedRuns == 1; }, kRunTimeoutMs));
    EXPECT_EQ(unsaved.text(), QStringLiteral("The run of \u201Csmpte_dcp_test1\u201D was not "
                                             "saved to the delivery log: the log is locked by "
                                             "another program."));
    // The tab now shows the second run, and a notice about the first would be taken to mean this
    // one.
    EXPECT_EQ(vm.logNotice(), QString());

    // The lock goes before the gate, so the second run finds the log free when it comes to write.
    lock.release();
    second.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedRuns == 2; }, kRunTimeoutMs));
    EXPECT_EQ(vm.logNotice(), QString());
    // Just the second run's row: the two rows given up under the lock stay lost.
    EXPECT_EQ(rows().size(), 1u);
}
