#include "AppState.h"

#include "Ext2Manager.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QSettings>
#include <QTimer>

namespace {

AppState *s_instance = nullptr;

} // namespace

AppState::DependencyCheck AppState::driveToolsCheck()
{
    return [] {
        return Ext2Manager::checkDependencies();
    };
}

AppState::AppState(DependencyCheck checkDependencies, QObject *parent)
    : QObject(parent),
      m_checkDependencies(checkDependencies ? std::move(checkDependencies) : driveToolsCheck()),
      m_stickerData(makeDefaultStickerData()),
      m_isDarkMode(QSettings().value(QLatin1String(kIsDarkModeKey), true).toBool())
{
    s_instance = this;
}

AppState::~AppState()
{
    if (s_instance == this)
        s_instance = nullptr;
}

AppState *AppState::instance()
{
    return s_instance;
}

AppState *AppState::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(jsEngine)
    if (!s_instance) {
        // A QML test that made no state of its own still gets a working one, owned by its engine.
        auto *state = new AppState(driveToolsCheck(), qmlEngine);
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
        return state;
    }
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void AppState::setShowSetup(bool show)
{
    if (m_showSetup == show)
        return;
    m_showSetup = show;
    emit showSetupChanged();
}

void AppState::setSelectedTab(int tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void AppState::setPendingDeliverURL(const QUrl &url)
{
    if (m_pendingDeliverURL == url)
        return;
    m_pendingDeliverURL = url;
    emit pendingDeliverURLChanged();
}

void AppState::setStickerData(const StickerData &data)
{
    // The record has no equality of its own: every assignment is a change.
    m_stickerData = data;
    emit stickerDataChanged();
}

void AppState::setIsDarkMode(bool dark)
{
    if (m_isDarkMode == dark)
        return;
    m_isDarkMode = dark;
    QSettings settings;
    settings.setValue(QLatin1String(kIsDarkModeKey), dark);
    settings.sync();
    emit isDarkModeChanged();
}

void AppState::checkFirstRunSetup()
{
    QSettings settings;
    const bool hasShownSetup = settings.value(QLatin1String(kHasShownSetupKey), false).toBool();
    // Always asked, so a tool removed since the last launch brings the sheet back.
    const Ext2DepsStatus tools = m_checkDependencies();
    if (hasShownSetup && tools.e2fsprogs && tools.macFUSE && tools.fuseExt2)
        return;
    // Stored before the sheet shows: quitting within the delay still counts as shown.
    settings.setValue(QLatin1String(kHasShownSetupKey), true);
    settings.sync();
    QTimer::singleShot(kSetupSheetDelayMs, this, [this] { setShowSetup(true); });
}

StickerData AppState::makeDefaultStickerData()
{
    StickerData data;
    const QVariant contact = QSettings().value(QLatin1String(kContactInfoKey));
    if (contact.typeId() == QMetaType::QString)
        data.contactInfo = contact.toString();
    return data;
}
