#include "SetupSheetViewModel.h"
#include "DriveToolsFixture.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr Ext2DepsStatus kNothing{false, false, false};
constexpr Ext2DepsStatus kFuseOnly{false, true, false};
constexpr Ext2DepsStatus kEverything{true, true, true};
// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so only a failing
// test takes this long.
constexpr int kScriptTimeoutMs = 10000;

class SetupSheetViewModelTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(fixture.isValid()); }

    // Install tools and write the script before calling this if the sheet is to know them from the
    // start.
    std::unique_ptr<SetupSheetViewModel>
    makeSheet(const SetupSheetTexts &texts = SetupSheetTexts::linuxSystem()) const
    {
        return std::make_unique<SetupSheetViewModel>(fixture.environment(), texts);
    }

    // A script line that waits until the test creates the file `name` in the fixture's folder.
    QByteArray waitFor(const QString &name) const
    {
        // The shell polls, so the script stays at this line until create() is called with the same
        // name. The path stands in single quotes: spaces in it do no harm, but a single quote in
        // it would end the word early.
        return "while [ ! -e '" + fixture.filePath(name).toUtf8() + "' ]; do sleep 0.02; done\n";
    }
    void create(const QString &name) const
    {
        QFile file(fixture.filePath(name));
        // ASSERT_TRUE leaves only this helper, not the calling test, which would then go on until
        // its own wait times out.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    static bool waitUntilEnded(const SetupSheetViewModel &sheet)
    {
        // Call this after startInstall(): a sheet that has not started yet is not installing
        // either, and the wait would succeed at once. qWaitFor keeps the event loop turning
        // meanwhile, so the script's output and end can be delivered.
        return QTest::qWaitFor([&] { return !sheet.isInstalling(); }, kScriptTimeoutMs);
    }

    // GoogleTest builds a new fixture object for each test, so tools and scripts never carry over
    // from one test to the next.
    DriveToolsFixture fixture{ToolPaths::linuxSystem()};
};

TEST_F(SetupSheetViewModelTest, TheInstallerIsOfferedOnceTheScriptIsThereAndFUSEIsInstalled)
{
    struct Case
    {
        const char *name;
        Ext2DepsStatus installed;
        bool script;
        bool allInstalled, offersInstall;
    };
    // The installer is offered when both the script and FUSE are there. With nothing installed the
    // script alone is not enough, and with everything installed the offer still stands, because
    // allInstalled does not withdraw it.
    for (const Case &c : {
             Case{"nothing, script there", kNothing, true, false, false},
             Case{"FUSE, script there", kFuseOnly, true, false, true},
             Case{"FUSE, no script", kFuseOnly, false, false, false},
             Case{"everything, script there", kEverything, true, true, true},
         }) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder instead of the member fixture, so tools installed for one
        // case cannot count for the next.
        DriveToolsFixture tools(ToolPaths::linuxSystem());
        tools.install(c.installed);
        if (c.script)
            tools.writeScript("exit 0\n");
        const SetupSheetViewModel sheet(tools.environment(), SetupSheetTexts::linuxSystem());
        EXPECT_EQ(sheet.status(), c.installed);
        EXPECT_EQ(sheet.allInstalled(), c.allInstalled);
        EXPECT_EQ(sheet.offersInstall(), c.offersInstall);
        EXPECT_EQ(sheet.installScriptURL().isEmpty(), !c.script);
        EXPECT_FALSE(sheet.showsInstallLog());
        EXPECT_EQ(sheet.installButtonTitle(), u"Install the Rest");
        EXPECT_EQ(sheet.installButtonSymbol(), u"arrow.down.circle.fill");
        const auto rows = sheet.rows();
        // The row order is part of what is checked here: the e2fsprogs row first, then FUSE, then
        // fuse-ext2.
        EXPECT_EQ(rows[0].installed, c.installed.e2fsprogs);
        EXPECT_EQ(rows[1].installed, c.installed.macFUSE);
        EXPECT_EQ(rows[2].installed, c.installed.fuseExt2);
    }
}

