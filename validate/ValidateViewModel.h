#pragma once

#include "AssetListModel.h"
#include "CancelToken.h"
#include "CompositionInfo.h"
#include "ISDCFMetadata.h"
#include "StickerData.h"
#include "Throttle.h"
#include "ValidationReport.h"
#include "ValidationReporter.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// The Validate tab's state: the chosen DCP folder, what its name declares, the four delivery texts
// that go into the log, the sticker values for Print Labels, and the live state of one validation
// run. The tab's view makes one when it is shown and drops it when another tab is chosen; a run it
// started goes on to its end and is still logged (see ReporterBridge). GUI thread only.
class ValidateViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString dcpPath READ dcpPath WRITE setDcpPath NOTIFY dcpPathChanged)
    Q_PROPERTY(QString cinema READ cinema WRITE setCinema NOTIFY cinemaChanged)
    Q_PROPERTY(QString screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString driveLabel READ driveLabel WRITE setDriveLabel NOTIFY driveLabelChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    // The folder name's fields (rawName, title, resolution, audio, audioCode, ...), or an empty map
    // when no folder is set.
    Q_PROPERTY(QVariantMap isdcfMeta READ isdcfMetaMap NOTIFY isdcfMetaChanged)
    Q_PROPERTY(bool hasIsdcfMeta READ hasIsdcfMeta NOTIFY isdcfMetaChanged)
    Q_PROPERTY(StickerData stickerData READ stickerData NOTIFY stickerDataChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // true valid, false invalid, undefined when there is no verdict (never run, running,
    // cancelled).
    Q_PROPERTY(QVariant bannerOK READ bannerOKValue NOTIFY bannerOKChanged)
    // The verdict is about the folder now chosen: false once another folder was chosen after the
    // run started, so a PASS is never shown beside (or handed on for) a folder nobody checked.
    Q_PROPERTY(bool verdictApplies READ verdictApplies NOTIFY verdictAppliesChanged)
    Q_PROPERTY(AssetListModel *assets READ assets CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(double progressMax READ progressMax NOTIFY progressChanged)
    Q_PROPERTY(QString progLabel READ progLabel NOTIFY progLabelChanged)
    Q_PROPERTY(int progPercent READ progPercent NOTIFY progPercentChanged)
    // The first composition of the current run (title, contentKind, frameRate, aspectRatio,
    // encrypted, durationSeconds, file; absent values left out), or an empty map.
    Q_PROPERTY(QVariantMap compositionInfo READ compositionInfoMap NOTIFY compositionInfoChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    // "This run was not saved to the delivery log: <reason>." once the last run's row could not
    // be written; empty otherwise (also while the row is still being written).
    Q_PROPERTY(QString logNotice READ logNotice NOTIFY logNoticeChanged)

    // Texts of the composition card and the manifest header, worked out from the fields above.
    Q_PROPERTY(QString folderName READ folderName NOTIFY dcpPathChanged)
    Q_PROPERTY(QString compositionTitle READ compositionTitle NOTIFY cardTextsChanged)
    Q_PROPERTY(QString formatStat READ formatStat NOTIFY cardTextsChanged)
    Q_PROPERTY(QString audioStat READ audioStat NOTIFY cardTextsChanged)
    Q_PROPERTY(QString sizeStat READ sizeStat NOTIFY cardTextsChanged)
    Q_PROPERTY(QString manifestStatus READ manifestStatus NOTIFY cardTextsChanged)

public:
    // Runs one validation synchronously on the calling (pool) thread. The application uses the
    // core's validateDCP; tests may wrap it.
    using Engine = std::function<corvella::ValidationReport(
        const std::filesystem::path &folder, bool quick, const corvella::ValidationReporter *,
        corvella::CancelToken *)>;

    static constexpr auto kChooseFolderMessage = "Select the DCP folder (containing ASSETMAP)";

    explicit ValidateViewModel(QObject *parent = nullptr);
    ~ValidateViewModel() override;

    QString dcpPath() const { return m_dcpPath; }
    void setDcpPath(const QString &path);
    QString cinema() const { return m_cinema; }
    void setCinema(const QString &text);
    QString screen() const { return m_screen; }
    void setScreen(const QString &text);
    QString driveLabel() const { return m_driveLabel; }
    void setDriveLabel(const QString &text);
    QString notes() const { return m_notes; }
    void setNotes(const QString &text);

    const std::optional<corvella::ISDCFMetadata> &isdcfMeta() const { return m_isdcfMeta; }
    bool hasIsdcfMeta() const { return m_isdcfMeta.has_value(); }
    QVariantMap isdcfMetaMap() const;
    StickerData stickerData() const { return m_stickerData; }
    bool isRunning() const { return m_isRunning; }
    std::optional<bool> bannerOK() const { return m_bannerOK; }
    QVariant bannerOKValue() const;
    bool verdictApplies() const { return m_bannerOK.has_value() && m_runPath == m_dcpPath; }
    AssetListModel *assets() const { return m_assets; }
    double progress() const { return m_progress; }
    double progressMax() const { return m_progressMax; }
    QString progLabel() const { return m_progLabel; }
    int progPercent() const { return m_progPercent; }
    const std::optional<corvella::CompositionInfo> &compositionInfo() const
    {
        return m_compositionInfo;
    }
    QVariantMap compositionInfoMap() const;
    QString elapsedText() const { return m_elapsedText; }
    QString logNotice() const { return m_logNotice; }
    const std::shared_ptr<corvella::CancelToken> &cancelToken() const { return m_cancelToken; }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 completedBytes() const { return m_completedBytes; }

    QString folderName() const;
    QString compositionTitle() const;
    QString formatStat() const;
    QString audioStat() const;
    QString sizeStat() const;
    QString manifestStatus() const;

    // The folder the open panel gave: becomes dcpPath, then the metadata is read again.
    Q_INVOKABLE void useFolder(const QUrl &folder);
    // A drop of file URLs: the first one is used when it names a folder that exists; anything else
    // is ignored without a message. Answers whether the drop counts as accepted (any URL at all).
    Q_INVOKABLE bool handleDrop(const QList<QUrl> &urls);
    // dcpPath as a file URL, for the hand-over to Deliver.
    Q_INVOKABLE QUrl folderUrl() const;
    // Where the folder dialog opens: beside the chosen folder, or in the home folder.
    Q_INVOKABLE QUrl dialogStartFolder() const;

    // Reads the folder name into isdcfMeta and rebuilds stickerData (contact line from settings).
    Q_INVOKABLE void refreshMetadata();
    // Starts a full, logged run of the folder unless the path is empty or a run is going on.
    // onLogged runs on the GUI thread once the run's row is in the delivery log, also when this
    // model is gone by then.
    void startValidation(std::function<void()> onLogged);
    Q_INVOKABLE void startValidation(const QJSValue &onLogged = QJSValue());
    // Asks the running engine to stop; the run ends when the engine reports its cancelled summary.
    Q_INVOKABLE void cancel();

    void updateProgressPercent(qint64 bytesInFlight);
    void applyReportToSticker(const corvella::ValidationReport &report);

    // The run's handlers, called by its ReporterBridge on the GUI thread.
    void applyComposition(const corvella::CompositionInfo &composition);
    void applyIntegrityStart(int count, qint64 totalBytes);
    void applyProgress(const QString &file, qint64 done, qint64 total);
    void applyAsset(const corvella::AssetRecord &record);
    void applySummary(const corvella::ValidationReport &report);
    // The row of run number `run` (counted by startValidation) could not be written. Shown on the
    // status line while this model's last run is that one; false otherwise, and then the caller
    // tells the user elsewhere.
    bool showLogFailure(int run, const QString &reason);

    // "ABCDEFGHIJKLMN… 25%": the first 14 characters of the label and the file's percentage.
    static QString progressLabel(const QString &file, qint64 done, qint64 total);

    // Test seams: the engine the runs call, and the throttle's clock (called on the pool thread).
    void setEngine(Engine engine);
    void setProgressClock(Throttle::Clock clock);

signals:
    void dcpPathChanged();
    void cinemaChanged();
    void screenChanged();
    void driveLabelChanged();
    void notesChanged();
    void isdcfMetaChanged();
    void stickerDataChanged();
    void isRunningChanged();
    void bannerOKChanged();
    void verdictAppliesChanged();
    void progressChanged();
    void progLabelChanged();
    void progPercentChanged();
    void compositionInfoChanged();
    void elapsedTextChanged();
    void logNoticeChanged();
    void cardTextsChanged();

private:
    void setIsRunning(bool running);
    void setBannerOK(std::optional<bool> verdict);
    void setProgress(double value, double maximum);
    void setProgLabel(const QString &label);
    void setProgPercent(int percent);
    void setCompositionInfo(std::optional<corvella::CompositionInfo> composition);
    void setElapsedText(const QString &text);
    void setLogNotice(const QString &text);
    void setStickerData(const StickerData &data);

    QString m_dcpPath;
    QString m_runPath; // the folder the last run was started on
    QString m_cinema;
    QString m_screen;
    QString m_driveLabel;
    QString m_notes;
    std::optional<corvella::ISDCFMetadata> m_isdcfMeta;
    StickerData m_stickerData;
    bool m_isRunning = false;
    std::optional<bool> m_bannerOK;
    AssetListModel *m_assets;
    double m_progress = 0;
    double m_progressMax = 1.0;
    QString m_progLabel;
    int m_progPercent = 0;
    std::optional<corvella::CompositionInfo> m_compositionInfo;
    QString m_elapsedText;
    QString m_logNotice;
    int m_runNumber = 0; // of the last run started
    std::shared_ptr<corvella::CancelToken> m_cancelToken;
    qint64 m_totalBytes = 0;
    qint64 m_completedBytes = 0;

    Engine m_engine;
    Throttle::Clock m_progressClock;
};
