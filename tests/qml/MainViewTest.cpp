// The main view's behaviour in the real window: tab switching, the sidebar, the appearance switch
// and the user guide.
#include "SmokeHarness.h"

#include "AppState.h"

#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own harness and window. Messages are checked on both sides of the test:
// load() must succeed in SetUp, and TearDown fails the test if any message was collected since
// then, even when every other expectation held.
class MainViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The collected messages are static, shared by all harnesses. What an earlier test left
        // behind is taken out before load() can add its own, or TearDown would count it against
        // this test.
        SmokeHarness::takeMessages();
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
    }
    // Runs while h still exists, so messages sent while the window is being destroyed are not part
    // of this check.
    void TearDown() override { EXPECT_EQ(SmokeHarness::takeMessages(), QStringList()); }

    // Tabs count from 0. isHighlighted() uses the result unchecked, so it needs a tab that has an
    // item, 0 to 3 in these tests.
    QQuickItem *navItem(int tab) { return h.findItem(QStringLiteral("navItem%1").arg(tab)); }
    bool isHighlighted(int tab) { return navItem(tab)->property("selected").toBool(); }
    // The guide's sections, in order.
    static QVariantList sectionsOf(QObject *guide)
    {
        // The property hands out a JavaScript value, so it is unwrapped with toVariant() before
        // toList() can give the sections as maps.
        return guide->property("sections").value<QJSValue>().toVariant().toList();
    }
    QObject *userGuide()
    {
        // Read anew at each call: the sidebar's property is null while no guide is open and holds
        // another object after each opening.
        return h.mainView()
            ->property("sidebar")
            .value<QObject *>()
            ->property("userGuide")
            .value<QObject *>();
    }

    SmokeHarness h;
};

// The list mixes real changes with a repeated choice: the closing 2, 2 must keep its page, while 7
// to 0 must replace it although both show the same type of page.
TEST_F(MainViewTest, EveryTabChangeMakesAFreshPageAndDropsTheOld)
{
    QString validateType;
    for (const int tab : {0, 1, 0, 1, 7, 0, 3, 2, 2}) {
        // QPointer turns null when its object is destroyed, which is how the test sees that the
        // old page is really gone and not just hidden.
        QPointer<QQuickItem> before = h.currentPage();
        // Has to be read before selectTab(), which overwrites the selected tab.
        const bool changes = h.state().selectedTab() != tab;
        h.selectTab(tab);
        QQuickItem *page = h.currentPage();
        ASSERT_NE(page, nullptr) << tab;
        if (changes) {
            EXPECT_TRUE(before.isNull()) << "the old page outlived the switch to " << tab;
        } else {
            EXPECT_EQ(page, before.data()) << "choosing the shown tab again keeps its page";
        }
        // The class name of a type written in QML is generated, so it is compared with the name
        // seen first and not with a fixed text.
        const QString type = QString::fromLatin1(page->metaObject()->className());
        // Tab 0 comes first in the list, so the name is known by the time tab 7 is compared with
        // it.
        if (tab == 0 && validateType.isEmpty())
            validateType = type;
        if (tab == 0 || tab == 7) {
            EXPECT_EQ(type, validateType) << tab;
        }
        // The page fills the content area.
        EXPECT_GT(page->width(), 0);
        EXPECT_GT(page->height(), 0);
    }
}

// Builds MainView in a bare engine, without the harness's window, so that the validate page can be
// a component that counts its own instances.
TEST_F(MainViewTest, StartsWithOnePageMade)
{
    // Each page made is a view model made; setting up the view must not make throw-away ones.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Each instance of the validate page adds one to root.pagesMade when completed. The other
    // three pages are null and add nothing, so a page made, dropped and made again during setup
    // would show as 2.
    component.setData(R"(
        import QtQuick
        import Corvella.Shell
        Item {
            id: root
            property int pagesMade: 0
            // Given as the window gives them: bound, the tabs without a page left null.
            property Component validate: Component {
                Item {
                    Component.onCompleted: ++root.pagesMade
                }
            }
            property Component none: null
            MainView {
                width: 1100
                height: 700
                validatePage: root.validate
                deliverPage: root.none
                labelsPage: root.none
                deliveriesPage: root.none
            }
        })",
                      QUrl(QStringLiteral("file:///corvella-test/OnePage.qml")));
    // create() leaves ownership with the caller. The pointer is declared after the engine, so the
    // view is destroyed first, while its engine still exists.
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("pagesMade").toInt(), 1);
}

// property() gives an invalid QVariant for a name the page does not have, which is how tabs with a
// real page are passed over.
TEST_F(MainViewTest, TabWithoutPageShowsItsTitle)
{
    const QStringList titles{QStringLiteral("Validate"), QStringLiteral("Deliver"),
                             QStringLiteral("Print Labels"), QStringLiteral("Deliveries")};
    for (int tab = 0; tab < titles.size(); ++tab) {
        h.selectTab(tab);
        const QVariant title = h.currentPage()->property("title");
        if (title.isValid()) { // a placeholder page; a real tab has no title property
            EXPECT_EQ(title.toString(), titles[tab]);
        }
    }
}

