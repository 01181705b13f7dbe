/*
 * Drives the application's QML window from C++ and checks its size, menus, setup sheet, dialogs
 * and update message. The fixture empties the settings, creates the state and updater objects,
 * loads the main QML document and keeps its root window; the tests then send keys or evaluate QML
 * expressions in that window's context and compare what comes back. Stored settings are shared
 * between a test and the window, so a test that wants no setup sheet at launch writes the shown
 * flag before it calls show(). QML warnings gathered on the way become failures at teardown.
 */
#include "AppState.h"
#include "Updater.h"

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Handed to AppState by the callback in SetUp, so the status it is given does not depend on what
// the machine has installed.
constexpr Ext2DepsStatus kAllTools{true, true, true};

// The real window, loaded as the application loads it, with QML warnings collected.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default constructor finds its store through the organisation and application names
        // set in main(), the same store the tests write to later. It is emptied before the state,
        // updater and engine exist, so they start without values left by an earlier test.
        QSettings settings;
        settings.clear();
        settings.sync();
        m_state = std::make_unique<AppState>([] { return kAllTools; });
        m_updater = std::make_unique<Updater>(QStringLiteral("0.1.0"));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Connected before load(), so that warnings raised while the document loads are collected
        // too.
        QObject::connect(m_engine.get(), &QQmlEngine::warnings,
                         [this](const QList<QQmlError> &w) { m_warnings += w; });
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvella/App/Main.qml")));
        // A document that fails to load leaves no root object. A fatal failure here makes gtest
        // skip the test body, which would otherwise use a null m_window; TearDown still runs and
        // reports the warnings.
        ASSERT_EQ(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        ASSERT_TRUE(m_window);
    }

    void TearDown() override
    {
        for (const QQmlError &e : m_warnings)
            ADD_FAILURE() << "QML warning: " << e.toString().toStdString();
        // Members are destroyed in reverse order of declaration, which would end m_warnings before
        // the engine whose signal appends to it. Resetting the engine here keeps the list, the
        // state and the updater alive until the engine is gone.
        m_engine.reset();
    }

    // Evaluates with the window as scope object and in its QML context, so ids such as mainView
    // resolve. An error is a non-fatal failure and gives an invalid value, which reads as false or
    // 0. Polling evaluates repeatedly, so an expression that may meet a null object has to guard
    // against it.
    QVariant eval(const char *expression)
    {
        QQmlExpression e(qmlContext(m_window), m_window, QString::fromUtf8(expression));
        const QVariant value = e.evaluate();
        EXPECT_FALSE(e.hasError()) << expression << ": " << e.error().toString().toStdString();
        return value;
    }

    // Returns void because a fatal gtest assertion needs a void function.
    void show()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it must not be used once m_engine is reset.
    QQuickWindow *m_window = nullptr;
    QList<QQmlError> m_warnings;
};

TEST_F(WindowTest, SizeAndTitle)
{
    EXPECT_EQ(m_window->minimumWidth(), 960);
    EXPECT_EQ(m_window->width(), 1100);
    // The minimum is the content's: a menu bar in the window comes on top of it.
    const qreal chrome = m_window->height() - eval("mainView.height").toReal();
    // With a menu bar 30 high, a window 730 high leaves 700 for mainView: chrome is 30 and a
    // minimum height of 730 passes. Without a bar in the window chrome is 0.
    EXPECT_EQ(m_window->minimumHeight() - chrome, 700);
    EXPECT_EQ(eval("mainView.height").toReal(), 700);
    EXPECT_EQ(m_window->title(), u"Corvella Delivery");
}

TEST_F(WindowTest, MenusOfThisPlatform)
{
    ASSERT_EQ(eval("menuBar.count").toInt(), 3);
    // Writes one line per menu, so a single comparison covers order, texts and shortcuts. An
    // action without a shortcut gets no brackets.
    const QString items = eval(R"(
        (function() {
            let lines = []
            for (let m = 0; m < menuBar.count; ++m) {
                let menu = menuBar.menuAt(m)
                let texts = []
                for (let i = 0; i < menu.count; ++i) {
                    let action = menu.itemAt(i).action
                    texts.push(action.text + (action.shortcut ? " [" + action.shortcut + "]" : ""))
                }
                lines.push(menu.title + ": " + texts.join(", "))
            }
            return lines.join("\n")
        })())")
                              .toString();
    const QString expected = u"&File: Quit [Ctrl+Q]\n"
                             u"&Tools: Check Dependencies… [Ctrl+Shift+,]\n"
                             u"&Help: About Corvella Delivery, Check for Updates…"_qs;
    // Compared as std::string, for which gtest prints a line-by-line difference when multi-line
    // texts differ.
    EXPECT_EQ(items.toStdString(), expected.toStdString());
}