TEST_F(SetupSheetViewModelTest, RowsReachTheViewWithEmptyTextsForWhatTheyLack)
{
    // Only the texts are those of macOS; the tool paths remain the fixture's Linux ones, where
    // nothing has been installed.
    const auto sheet = makeSheet(SetupSheetTexts::macOS());
    const QVariantList rows = sheet->rowsForView();
    ASSERT_EQ(rows.size(), 3);
    const QVariantMap fuse = rows[1].toMap();
    EXPECT_EQ(fuse.value(u"name"_qs).toString(), u"macFUSE");
    EXPECT_FALSE(fuse.value(u"installed"_qs).toBool());
    EXPECT_EQ(fuse.value(u"command"_qs).toString(), u"brew install --cask macfuse");
    EXPECT_EQ(fuse.value(u"linkTitle"_qs).toString(), u"macfuse.github.io");
    EXPECT_EQ(fuse.value(u"linkURL"_qs).toUrl(), QUrl(u"https://macfuse.github.io/"_qs));
    const QVariantMap fuseExt2 = rows[2].toMap();
    EXPECT_EQ(fuseExt2.value(u"command"_qs).toString(), QString());
    EXPECT_EQ(fuseExt2.value(u"linkTitle"_qs).toString(), QString());
    EXPECT_EQ(rows[0].toMap().value(u"note"_qs).toString(), QString());
}

TEST(SetupSheetScript, FoundBesideTheExecutableOrTheBundle)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Creates the missing parent folders and an empty file, and returns the URL the lookup should
    // give. The path is cleaned because QUrl compares the text of the paths, not the files they
    // lead to.
    const auto write = [&](const QString &relative) {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(QDir::cleanPath(path));
    };
    const auto find = [&](const QString &executable, SetupSheetTexts::Platform platform) {
        return SetupSheetViewModel::findInstallScript(folder.filePath(executable), platform);
    };
    using Platform = SetupSheetTexts::Platform;
    // The executable itself is never created, so the lookup has to work from its path alone.
    const QString bundled = u"Apps/Corvella Delivery.app/Contents/MacOS/Corvella Delivery"_qs;

    EXPECT_EQ(find(bundled, Platform::macOS), QUrl());
    const QUrl inExecutableFolder =
        write(u"Apps/Corvella Delivery.app/Contents/MacOS/install_tools.sh"_qs);
    // The scripts are added from the lowest rank to the highest, and the earlier ones stay. Each
    // new one must therefore win over those before it: the executable's folder gives way to the
    // folder holding the bundle, and that one to the bundle itself.
    EXPECT_EQ(find(bundled, Platform::macOS), inExecutableFolder);
    const QUrl besideBundle = write(u"Apps/install_tools.sh"_qs);
    EXPECT_EQ(find(bundled, Platform::macOS), besideBundle);
    const QUrl inBundle = write(u"Apps/Corvella Delivery.app/install_tools.sh"_qs);
    EXPECT_EQ(find(bundled, Platform::macOS), inBundle);

    // Without a bundle only the executable's own folder counts: a script two folders up is
    // not the application's.
    EXPECT_EQ(find(u"opt/corvella/bin/corvella-delivery"_qs, Platform::linuxSystem), QUrl());
    // From Contents/MacOS two folders up is the bundle, but from opt/corvella/bin the same two
    // steps reach opt, which is why a script there must not be taken on this platform.
    write(u"opt/install_tools.sh"_qs);
    EXPECT_EQ(find(u"opt/corvella/bin/corvella-delivery"_qs, Platform::linuxSystem), QUrl());
    const QUrl beside = write(u"opt/corvella/bin/install_tools.sh"_qs);
    EXPECT_EQ(find(u"opt/corvella/bin/corvella-delivery"_qs, Platform::linuxSystem), beside);

    // A folder of that name is not a script.
    QDir().mkpath(folder.filePath(u"lib/install_tools.sh"_qs));
    EXPECT_EQ(find(u"lib/corvella-delivery"_qs, Platform::linuxSystem), QUrl());
    EXPECT_EQ(SetupSheetViewModel::findInstallScript(QString(), Platform::linuxSystem), QUrl());
}

