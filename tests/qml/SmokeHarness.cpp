/*
 * Drives one real application window for a test and collects the warnings printed meanwhile. The
 * constructor prepares the state, load() builds the engine and shows the window, and the input
 * helpers then find items by object name, send events to the window and finish with settle(),
 * which also keeps the last frame. Before a successful load() the lookups return nullptr and
 * clicks, hovers and keys do nothing. The collected messages are shared by the whole process, not
 * by one harness, so a test empties them before it starts. On destruction the window and engine go
 * first, then the registered steps, then the state.
 */
#include "SmokeHarness.h"

#include "AppState.h"
#if __has_include("SetupSheetViewModel.h")
#include "SetupSheetViewModel.h"
#endif

#include <QCoreApplication>
#include <QMutex>
#include <QQuickItem>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// Qt calls the message handler on whichever thread logs, so the list is touched only under this
// lock.
QMutex s_messagesMutex;
QStringList s_messages;
QtMessageHandler s_previousHandler = nullptr;

// The headless platform plugin's notices that it cannot do a window-manager request (raise(),
// requestActivate() ...). They say nothing about the views.
bool isHeadlessPlatformNotice(const QString &text)
{
    return text.startsWith(QLatin1String("This plugin does not support "));
}

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The types are named one by one because their numeric order is not one of severity: QtInfoMsg
    // has the highest value.
    if (type != QtDebugMsg && type != QtInfoMsg && !isHeadlessPlatformNotice(text)) {
        QMutexLocker lock(&s_messagesMutex);
        s_messages.append(text);
    }
    // Passes on the filtered messages too, so they still get printed. The lock is already released
    // here, so a handler that logs something itself cannot deadlock.
    if (s_previousHandler)
        s_previousHandler(type, context, text);
}

} // namespace

// Searches depth first, starting with the object itself, and returns the first match; with
// duplicate names the others are never reached. Null is accepted and gives nullptr.
QObject *findObject(QObject *object, const QString &objectName)
{
    if (!object)
        return nullptr;
    if (object->objectName() == objectName)
        return object;
    // Items are found through their QObject children, and through their visual children as
    // well, since a Loader's or a view's items are not always QObject children.
    for (QObject *child : object->children()) {
        if (QObject *found = findObject(child, objectName))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems()) {
            if (child->parent() == object)
                continue; // already searched
            if (QObject *found = findObject(child, objectName))
                return found;
        }
    }
    if (auto *window = qobject_cast<QQuickWindow *>(object))
        return findObject(window->contentItem(), objectName);
    return nullptr;
}

bool isOpen(QObject *popup)
{
    // "opened" becomes true only once the opening transition has finished, so a popup still
    // sliding in counts as not open.
    return popup && popup->property("opened").toBool();
}

QQuickItem *inAlert(QObject *alert, const char *objectName)
{
    // A part the alert does not have reads as null, which findObject() accepts, so the search
    // simply moves on. `alert` itself must not be null.
    for (const char *part : {"contentItem", "footer"}) {
        auto *root = alert->property(part).value<QQuickItem *>();
        if (auto *found = qobject_cast<QQuickItem *>(findObject(root, QLatin1String(objectName))))
            return found;
    }
    return nullptr;
}

void SmokeHarness::installMessageCapture()
{
    // Must run once: a second call would store captureMessage as its own previous handler, and it
    // would then call itself without end.
    s_previousHandler = qInstallMessageHandler(captureMessage);
}

QStringList SmokeHarness::takeMessages()
{
    QMutexLocker lock(&s_messagesMutex);
    // Reading and emptying happen under one lock, so a message from another thread lands either in
    // this result or in the next one, never in neither.
    return std::exchange(s_messages, {});
}

SmokeHarness::SmokeHarness()
{
    // Launches after the first are quiet when every tool is there: the setup sheet stays away
    // unless a test asks for it.
    QSettings().setValue(QLatin1String(AppState::kHasShownSetupKey), true);
    m_state = std::make_unique<AppState>([] { return Ext2DepsStatus{true, true, true}; });
    m_state->setSelectedTab(0);
#if __has_include("SetupSheetViewModel.h")
    // The setup sheet looks at this system unless a test points it elsewhere.
    SetupSheetViewModel::setSheetEnvironment(std::nullopt);
#endif
}

