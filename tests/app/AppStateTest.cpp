/*
 * Exercises AppState as a series of launches: each new state stands for one start of the program,
 * and QSettings carries what one start leaves for the next. The installed tools are faked through
 * the check passed to the constructor, so the results don't depend on the machine. The setup sheet
 * appears from a delayed event, so its tests run the event loop through QSignalSpy::wait().
 * SetUp() empties the settings, which makes every test begin as a first launch.
 */
#include "AppState.h"

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace {

constexpr Ext2DepsStatus kAllTools{true, true, true};

// Wraps a fixed answer as the dependency check, holding its own copy of the status, so it stays
// valid after the caller's argument is gone.
AppState::DependencyCheck tools(Ext2DepsStatus status)
{
    return [status] {
        return status;
    };
}

class AppStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings settings;
        settings.clear();
        settings.sync();
    }

    static bool storedFlag()
    {
        // Reads through a fresh QSettings, so it sees what was stored and not a value the state
        // holds in memory.
        return QSettings().value(QLatin1String(AppState::kHasShownSetupKey)).toBool();
    }

    // Runs the first-run check of a new state and reports whether the sheet came up.
    static bool sheetComesUp(Ext2DepsStatus installed)
    {
        AppState state(tools(installed));
        QSignalSpy spy(&state, &AppState::showSetupChanged);
        QElapsedTimer clock;
        clock.start();
        state.checkFirstRunSetup();
        // The event loop has not run since the call, so a sheet shown directly by
        // checkFirstRunSetup() would be caught here.
        EXPECT_FALSE(state.showSetup()); // only after the delay
        if (!spy.wait(3000))
            return false;
        // The 20 ms are slack for timers, which may fire slightly before their nominal time.
        EXPECT_GE(clock.elapsed(), AppState::kSetupSheetDelayMs - 20);
        return state.showSetup();
    }

    // Running into the timeout is the success here, so a passing call takes the full three delays.
    static bool staysQuiet(Ext2DepsStatus installed)
    {
        AppState state(tools(installed));
        QSignalSpy spy(&state, &AppState::showSetupChanged);
        state.checkFirstRunSetup();
        // Well past the delay: nothing may have been scheduled.
        return !spy.wait(AppState::kSetupSheetDelayMs * 3) && !state.showSetup();
    }
};

TEST_F(AppStateTest, FreshStateValues)
{
    AppState state(tools(kAllTools));
    EXPECT_EQ(state.selectedTab(), 0);
    EXPECT_FALSE(state.showSetup());
    EXPECT_TRUE(state.pendingDeliverURL().isEmpty());
    EXPECT_TRUE(state.isDarkMode());
    EXPECT_EQ(state.hasShownSetupKey(), u"CorvellaDelivery.hasShownSetup");
    EXPECT_EQ(AppState::instance(), &state);
}

TEST_F(AppStateTest, FirstLaunchStoresFlagThenShowsSheetAfterDelay)
{
    EXPECT_TRUE(sheetComesUp(kAllTools));
    EXPECT_TRUE(storedFlag());
    // Next launch with every tool present is quiet.
    EXPECT_TRUE(staysQuiet(kAllTools));
}

TEST_F(AppStateTest, MissingToolBringsSheetBackEveryLaunch)
{
    // With the flag already stored this is not a first launch, so a missing tool is the one reason
    // left for the sheet to come up.
    QSettings().setValue(QLatin1String(AppState::kHasShownSetupKey), true);
    const Ext2DepsStatus oneMissing[] = {
        {false, true, true}, {true, false, true}, {true, true, false}};
    for (const Ext2DepsStatus &installed : oneMissing) {
        SCOPED_TRACE(::testing::Message()
                     << installed.e2fsprogs << installed.macFUSE << installed.fuseExt2);
        // Runs once for each missing tool; one that is absent is enough even though the other two
        // are there.
        EXPECT_TRUE(sheetComesUp(installed));
        EXPECT_TRUE(storedFlag());
    }
}

TEST_F(AppStateTest, FlagIsStoredBeforeTheSheetShows)
{
    {
        // The inner block destroys the state before its delay is over, as quitting early would.
        // The flag must be stored by then, or the next launch would show the sheet again.
        AppState state(tools(kAllTools));
        state.checkFirstRunSetup();
        EXPECT_TRUE(storedFlag());
    } // quit within the delay: the pending block dies with the state
    EXPECT_TRUE(staysQuiet(kAllTools));
}

TEST_F(AppStateTest, ShowSetupAnnouncesOnlyRealChanges)
{
    AppState state(tools(kAllTools));
    QSignalSpy spy(&state, &AppState::showSetupChanged);
    state.setShowSetup(true);
    state.setShowSetup(true);
    state.setShowSetup(false);
    // Three calls but two changes: false to true counts, true to true does not, and true to false
    // counts again.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(AppStateTest, DarkModeDefaultsToTrueAndPersists)
{
    {
        AppState state(tools(kAllTools));
        ASSERT_TRUE(state.isDarkMode());
        QSignalSpy spy(&state, &AppState::isDarkModeChanged);
        state.setIsDarkMode(false);
        EXPECT_EQ(spy.count(), 1);
    }
    EXPECT_EQ(QSettings().value(QStringLiteral("isDarkMode")).toBool(), false);
    // A second state reads the stored value, which shows that the setting outlives the object that
    // wrote it.
    AppState later(tools(kAllTools));
    EXPECT_FALSE(later.isDarkMode());
}

TEST_F(AppStateTest, DefaultStickerDataCarriesTheStoredContactLine)
{
    {
        AppState state(tools(kAllTools));
        EXPECT_TRUE(state.stickerData().contactInfo.isEmpty());
    }
    const QString contact = QStringLiteral("Jo Projection\n+44 20 7946 0000");
    // Stored before the next state is made, so the contact line reaches it as it would at a
    // launch.
    QSettings().setValue(QLatin1String(kContactInfoKey), contact);
    AppState state(tools(kAllTools));
    const StickerData data = state.stickerData();
    EXPECT_EQ(data.contactInfo, contact);
    EXPECT_TRUE(data.title.isEmpty());
    EXPECT_TRUE(data.packageType.isEmpty());
    EXPECT_TRUE(data.rating.isEmpty());
}

TEST_F(AppStateTest, QmlSeesTheApplicationsInstance)
{
    AppState state(tools(kAllTools));
    state.setSelectedTab(2);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QList<QQmlError> warnings;
    // A failing binding or script does not stop the object from being created; it is reported as a
    // warning, so these are gathered and must be none.
    QObject::connect(&engine, &QQmlEngine::warnings,
                     [&](const QList<QQmlError> &w) { warnings += w; });
    QQmlComponent component(&engine);
    // The script reads stickerData, changes its title and assigns the whole value back, so both
    // directions between QML and the state are covered.
    component.setData(R"(
        import QtQuick
        import Corvella.State
        Item {
            property int tab: AppState.selectedTab
            property bool dark: AppState.isDarkMode
            Component.onCompleted: {
                let data = AppState.stickerData
                data.title = "Dune"
                AppState.stickerData = data
                AppState.showSetup = true
            }
        })",
                      QUrl(QStringLiteral("qrc:/test/AppStateUse.qml")));
    // Component.onCompleted runs inside create(), so its changes to the state can be checked right
    // after it without an event loop.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.value(0).toString().toStdString();
    EXPECT_EQ(object->property("tab").toInt(), 2);
    EXPECT_TRUE(object->property("dark").toBool());
    EXPECT_EQ(state.stickerData().title, u"Dune");
    EXPECT_TRUE(state.showSetup());
}

} // namespace