// Tab 7 still shows a page but belongs to no item, so clicking item 0 must still change the
// selection, though the type of page stays the same.
TEST_F(MainViewTest, OutOfRangeTabShowsValidateAndHighlightsNoItem)
{
    EXPECT_TRUE(isHighlighted(0));
    h.selectTab(7);
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_FALSE(isHighlighted(tab)) << tab;

    h.click(navItem(0));
    EXPECT_EQ(h.state().selectedTab(), 0);
    EXPECT_TRUE(isHighlighted(0));
}

TEST_F(MainViewTest, NavigationItemsSelectTheirTabInOrder)
{
    const QStringList labels{QStringLiteral("Validate"), QStringLiteral("Deliver"),
                             QStringLiteral("Print Labels"), QStringLiteral("Deliveries")};
    // Starts below any position in the window, so the first item passes even at y = 0.
    qreal previousY = -1;
    // Ends on 0, the tab the window starts with, so each of the four clicks has to change the
    // selection.
    for (int tab : {3, 1, 2, 0}) {
        h.click(navItem(tab));
        EXPECT_EQ(h.state().selectedTab(), tab);
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(isHighlighted(other), other == tab);
    }
    for (int tab = 0; tab < 4; ++tab) {
        QQuickItem *item = navItem(tab);
        EXPECT_EQ(item->property("label").toString(), labels[tab]);
        // Scene coordinates make the items comparable whatever parents they sit in.
        const qreal y = item->mapToScene(QPointF()).y();
        EXPECT_GT(y, previousY) << "items are listed 0, 1, 2, 3 from the top";
        previousY = y;
    }
}

