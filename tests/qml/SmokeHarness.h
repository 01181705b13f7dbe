#pragma once

#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class AppState;
class QQuickItem;

// The object named objectName in the tree below root, following QObject children and visual
// children (a Loader's item, a Window's content), or nullptr.
QObject *findObject(QObject *root, const QString &objectName);

// Whether a popup (an alert, a sheet) is open.
bool isOpen(QObject *popup);

// An item of an alert (AppAlert), named objectName: in its content or its footer of buttons.
QQuickItem *inAlert(QObject *alert, const char *objectName);

// One application window for a test: a fresh AppState (temporary settings, every drive tool
// "present" so no setup sheet comes up by itself), the real window loaded as the executable
// loads it, and helpers to drive it and to see what it said.
//
// Every message of warning level or worse that Qt or QML prints while a harness lives is
// collected; tests expect takeMessages() to be empty.
class SmokeHarness
{
public:
    SmokeHarness();
    ~SmokeHarness();
    SmokeHarness(const SmokeHarness &) = delete;
    SmokeHarness &operator=(const SmokeHarness &) = delete;

    // Runs `step` when this harness goes, after its window and engine: for work a scene started
    // that must end before the next scene (a held run).
    void atTeardown(std::function<void()> step);

    // Installs the process-wide message capture (once, from main()).
    static void installMessageCapture();
    // The collected warnings and errors since the last call, emptied.
    static QStringList takeMessages();

    // Loads the window and shows it; false (with the engine's errors among the messages) when it
    // could not be loaded.
    bool load();

    AppState &state() { return *m_state; }
    QQuickWindow *window() const { return m_window; }
    // The window's root object: Main.qml's ApplicationWindow (or the stand-in window).
    QObject *root() const { return m_window; }
    // MainView, and the tab page it shows now.
    QObject *mainView() const;
    QQuickItem *currentPage() const;

    // Appearance and tab through AppState, as the sidebar sets them; then settle().
    void setDarkMode(bool dark);
    void selectTab(int tab);

    // The object named objectName anywhere in the window (items, popups and their contents);
    // nullptr when there is none.
    QObject *find(const QString &objectName) const;
    QQuickItem *findItem(const QString &objectName) const;

    // A left click in the middle of the item, a key press into the window; then settle().
    void click(QQuickItem *item);
    void pressKey(Qt::Key key);
    // Moves the pointer onto the middle of the item (hover); then settle().
    void hover(QQuickItem *item);

    // Scrolls the ScrollView named objectName to the end of its content; then settle().
    void scrollToEnd(const QString &objectName);

    // Calls a QML function of an object (Main.qml's showAbout(), a view model's reset(), ...).
    void invoke(QObject *object, const char *method);

    // Lets queued work, deferred deletions and bindings run, then renders a frame, so that what
    // only shows while drawing (a missing image, a bad binding) is caught too.
    void settle();
    // Whether the event loop turns within a moment of now: the GUI thread is not held up.
    static bool eventLoopTurns();
    // The window as last drawn by settle().
    QImage lastFrame() const { return m_lastFrame; }

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QImage m_lastFrame;
    std::vector<std::function<void()>> m_teardown;
};

// Lets test failures print the collected messages readably.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("\n")).toStdString() << ']';
}