TEST_F(WindowTest, FirstShowOffersTheSetupSheet)
{
    QSignalSpy spy(m_state.get(), &AppState::showSetupChanged);
    show();
    EXPECT_TRUE(QSettings().value(u"CorvellaDelivery.hasShownSetup"_qs).toBool());
    // wait() counts emissions that arrive while it runs, so the sheet has to be offered after the
    // window is exposed, not during show().
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_TRUE(eval("setupSheetLoader.item.opened").toBool());
}

TEST_F(WindowTest, ShortcutOpensSetupSheetAndCloseHandsBack)
{
    QSettings().setValue(u"CorvellaDelivery.hasShownSetup"_qs, true); // a quiet launch
    show();
    QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(m_state->showSetup());
    // The loader's item can still be null while this polls; without the first operand, reading
    // opened would be a QML error and eval() would fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(eval("setupSheetLoader.item && setupSheetLoader.item.opened").toBool(),
                             3000);
    EXPECT_EQ(eval("setupSheetLoader.item.model.rows.length").toInt(), 3);

    // Again while it is open: nothing changes.
    QObject *sheet = eval("setupSheetLoader.item").value<QObject *>();
    QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(eval("setupSheetLoader.item").value<QObject *>(), sheet);

    // Closes the sheet from the QML side without touching m_state. showSetup() turning false shows
    // that the close reached the state, and the reopening below that the sheet can be asked for
    // again.
    eval("setupSheetLoader.item.close()");
    QTRY_VERIFY_WITH_TIMEOUT(!m_state->showSetup(), 3000);
    eval("checkDependencies()");
    QTRY_VERIFY_WITH_TIMEOUT(eval("setupSheetLoader.item && setupSheetLoader.item.opened").toBool(),
                             3000);
}

// Each of the window's dialogs sits in the middle of the window's content, whole, its buttons
// below everything it shows.
TEST_F(WindowTest, DialogsAreCentredWithTheirButtonsBelowTheirContent)
{
    // Without this flag the setup sheet would open by itself and stand in the way of the first
    // case.
    QSettings().setValue(u"CorvellaDelivery.hasShownSetup"_qs, true);
    show();
    struct Case
    {
        const char *open, *popup;
    };
    for (const Case c :
         {Case{"checkDependencies()", "setupSheetLoader.item"}, Case{"showAbout()", "aboutDialog"},
          Case{"checkForUpdates()", "updateDialog"}}) {
        SCOPED_TRACE(c.popup);
        eval(c.open);
        const QString popup = QString::fromLatin1(c.popup);
        QTRY_VERIFY_WITH_TIMEOUT(
            eval(qPrintable(popup + u" && "_qs + popup + u".opened"_qs)).toBool(), 3000);
        // Scene geometry of the popup's frame, content and buttons, and of the window's content.
        const QString geometry = uR"((function(p) {
                const frame = p.background.mapToItem(null, 0, 0)
                const content = p.contentItem.mapToItem(null, 0, 0)
                const footer = p.footer.mapToItem(null, 0, 0)
                const area = mainView.mapToItem(null, 0, 0)
                return { x: frame.x, y: frame.y, w: p.background.width, h: p.background.height,
                         contentBottom: content.y + p.contentItem.height, footerTop: footer.y,
                         footerBottom: footer.y + p.footer.height,
                         areaX: area.x, areaY: area.y, areaW: mainView.width, areaH: mainView.height }
            }))"_qs;
        // The geometry text is a function in parentheses, so appending "(aboutDialog)" calls it
        // with that popup.
        const QVariantMap g = eval(qPrintable(geometry + u'(' + popup + u')')).toMap();
        const auto at = [&](const char *key) {
            return g.value(QLatin1String(key)).toDouble();
        };
        // The tolerance leaves room for whole-pixel placement: a dialog 501 wide in an area 1100
        // wide belongs at 299.5, and at 300 its centre is 550.5 against 550.
        EXPECT_NEAR(at("x") + at("w") / 2, at("areaX") + at("areaW") / 2, 1.5);
        EXPECT_NEAR(at("y") + at("h") / 2, at("areaY") + at("areaH") / 2, 1.5);
        EXPECT_LE(at("contentBottom"), at("footerTop"));
        EXPECT_LE(at("footerBottom"), at("y") + at("h") + 0.5);
        eval(qPrintable(popup + u".close()"_qs));
        // Waits until the popup is out of sight before the next one opens. The test for null also
        // covers a loader that has dropped its item.
        QTRY_VERIFY_WITH_TIMEOUT(
            !eval(qPrintable(u"!!"_qs + popup + u" && "_qs + popup + u".visible"_qs)).toBool(),
            3000);
    }
}