// The tip and the symbol name the mode a click leads to, not the current one: sun.max in dark
// mode, moon in light mode.
TEST_F(MainViewTest, AppearanceButtonSwitchesStoresAndRelabels)
{
    QQuickItem *button = h.findItem(QStringLiteral("appearanceButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(h.state().isDarkMode());
    EXPECT_EQ(button->property("tipText").toString(), QStringLiteral("Switch to Light Mode"));
    EXPECT_EQ(h.mainView()->property("color").value<QColor>(), QColor(0x1E, 0x21, 0x27));

    h.click(button);
    EXPECT_FALSE(h.state().isDarkMode());
    EXPECT_EQ(QSettings().value(QStringLiteral("isDarkMode")).toBool(), false);
    EXPECT_EQ(button->property("tipText").toString(), QStringLiteral("Switch to Dark Mode"));
    // Fetched once and read again after the second click, so the button must rename its symbol in
    // place and not replace it.
    auto *symbol = button->property("contentItem").value<QObject *>();
    EXPECT_EQ(symbol->property("name").toString(), QStringLiteral("moon"));
    // The window recolours by itself.
    EXPECT_EQ(h.mainView()->property("color").value<QColor>(), QColor(0xE8, 0xEA, 0xED));

    // The second click brings back dark mode, the mode this test requires at its start.
    h.click(button);
    EXPECT_TRUE(h.state().isDarkMode());
    EXPECT_EQ(QSettings().value(QStringLiteral("isDarkMode")).toBool(), true);
    EXPECT_EQ(symbol->property("name").toString(), QStringLiteral("sun.max"));
}

TEST_F(MainViewTest, SidebarKeepsItsWidthAndTheTabTakesTheRest)
{
    for (const int width : {960, 1100, 1700}) {
        h.window()->resize(width, 760);
        // The new size reaches the items through the event loop, so the layout is read only after
        // settling.
        h.settle();
        auto *sidebar = h.mainView()->property("sidebar").value<QQuickItem *>();
        EXPECT_EQ(sidebar->width(), 148) << width;
        // The window is at least as wide as asked (it has a minimum width of its own).
        EXPECT_EQ(h.currentPage()->width(), h.window()->width() - 148 - 1) << width;
    }
}

TEST_F(MainViewTest, UserGuideOpensFromTheLogoAndClosesThreeWays)
{
    QQuickItem *logo = h.findItem(QStringLiteral("logoButton"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(userGuide(), nullptr);

    enum class Close
    {
        returnKey,
        closeSymbol,
        closeButton
    };
    // Null on the first pass, so the check below holds trivially there; afterwards it tells
    // whether the guide of the previous pass was destroyed.
    QPointer<QObject> previous;
    for (const Close way : {Close::returnKey, Close::closeSymbol, Close::closeButton}) {
        h.click(logo);
        QPointer<QObject> guide = userGuide();
        ASSERT_NE(guide, nullptr);
        EXPECT_TRUE(guide->property("opened").toBool());
        EXPECT_EQ(guide->property("width").toReal(), 620);
        EXPECT_EQ(guide->property("height").toReal(), 560);
        EXPECT_TRUE(previous.isNull()) << "each opening makes a new guide";

        switch (way) {
        case Close::returnKey:
            h.pressKey(Qt::Key_Return);
            break;
        case Close::closeSymbol:
            // Looked up in each pass, because the symbol belongs to the guide just opened.
            h.click(h.findItem(QStringLiteral("closeSymbol")));
            break;
        case Close::closeButton:
            h.click(h.findItem(QStringLiteral("closeButton")));
            break;
        }
        EXPECT_EQ(userGuide(), nullptr) << int(way);
        EXPECT_FALSE(h.mainView()
                         ->property("sidebar")
                         .value<QObject *>()
                         ->property("showUserGuide")
                         .toBool());
        previous = guide;
        // The sidebar lets go of the guide at once, as checked above; settling gives its
        // destruction time to finish before the next pass looks at previous.
        h.settle();
    }
}

// The window is made much larger than the guide, which must stay 620 by 560 and scroll instead of
// growing.
TEST_F(MainViewTest, UserGuideKeepsItsSizeAndScrollsItsSections)
{
    h.window()->resize(1700, 1200);
    h.click(h.findItem(QStringLiteral("logoButton")));
    QObject *guide = userGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->property("width").toReal(), 620);
    EXPECT_EQ(guide->property("height").toReal(), 560);

    const QVariantList sections = sectionsOf(guide);
    ASSERT_EQ(sections.size(), 4);
    std::vector<qsizetype> stepCounts;
    for (const QVariant &section : sections)
        stepCounts.push_back(section.toMap().value(QStringLiteral("steps")).toList().size());
    EXPECT_EQ(stepCounts, (std::vector<qsizetype>{4, 4, 4, 3}));

    auto *scroller = h.findItem(QStringLiteral("guideScroller"));
    // The scroll view's contentItem is the flickable that moves; content taller than the flickable
    // is what makes it scroll.
    auto *flickable = scroller->property("contentItem").value<QQuickItem *>();
    EXPECT_GT(flickable->property("contentHeight").toReal(), flickable->height())
        << "the four sections do not fit and scroll";
}

TEST_F(MainViewTest, UserGuideTextsKeepTheirSpecialCharacters)
{
    h.click(h.findItem(QStringLiteral("logoButton")));
    const QVariantList sections = sectionsOf(userGuide());
    // Stops the test before the lambdas below index sections 0 to 3 of a shorter list.
    ASSERT_EQ(sections.size(), 4);
    auto section = [&](int i) {
        return sections[i].toMap();
    };
    // A step is a list with its heading at 0 and its text at 1; both s and i count from 0, so
    // step(3, 2)[0] is the heading of the third step in section 4.
    auto step = [&](int s, int i) {
        return section(s).value(QStringLiteral("steps")).toList()[i].toList();
    };

    EXPECT_EQ(section(0).value(QStringLiteral("title")).toString(),
              QString::fromUtf8("1 \u00B7 Validate DCP"));
    EXPECT_EQ(section(3).value(QStringLiteral("title")).toString(),
              QString::fromUtf8("4 \u00B7 Deliveries"));
    EXPECT_EQ(step(0, 0)[1].toString(),
              QStringLiteral("Click \"Select DCP Folder\" and choose the root folder of your DCP "
                             "package (the folder containing ASSETMAP or PKL files)."));
    EXPECT_TRUE(step(0, 1)[1].toString().contains(QString::fromUtf8(" \u2014 use this")));
    EXPECT_TRUE(step(1, 1)[1].toString().contains(QString::fromUtf8(" \u2014 select the one")));
    EXPECT_EQ(step(2, 2)[1].toString(),
              QString::fromUtf8("Use the \u2212 / + buttons to zoom the preview. Reset returns to "
                                "fit-to-panel scale."));
    EXPECT_EQ(step(3, 2)[0].toString(), QStringLiteral("Re-validate"));
    // Section colours: the standard green, the brand gold twice, then textSecondary.
    EXPECT_EQ(section(1).value(QStringLiteral("color")).value<QColor>(), QColor(0xB8, 0x92, 0x2A));
    EXPECT_EQ(section(2).value(QStringLiteral("color")).value<QColor>(), QColor(0xB8, 0x92, 0x2A));
    EXPECT_EQ(section(3).value(QStringLiteral("color")).value<QColor>(), QColor(0x9A, 0xA0, 0xA8));
}

} // namespace

namespace {

TEST_F(MainViewTest, HoveringShowsTheTooltips)
{
    struct Tip
    {
        const char *button, *tip, *text;
    };
    // The second text holds only in dark mode, since the button offers the other mode.
    for (const Tip &t : {Tip{"logoButton", "logoTip", "User Guide"},
                         Tip{"appearanceButton", "appearanceTip", "Switch to Light Mode"}}) {
        QObject *tip = h.find(QLatin1String(t.tip));
        ASSERT_NE(tip, nullptr) << t.tip;
        tip->setProperty("delay", 0); // the delay is the platform's business, not this test's
        h.hover(h.findItem(QLatin1String(t.button)));
        EXPECT_TRUE(tip->property("visible").toBool()) << t.button;
        EXPECT_EQ(tip->property("text").toString(), QLatin1String(t.text));
        // Moves the pointer off the button onto an item away from both, which must hide the tip
        // again.
        h.hover(h.findItem(QStringLiteral("navItem3")));
        EXPECT_FALSE(tip->property("visible").toBool()) << t.button;
    }
}

} // namespace