TEST(SetupSheetScript, TheBuildPlacesTheScriptWhereTheApplicationLooks)
{
    const QUrl found = SetupSheetViewModel::findInstallScript(
        QString::fromUtf8(CORVELLA_APP_EXECUTABLE), SetupSheetTexts::platformTexts().platform);
    // Fatal, because an empty URL has no local file and the reads below would fail without saying
    // why.
    ASSERT_FALSE(found.isEmpty());
    QFile placed(found.toLocalFile());
    QFile source(QString::fromUtf8(CORVELLA_INSTALL_TOOLS_SCRIPT));
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Comparing the bytes also catches an outdated copy left beside the executable by an earlier
    // build.
    EXPECT_EQ(placed.readAll(), source.readAll());
}

// The script writes a line, waits, then a character split over two writes with a pause between,
// a byte that is not UTF-8, installs the tools and ends: the log shows each piece as it comes and
// keeps every character, and the run ends with the tools checked again.
TEST_F(SetupSheetViewModelTest, OutputStreamsIntoTheLogAndTheEndChecksTheToolsAgain)
{
    fixture.install(kFuseOnly);
    // The doubled backslashes reach the shell's printf, which turns them into bytes, while a plain
    // \n ends a line of the script. Octal 303 and 251 are 0xC3 and 0xA9, the two halves of "é";
    // octal 377 is 0xFF, which never occurs in UTF-8. The sleep lets the halves arrive in separate
    // reads.
    fixture.writeScript("printf 'Reading package lists...\\n'\n" + waitFor(u"go"_qs) +
                        "printf 'caf\\303'\nsleep 0.3\nprintf '\\251\\n'\n"
                        "printf 'bad \\377 byte\\n'\n" +
                        fixture.installCommands() + "echo done >&2\n");
    const auto sheet = makeSheet();
    ASSERT_TRUE(sheet->offersInstall());
    QStringList logs;
    // Keeps a copy of the log at each change, so that states shown only for a moment can be
    // checked at the end.
    QObject::connect(sheet.get(), &SetupSheetViewModel::installLogChanged,
                     [&] { logs.append(sheet->installLog()); });

    sheet->startInstall(sheet->installScriptURL());
    // These checks run before the event loop turns again, so no output can have arrived: the log
    // is still empty and its text is the placeholder.
    EXPECT_TRUE(sheet->isInstalling());
    EXPECT_FALSE(sheet->installFinished());
    EXPECT_TRUE(sheet->showsInstallLog());
    EXPECT_EQ(sheet->installLogText(), u"Starting installer…");
    EXPECT_EQ(sheet->installButtonTitle(), u"Installing…");
    EXPECT_EQ(sheet->installButtonSymbol(), u"ellipsis.circle");

    // The script waits for "go" after this line, so the log cannot grow past the expected text and
    // comparing the whole of it is no race.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet->installLog() == u"Reading package lists...\n"; }, kScriptTimeoutMs));
    EXPECT_TRUE(sheet->isInstalling());
    // A second start while the first runs changes nothing.
    sheet->startInstall(sheet->installScriptURL());
    EXPECT_EQ(sheet->installLog(), u"Reading package lists...\n");

    create(u"go"_qs);
    ASSERT_TRUE(waitUntilEnded(*sheet));
    EXPECT_TRUE(sheet->installFinished());
    EXPECT_TRUE(sheet->allInstalled());
    // The 0xFF byte has become one U+FFFD, and "done" shows that standard error goes into the same
    // log. The closing line is added because the check after the run found all the tools.
    EXPECT_EQ(sheet->installLog(), u"Reading package lists...\ncafé\nbad \uFFFD byte\ndone\n"
                                   u"\n✓ All dependencies confirmed. You're ready to go!");
    // The split character was never shown broken on the way.
    for (const QString &log : logs)
        EXPECT_FALSE(log.contains(u"caf\uFFFD")) << log.toStdString();
}