TEST_F(WindowTest, AboutOpens)
{
    QSettings().setValue(u"CorvellaDelivery.hasShownSetup"_qs, true);
    show();
    eval("showAbout()");
    QTRY_VERIFY_WITH_TIMEOUT(eval("aboutDialog.opened").toBool(), 3000);
    EXPECT_EQ(eval("AboutCredits.pieces.length").toInt(), 5);
}

TEST_F(WindowTest, UpdateCheckWithoutFeed)
{
    QSettings().setValue(u"CorvellaDelivery.hasShownSetup"_qs, true);
    show();
    eval("checkForUpdates()");
    QTRY_VERIFY_WITH_TIMEOUT(eval("updateDialog.opened").toBool(), 3000);
    // SetUp cleared the settings and no feed address was stored since, so the check ends here
    // while the dialog still opens to say so.
    EXPECT_EQ(m_updater->state(), Updater::State::NotConfigured);
}

// The dialog shows the feed's version text as written, inside the dialog and the dialog inside
// the window, whatever the text holds: place markers of its own, or no place to break a line.
TEST_F(WindowTest, UpdateDialogShowsTheFeedsVersionAsWritten)
{
    QSettings().setValue(u"CorvellaDelivery.hasShownSetup"_qs, true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    show();
    // whole: the version shows as it stands; else by its start and end, with the sentence whole.
    const struct
    {
        const char *what;
        QString version;
        bool whole;
    } cases[] = {
        {"place markers", u"%2 [spoof %1]"_qs, true},
        {"one long word", u"0.2.0-"_qs + QString(4000, u'7'), false},
    };
    // A version holding "%2" would be altered if the sentence were filled in by successive arg()
    // calls, since the second would replace the marker inside the version. The other version is
    // 4006 characters without a space, which tests both shortening and wrapping.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(u"appcast.xml"_qs);
        QFile feed(path);
        ASSERT_TRUE(feed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text under test goes into the short version string, which latestVersion() returns.
        // The plain 0.2.0 beside it is newer than the 0.1.0 given to the updater.
        feed.write(R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
            <channel><item><link>https://example.com/download</link>
            <enclosure url="https://example.com/c.tar.gz" sparkle:version="0.2.0"
                       sparkle:shortVersionString=")" +
                   c.version.toUtf8() + R"("/></item></channel></rss>)");
        // Closing flushes the feed to disk before the updater is pointed at it.
        feed.close();
        QSettings().setValue(QLatin1String(Updater::kFeedURLKey),
                             QUrl::fromLocalFile(path).toString());

        eval("checkForUpdates()");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_updater->state() == Updater::State::UpdateAvailable; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return eval("updateDialog.opened").toBool(); }, 3000));
        ASSERT_EQ(m_updater->latestVersion(), c.version);
        QObject *detail = m_window->findChild<QObject *>(u"updateDetail"_qs);
        ASSERT_TRUE(detail);
        const QString shown = detail->property("text").toString();
        if (c.whole) {
            EXPECT_EQ(shown,
                      u"Corvella Delivery "_qs + c.version + u" is available; you have 0.1.0."_qs);
        } else {
            // For the long version, left(40) is "0.2.0-" and 34 sevens and right(40) is 40 sevens,
            // so the cut has to fall in the middle and leave the rest of the sentence alone.
            EXPECT_TRUE(shown.startsWith(u"Corvella Delivery "_qs + c.version.left(40)))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(c.version.right(40) + u" is available; you have 0.1.0."_qs))
                << shown.toStdString();
        }
        // contentWidth is the width of the laid-out text, which exceeds the item's width when a
        // long word is not broken.
        EXPECT_LE(detail->property("contentWidth").toReal(), detail->property("width").toReal());
        EXPECT_LE(eval("updateDialog.height").toReal(), eval("mainView.height").toReal());
        eval("updateDialog.close()");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !eval("updateDialog.visible").toBool(); }, 3000));
    }
}

} // namespace
