// The setup sheet in the real window: the rows and the footer it shows for each state of the
// tools, the buttons that close it, the terminal instructions and the installer's button.
#include "SetupSheetFixture.h"

#if CORVELLA_SMOKE_SETUP_SHEET

#include "SmokeHarness.h"

#include "AppState.h"
#include "SetupSheetViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace setupsheetfixture;

// Keeps one window per test. The harness is a member, so it is built before SetUp() and destroyed
// after TearDown().
class SetupSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages still held from an earlier test would otherwise be counted against this one in
        // TearDown().
        SmokeHarness::takeMessages();
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
    }
    // Runs while the harness still lives, so it judges what the test body printed, not what
    // closing the window prints.
    void TearDown() override { EXPECT_EQ(SmokeHarness::takeMessages(), QStringList()); }

    // Pass `below` to search one subtree. The rows share the names "badge", "command" and "note",
    // so a search of the whole window would return the first row's part for the other rows too.
    // The result is nullptr when nothing matches or the match is not an item.
    QQuickItem *item(const QString &name, QObject *below = nullptr)
    {
        return qobject_cast<QQuickItem *>(below ? findObject(below, name) : h.find(name));
    }
    // A part that does not exist and one that is hidden both count as not shown. Visibility here
    // is the effective one, so a part inside a hidden parent is not shown either.
    bool shown(const QString &name, QObject *below = nullptr)
    {
        QQuickItem *found = item(name, below);
        return found && found->isVisible();
    }
    // The names of the footer's parts that show, left to right.
    QStringList footer()
    {
        QStringList names;
        // The result follows the order of this list, not measured positions, so an expected footer
        // must name its parts in the same sequence.
        for (const char *name : {"allInstalledLine", "recheckButton", "doneButton",
                                 "remindLaterButton", "installButton", "terminalButton"}) {
            if (shown(QString::fromLatin1(name)))
                names.append(QString::fromLatin1(name));
        }
        return names;
    }

    SmokeHarness h;
};

TEST_F(SetupSheetTest, RowsAndFooterFollowTheTools)
{
    struct Case
    {
        const char *name;
        Ext2DepsStatus installed;
        Installer installer;
        QStringList footer;
    };
    // Common to the cases where something is missing; what differs is the third button, which
    // offers either the installer or the terminal.
    const QStringList missingFooter{u"recheckButton"_qs, u"remindLaterButton"_qs};
    // The install button needs both FUSE and a script. "nothing" has the script but no FUSE,
    // "FUSE, no script" the reverse, and both expect terminalButton instead.
    for (const Case &c : {
             Case{"everything",
                  kEverything,
                  Installer::holds,
                  {u"allInstalledLine"_qs, u"doneButton"_qs}},
             Case{"nothing", kNothing, Installer::holds,
                  missingFooter + QStringList{u"terminalButton"_qs}},
             Case{"FUSE and the script", kFuseOnly, Installer::holds,
                  missingFooter + QStringList{u"installButton"_qs}},
             Case{"FUSE, no script", kFuseOnly, Installer::none,
                  missingFooter + QStringList{u"terminalButton"_qs}},
         }) {
        SCOPED_TRACE(c.name);
        QObject *sheet = openSheet(h, c.installed, c.installer);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(footer(), c.footer);
        EXPECT_FALSE(shown(u"installLog"_qs));

        // Must stay in the order of rowsForView(), because states[i] is compared with row i. With
        // macFUSE alone installed it holds false, true, false, so rows 0 and 2 must read
        // "Missing".
        const bool states[] = {c.installed.e2fsprogs, c.installed.macFUSE, c.installed.fuseExt2};
        const QVariantList rows = viewModel(sheet)->rowsForView();
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap row = rows[i].toMap();
            SCOPED_TRACE(row.value(u"name"_qs).toString().toStdString());
            QQuickItem *rowItem = item(u"depRow-"_qs + row.value(u"name"_qs).toString());
            ASSERT_NE(rowItem, nullptr);
            QQuickItem *badge = item(u"badge"_qs, rowItem);
            ASSERT_NE(badge, nullptr);
            // The label is read from the badge's first visual child, so putting another item
            // before it in the QML would break this check.
            EXPECT_EQ(badge->childItems().value(0)->property("text").toString(),
                      states[i] ? u"Installed" : u"Missing");
            // How to install a tool shows only while it is missing.
            EXPECT_EQ(shown(u"command"_qs, rowItem), !states[i]);
            EXPECT_EQ(shown(u"note"_qs, rowItem), !row.value(u"note"_qs).toString().isEmpty());
        }

        // Hiding the sheet has to reach AppState as well. Waiting for that lets the next case open
        // a new sheet instead of finding this one.
        sheet->setProperty("visible", false);
        ASSERT_TRUE(settleUntil(h, [&] { return !h.state().showSetup(); }));
    }
}