SmokeHarness::~SmokeHarness()
{
    if (m_window)
        m_window->close();
    // The state must still exist here, because the QML being destroyed may refer to it.
    m_engine.reset();
    // processEvents() does not carry out deferred deletions by itself, so they are sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Steps run in the order they were registered, and may still use the state.
    for (const auto &step : m_teardown)
        step();
    m_state.reset();
}

void SmokeHarness::atTeardown(std::function<void()> step)
{
    m_teardown.push_back(std::move(step));
}

bool SmokeHarness::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
#if CORVELLA_SMOKE_APP_WINDOW
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvella/App/Main.qml")));
#else
    // The small window offers the same `mainView` property that mainView() reads, so the helpers
    // work alike with either window.
    m_engine->loadData(R"(
        import QtQuick
        import Corvella.Shell
        Window {
            readonly property alias mainView: mainView
            width: 1100
            height: 700
            MainView { id: mainView; anchors.fill: parent }
        }
    )",
                       QUrl(QStringLiteral("file:///corvella-test/SmokeWindow.qml")));
#endif
    // QML errors leave no root object; their text is already among the captured messages.
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!m_window)
        return false;
    m_window->setVisible(true);
    if (!QTest::qWaitForWindowExposed(m_window))
        return false;
    // Draws the first frame, so lastFrame() has a picture even if nothing else happens.
    settle();
    return true;
}

QObject *SmokeHarness::mainView() const
{
    return m_window ? m_window->property("mainView").value<QObject *>() : nullptr;
}

QQuickItem *SmokeHarness::currentPage() const
{
    QObject *view = mainView();
    return view ? view->property("currentPage").value<QQuickItem *>() : nullptr;
}

void SmokeHarness::setDarkMode(bool dark)
{
    m_state->setIsDarkMode(dark);
    settle();
}

void SmokeHarness::selectTab(int tab)
{
    m_state->setSelectedTab(tab);
    settle();
}

QObject *SmokeHarness::find(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    return findObject(m_window, objectName);
}

QQuickItem *SmokeHarness::findItem(const QString &objectName) const
{
    return qobject_cast<QQuickItem *>(find(objectName));
}

void SmokeHarness::click(QQuickItem *item)
{
    if (!item || !m_window)
        return;
    // The centre in window coordinates: an item of 100 by 40 placed at (20, 30) is clicked at (70,
    // 50). The event goes to the window, so whatever lies on top at that point receives it.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

void SmokeHarness::hover(QQuickItem *item)
{
    if (!item || !m_window)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // From elsewhere first: a pointer already resting there (after a click) would not enter.
    QTest::mouseMove(m_window, QPoint(m_window->width() - 1, m_window->height() - 1));
    QTest::mouseMove(m_window, centre.toPoint());
    settle();
}

void SmokeHarness::pressKey(Qt::Key key)
{
    if (!m_window)
        return;
    QTest::keyClick(m_window, key);
    settle();
}

void SmokeHarness::scrollToEnd(const QString &objectName)
{
    // The ScrollView's Flickable holds the content.
    QQuickItem *scroller = findItem(objectName);
    auto *flickable = scroller ? scroller->property("contentItem").value<QQuickItem *>() : nullptr;
    if (flickable) {
        // The furthest offset is the content height minus the visible height: 1500 in a view of
        // 600 gives 900. Content of 400 would give -200, which is held at 0 below.
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", std::max<qreal>(0, end));
    }
    settle();
}

void SmokeHarness::invoke(QObject *object, const char *method)
{
    if (object)
        QMetaObject::invokeMethod(object, method);
    settle();
}

bool SmokeHarness::eventLoopTurns()
{
    // A zero timer fires when the event loop next comes round; if it has not within 500 ms, the
    // result is false.
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    return QTest::qWaitFor([&turned] { return turned; }, 500);
}

void SmokeHarness::settle()
{
    // Handling one event can queue another or post a deletion, hence several rounds. With at most
    // about 10 ms of events in each, this does not wait for animations or other processes; poll a
    // condition for those.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Grabbing forces a render. While the window is not exposed, the previous frame is kept.
    if (m_window && m_window->isExposed())
        m_lastFrame = m_window->grabWindow();
}
