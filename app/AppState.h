#pragma once

#include "Ext2DepsStatus.h"
#include "StickerData.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The app-wide state of the window: the tab shown, the setup sheet, the hand-overs between tabs and
// the appearance. The application makes one instance before loading QML; QML reaches it as the
// singleton AppState of Corvella.State. Used from the GUI thread only.
class AppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showSetup READ showSetup WRITE setShowSetup NOTIFY showSetupChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QUrl pendingDeliverURL READ pendingDeliverURL WRITE setPendingDeliverURL NOTIFY
                   pendingDeliverURLChanged)
    Q_PROPERTY(
        StickerData stickerData READ stickerData WRITE setStickerData NOTIFY stickerDataChanged)
    Q_PROPERTY(bool isDarkMode READ isDarkMode WRITE setIsDarkMode NOTIFY isDarkModeChanged)
    Q_PROPERTY(QString hasShownSetupKey READ hasShownSetupKey CONSTANT)

public:
    // Which drive tools are installed. The application uses the drive tools' own check; tests
    // give a fake.
    using DependencyCheck = std::function<Ext2DepsStatus()>;

    static constexpr auto kHasShownSetupKey = "CorvellaDelivery.hasShownSetup";
    static constexpr auto kIsDarkModeKey = "isDarkMode";
    // How long after the window appears the setup sheet comes up, so it opens over a drawn window.
    static constexpr int kSetupSheetDelayMs = 400;

    // Deliberately not default-constructible: QML then takes the instance from create() instead
    // of making one of its own.
    explicit AppState(DependencyCheck checkDependencies, QObject *parent = nullptr);
    ~AppState() override;

    // The instance the application made (the latest one alive), or nullptr.
    static AppState *instance();
    // QML singleton factory: hands out the application's instance, which C++ keeps owning.
    static AppState *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool showSetup() const { return m_showSetup; }
    void setShowSetup(bool show);
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    QUrl pendingDeliverURL() const { return m_pendingDeliverURL; }
    void setPendingDeliverURL(const QUrl &url);
    StickerData stickerData() const { return m_stickerData; }
    void setStickerData(const StickerData &data);
    bool isDarkMode() const { return m_isDarkMode; }
    void setIsDarkMode(bool dark);
    QString hasShownSetupKey() const { return QString::fromLatin1(kHasShownSetupKey); }

    // Offers the setup sheet at the first launch and at every launch while a drive tool is missing.
    Q_INVOKABLE void checkFirstRunSetup();

    // The check against the installed drive tools, for the application's instance.
    static DependencyCheck driveToolsCheck();

    // Empty sticker texts with the contact line the user keeps in the settings.
    static StickerData makeDefaultStickerData();

signals:
    void showSetupChanged();
    void selectedTabChanged();
    void pendingDeliverURLChanged();
    void stickerDataChanged();
    void isDarkModeChanged();

private:
    DependencyCheck m_checkDependencies;
    bool m_showSetup = false;
    int m_selectedTab = 0;
    QUrl m_pendingDeliverURL;
    StickerData m_stickerData;
    bool m_isDarkMode = true;
};