TEST_F(SetupSheetTest, RemindMeLaterAndDoneCloseTheSheetAndTheNextOneStartsAfresh)
{
    // The tools are chosen to bring up the wanted button: the footer offers "remindLaterButton"
    // while something is missing and "doneButton" when everything is installed.
    for (const auto &[installed, button] :
         {std::pair{kNothing, u"remindLaterButton"_qs}, std::pair{kEverything, u"doneButton"_qs}}) {
        SCOPED_TRACE(button.toStdString());
        // The QPointer turns null when the view model is deleted, so its end can be observed
        // without touching a dangling pointer.
        QPointer<SetupSheetViewModel> first = viewModel(openSheet(h, installed));
        ASSERT_TRUE(first);
        h.click(item(button));
        // Both conditions matter: the flag may clear before the deferred deletion of the view
        // model has run.
        ASSERT_TRUE(settleUntil(h, [&] { return !h.state().showSetup() && !first; }));
        EXPECT_EQ(h.find(u"setupSheet"_qs), nullptr);
    }
}

TEST_F(SetupSheetTest, TerminalInstructionsCopyExactlyTheCommands)
{
    SetupSheetViewModel *vm = viewModel(openSheet(h, kNothing));
    ASSERT_NE(vm, nullptr);
    // A known, different text, so that commands left on the clipboard by something else cannot
    // make the later comparison pass.
    QGuiApplication::clipboard()->setText(u"unrelated"_qs);
    h.click(item(u"terminalButton"_qs));
    QObject *alert = h.find(u"terminalInstructions"_qs);
    ASSERT_NE(alert, nullptr);
    // The next click is aimed at a position in the window, so the alert must have finished opening
    // first.
    ASSERT_TRUE(settleUntil(h, [&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(item(u"terminalInstructionsText"_qs)->property("text").toString(),
              vm->terminalInstructions());

    h.click(item(u"copyCommandsButton"_qs));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), vm->terminalCommands());
    // Waits on "visible" rather than "opened", which already turns false when the closing
    // transition begins.
    ASSERT_TRUE(settleUntil(h, [&] { return !alert->property("visible").toBool(); }));
    // The sheet stays.
    EXPECT_TRUE(h.state().showSetup());
}

TEST_F(SetupSheetTest, TheInstallButtonWaitsForTheRunningScript)
{
    SetupSheetViewModel *vm = viewModel(openSheet(h, kFuseOnly, Installer::holds));
    ASSERT_NE(vm, nullptr);
    QQuickItem *button = item(u"installButton"_qs);
    EXPECT_EQ(button->property("text").toString(), u"Install the Rest");
    h.click(button);
    // No waiting here: the label and the disabled state must have changed by the time click() has
    // settled.
    EXPECT_EQ(button->property("text").toString(), u"Installing…");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(shown(u"installLog"_qs));
    // The script's output arrives asynchronously, so the log is polled until the expected line is
    // in it.
    ASSERT_TRUE(settleUntil(h, [&] {
        return item(u"installLogText"_qs)
            ->property("text")
            .toString()
            .contains(u"Reading package lists...");
    }));
    // Pressing it again starts nothing.
    h.click(button);
    // The first run must still be going; the second click has neither ended nor reset it.
    EXPECT_TRUE(vm->isInstalling());
}

} // namespace

#endif