TEST_F(SetupSheetViewModelTest, AFailedRunEndsLikeAnyOtherAndAnotherStartsAfresh)
{
    fixture.install(kFuseOnly);
    fixture.writeScript("echo 'E: Unable to locate package fuse2fs' >&2\nexit 100\n");
    const auto sheet = makeSheet();
    QSignalSpy statusChanges(sheet.get(), &SetupSheetViewModel::statusChanged);

    sheet->startInstall(sheet->installScriptURL());
    ASSERT_TRUE(waitUntilEnded(*sheet));
    EXPECT_TRUE(sheet->installFinished());
    // The exit code leaves no trace in the log or the flags: only what the script printed is
    // there, and no confirmation follows since tools are still missing.
    EXPECT_EQ(sheet->installLog(), u"E: Unable to locate package fuse2fs\n");
    EXPECT_EQ(sheet->status(), kFuseOnly);
    // The check after the run found the same tools as before, and an unchanged status sends no
    // signal.
    EXPECT_EQ(statusChanges.count(), 0);
    EXPECT_EQ(sheet->installButtonTitle(), u"Install the Rest");

    // Silent this time: the log starts empty again and keeps saying the installer is starting.
    fixture.writeScript("exit 3\n");
    sheet->startInstall(sheet->installScriptURL());
    EXPECT_EQ(sheet->installLog(), QString());
    EXPECT_FALSE(sheet->installFinished());
    ASSERT_TRUE(waitUntilEnded(*sheet));
    EXPECT_TRUE(sheet->installFinished());
    // The placeholder depends on the log being empty, not on a run being under way, so it still
    // shows after a silent script has ended.
    EXPECT_EQ(sheet->installLogText(), u"Starting installer…");
}

TEST_F(SetupSheetViewModelTest, ClosingTheSheetLeavesTheScriptRunningToItsEnd)
{
    fixture.install(kFuseOnly);
    const QString finished = fixture.filePath(u"finished"_qs);
    // The redirection of ":" creates an empty file as the script's last act, so its presence
    // proves that every earlier line was passed.
    fixture.writeScript("echo installing\n" + waitFor(u"go"_qs) + "echo more\n: > '" +
                        finished.toUtf8() + "'\n");
    auto sheet = makeSheet();
    sheet->startInstall(sheet->installScriptURL());
    // The first output shows that the script is really running before the sheet goes away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->installLog().isEmpty(); }, kScriptTimeoutMs));

    // The script is still held, so "more" is written when no view model is there to read it. A
    // script that ended with the sheet, or that died on writing its output, would never create the
    // file.
    sheet.reset();
    create(u"go"_qs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(finished); }, kScriptTimeoutMs));
}

TEST_F(SetupSheetViewModelTest, ReCheckingSeesNewToolsAndConfirmsOnlyAfterAnInstallerRun)
{
    const auto sheet = makeSheet();
    QSignalSpy statusChanges(sheet.get(), &SetupSheetViewModel::statusChanged);
    // Installed behind the sheet's back: it learns of the tools only through recheck(). All three
    // appear together but count as one status change.
    fixture.install(kEverything);
    sheet->recheck();
    EXPECT_TRUE(sheet->allInstalled());
    EXPECT_EQ(statusChanges.count(), 1);
    EXPECT_EQ(sheet->installLog(), QString());
}

TEST_F(SetupSheetViewModelTest, CopyCommandsPutsExactlyTheCommandsOnTheClipboard)
{
    for (const SetupSheetTexts &texts :
         {SetupSheetTexts::linuxSystem(), SetupSheetTexts::macOS()}) {
        const auto sheet = makeSheet(texts);
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Known text put there first, so that a copy that did nothing cannot pass.
        clipboard->setText(u"something else"_qs);

        sheet->showTerminalInstructions();
        EXPECT_TRUE(sheet->terminalInstructionsShown());
        EXPECT_EQ(sheet->terminalInstructions(), texts.terminalInstructions());
        sheet->copyCommands();
        EXPECT_FALSE(sheet->terminalInstructionsShown());
        EXPECT_EQ(clipboard->text(), texts.commands());
        // Plain text must be the only format offered, so a paste into a terminal brings the
        // commands without any styling.
        EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{u"text/plain"_qs});

        // "Close" copies nothing.
        clipboard->setText(u"kept"_qs);
        sheet->showTerminalInstructions();
        sheet->closeTerminalInstructions();
        EXPECT_FALSE(sheet->terminalInstructionsShown());
        EXPECT_EQ(clipboard->text(), u"kept");
    }
}

TEST_F(SetupSheetViewModelTest, DismissClosesTheSheet)
{
    const auto sheet = makeSheet();
    QSignalSpy closed(sheet.get(), &SetupSheetViewModel::isPresentedChanged);
    EXPECT_TRUE(sheet->isPresented());
    sheet->dismiss();
    EXPECT_FALSE(sheet->isPresented());
    // One dismissal must send the signal exactly once.
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
