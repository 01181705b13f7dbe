#pragma once

#include "DeliverStep.h"
#include "DeliverStepState.h"
#include "DeliveryRunListener.h"
#include "DirectoryCopy.h"
#include "DiskInfo.h"
#include "DriveFormat.h"
#include "DriveOperations.h"
#include "Ext2DepsStatus.h"
#include "MHLCompareResult.h"
#include "MHLEntry.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The Deliver tab's state: the package folder, the destination disk, the volume label and the
// drive format the user chose, the external disks, the state of the seven steps, the run log and
// the progress of the working step; and one delivery (format, mount, source hash list, copy,
// destination hash list, comparison), run by a DeliveryRun whose slow steps work off the GUI
// thread and which reports back through DeliveryRunListener. The tab's view makes one when it is
// shown and drops it when another tab is chosen; a run it started goes on to its end all the
// same. GUI thread only.
class QThreadPool;

class DeliverViewModel : public QObject, public DeliveryRunListener
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl sourceURL READ sourceURL WRITE setSourceURL NOTIFY sourceURLChanged)
    // The source folder's name, "" without a source.
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY sourceURLChanged)
    Q_PROPERTY(bool hasSelectedDisk READ hasSelectedDisk NOTIFY selectedDiskChanged)
    // The chosen disk as a map (see diskMap), or an empty map.
    Q_PROPERTY(QVariantMap selectedDisk READ selectedDiskMap NOTIFY selectedDiskChanged)
    // Its display name ("disk4  (1.0 MB)"), "" without one.
    Q_PROPERTY(QString selectedDiskName READ selectedDiskName NOTIFY selectedDiskChanged)
    Q_PROPERTY(QString driveLabel READ driveLabel WRITE setDriveLabel NOTIFY driveLabelChanged)
    // "ext2", "ext3" or "exFAT"; any other text is ignored.
    Q_PROPERTY(QString selectedFormat READ selectedFormatText WRITE setSelectedFormatText NOTIFY
                   selectedFormatChanged)
    // The disks of the last listing, each a map (see diskMap) with isSelected and holdsSource, in
    // the listing's order.
    Q_PROPERTY(QVariantList availableDisks READ availableDisksList NOTIFY availableDisksChanged)
    // Why the last listing found no drives when it could not look ("The drives could not be
    // listed: lsblk did not answer within 15 s (a drive may not be responding)."); "" otherwise.
    Q_PROPERTY(QString listingProblem READ listingProblem NOTIFY listingProblemChanged)
    // Seven maps in step order: {state: "pending" | "running" | "done" | "failed", text}.
    Q_PROPERTY(QVariantList stepStates READ stepStatesList NOTIFY stepStatesChanged)
    // The seven steps' titles and card titles, for the selected format.
    Q_PROPERTY(QStringList stepTitles READ stepTitles NOTIFY selectedFormatChanged)
    Q_PROPERTY(QStringList stepShortTitles READ stepShortTitles NOTIFY selectedFormatChanged)
    Q_PROPERTY(int logCount READ logCount NOTIFY logLinesChanged)
    // The last "✗" line of the run log ("✗ Source hash failed: …"), empty when there is none: why
    // a run that ended before its verify stopped, which the wizard's page then says.
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY logLinesChanged)
    Q_PROPERTY(double currentProgress READ currentProgress NOTIFY currentProgressChanged)
    Q_PROPERTY(double currentProgressMax READ currentProgressMax NOTIFY currentProgressChanged)
    Q_PROPERTY(
        QString currentProgressLabel READ currentProgressLabel NOTIFY currentProgressLabelChanged)
    // The header's whole percentage while the working step measures something.
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY currentProgressChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerTitleChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // The mount folder as a file URL; empty when there is none.
    Q_PROPERTY(QUrl mountPoint READ mountPoint NOTIFY mountPointChanged)
    Q_PROPERTY(QString mountName READ mountName NOTIFY mountPointChanged)
    Q_PROPERTY(bool hasCompareResult READ hasCompareResult NOTIFY compareResultChanged)
    Q_PROPERTY(bool compareMatched READ compareMatched NOTIFY compareResultChanged)
    Q_PROPERTY(QString compareSummary READ compareSummary NOTIFY compareResultChanged)
    Q_PROPERTY(int wizardStep READ wizardStep NOTIFY wizardStepChanged)
    // A delivery (this model's, after Cancel, one a tab shown before started, or one of another
    // window of the program) or an eject is still at work: Start and Eject wait for it.
    Q_PROPERTY(bool deliveryBusy READ deliveryBusy NOTIFY deliveryBusyChanged)
    // A delivery (not an eject) is at work.
    Q_PROPERTY(bool deliveryAtWork READ deliveryAtWork NOTIFY deliveryBusyChanged)
    // An eject is at work.
    Q_PROPERTY(bool ejectAtWork READ ejectAtWork NOTIFY deliveryBusyChanged)
    // Eject waits: a delivery or an eject of this window is at work (another window's delivery
    // works on another drive, and holds Eject back for nothing).
    Q_PROPERTY(bool ejectWaits READ ejectWaits NOTIFY deliveryBusyChanged)
    // Why the last Eject left the drive mounted ("… is still in use; it was not ejected. …"); empty
    // when it did not, or once the drive is ejected or another mount takes its place.
    Q_PROPERTY(QString ejectProblem READ ejectProblem NOTIFY ejectProblemChanged)

    // The label field's counter and section title for the selected format.
    Q_PROPERTY(int labelLimit READ labelLimit NOTIFY selectedFormatChanged)
    Q_PROPERTY(QString labelCounter READ labelCounter NOTIFY labelCounterChanged)
    Q_PROPERTY(bool labelOverLimit READ labelOverLimit NOTIFY labelCounterChanged)
    Q_PROPERTY(QString labelSectionTitle READ labelSectionTitle NOTIFY selectedFormatChanged)
    // The line under the format pills while exFAT is chosen, and whether it says the tools are
    // there.
    Q_PROPERTY(QString exFATNote READ exFATNote NOTIFY selectedFormatChanged)
    Q_PROPERTY(bool exFATReady READ exFATReady NOTIFY selectedFormatChanged)

    // Texts that name the platform's file manager.
    Q_PROPERTY(QString revealDriveText READ revealDriveText CONSTANT)
    Q_PROPERTY(QString revealText READ revealText CONSTANT)

public:
    // One line of the run log; lines are only appended.
    struct LogLine
    {
        QUuid id;
        QString text;
        LogColor color = LogColor::textPrimary;
    };

    static constexpr auto kChooseSourceMessage = "Select the source DCP folder";

    explicit DeliverViewModel(QObject *parent = nullptr);
    ~DeliverViewModel() override;

    // All seven steps pending.
    static DeliverStepStates initialStepStates();

    QUrl sourceURL() const { return m_sourceURL; }
    // Every assignment, also of the same folder, suggests the label and refreshes the choice
    // steps.
    void setSourceURL(const QUrl &url);
    QString sourceName() const;
    const std::optional<DiskInfo> &selectedDisk() const { return m_selectedDisk; }
    void setSelectedDisk(std::optional<DiskInfo> disk);
    bool hasSelectedDisk() const { return m_selectedDisk.has_value(); }
    QVariantMap selectedDiskMap() const;
    QString selectedDiskName() const;
    QString driveLabel() const { return m_driveLabel; }
    void setDriveLabel(const QString &label);
    DriveFormat selectedFormat() const { return m_selectedFormat; }
    void setSelectedFormat(DriveFormat format);
    QString selectedFormatText() const;
    void setSelectedFormatText(const QString &text);
    const std::vector<DiskInfo> &availableDisks() const { return m_availableDisks; }
    QVariantList availableDisksList() const;
    // Whether the disk is (a partition of) one that holds the source folder, as last found for
    // the source chosen now. Such a disk is never a destination.
    bool holdsSource(const DiskInfo &disk) const;
    const DeliverStepStates &stepStates() const { return m_stepStates; }
    // The entry of a step, pending when the table has none.
    DeliverStepState stepState(DeliverStep step) const;
    QVariantList stepStatesList() const;
    QStringList stepTitles() const;
    QStringList stepShortTitles() const;
    const QList<LogLine> &logLines() const { return m_logLines; }
    int logCount() const { return static_cast<int>(m_logLines.size()); }
    QString failureLine() const;
    double currentProgress() const { return m_currentProgress; }
    double currentProgressMax() const { return m_currentProgressMax; }
    QString currentProgressLabel() const { return m_currentProgressLabel; }
    int progressPercent() const;
    QString headerTitle() const;
    bool isRunning() const { return m_isRunning; }
    QUrl mountPoint() const { return m_mountPoint; }
    QString mountName() const;
    const std::optional<corvella::MHLCompareResult> &compareResult() const
    {
        return m_compareResult;
    }
    bool hasCompareResult() const { return m_compareResult.has_value(); }
    bool compareMatched() const { return m_compareResult && m_compareResult->mismatches.empty(); }
    QString compareSummary() const;
    const std::vector<corvella::MHLEntry> &mhlSourceEntries() const { return m_mhlSourceEntries; }
    int wizardStep() const;
    bool deliveryBusy() const;
    bool deliveryAtWork() const;
    bool ejectAtWork() const;
    bool ejectWaits() const;
    QString ejectProblem() const { return m_ejectProblem; }

    int labelLimit() const;
    QString labelCounter() const;
    bool labelOverLimit() const;
    QString labelSectionTitle() const;
    QString exFATNote() const;
    bool exFATReady() const;
    static QString revealDriveText();
    static QString revealText();

    // Sets the label from the source folder's name (its title before the first "_", upper case,
    // other characters than letters, marks, digits and "-" as "-", cut to the format's limit).
    void suggestDriveLabel();
    // The two choice steps follow the choices, except while a run is in progress.
    void refreshSelectionSteps();

    // The folder the open panel gave (a cancelled panel gives nothing and changes nothing).
    Q_INVOKABLE void useSource(const QUrl &folder);
    // Where the folder panel opens: the home folder.
    Q_INVOKABLE QUrl dialogStartFolder() const;
    // A folder handed over by Validate becomes the source; false (nothing changes) for none.
    Q_INVOKABLE bool takeSource(const QUrl &folder);
    // Chooses the disk at `index` of the last listing; any other index, or a disk that holds the
    // source, changes nothing.
    Q_INVOKABLE void selectDisk(int index);
    // Lists the external disks off the GUI thread and finds which of them hold the source; the
    // result replaces availableDisks if this model still exists then. The chosen disk is left as
    // it was, unless it holds the source.
    Q_INVOKABLE void refreshDisks();
    // Listings and looks for the source's disks started and not yet ended.
    int listingsInProgress() const { return m_listingsInProgress; }
    QString listingProblem() const { return m_listingProblem; }
    // The workers of listings and looks for the source's disks, apart from the delivery's.
    static QThreadPool *listingPool();
    Q_INVOKABLE void log(const QString &text, LogColor color) override;
    // Starts a delivery of the source onto the chosen disk, unless one is in progress, a choice is
    // missing, the disk holds the source, or a delivery is still at work.
    Q_INVOKABLE void startDelivery();
    // The wizard's "Start Delivery": starts when the chosen format's tools are there; false when
    // they are not, and the tab then shows the dependency alert instead.
    Q_INVOKABLE bool startIfToolsReady();
    // The tab's Cancel: the model is idle at once and says so; the run itself goes on.
    Q_INVOKABLE void cancel();
    // Opens the mount folder in the platform's file manager.
    Q_INVOKABLE void revealDrive();
    // Unmounts the drive off the GUI thread, then forgets the mount point; where the drive stays
    // mounted, keeps it and says why in ejectProblem. Waits for a delivery still at work.
    Q_INVOKABLE void ejectDrive();
    // The "Dependency Status" alert's message for the tools installed now.
    Q_INVOKABLE QString dependencyStatusMessage() const;
    static QString dependencyAlertMessage(const Ext2DepsStatus &status, bool exFATReady);

    // The copy step (forwarded to the drive tools' copy); no model state, any thread.
    static void copyDirectory(const std::filesystem::path &from, const std::filesystem::path &to,
                              const CopyProgress &progress = {});
    static void copyFile(const std::filesystem::path &from, const std::filesystem::path &to,
                         std::int64_t &copied, std::int64_t total,
                         const CopyProgress &progress = {});

    // What the run reports, applied on the GUI thread.
    void applyMHLProgress(const QString &relativePath, int done, int count) override;
    void applyCopyProgress(const QString &name, qint64 copied, qint64 total,
                           const QElapsedTimer &copyStart) override;
    void setStepState(DeliverStep step, DeliverStepState state) override;
    void setProgress(double value, double maximum) override;
    void setProgressLabel(const QString &label) override;
    void setMountPath(const std::string &path) override;
    void setCompareResult(corvella::MHLCompareResult result) override;
    void setMhlSourceEntries(std::vector<corvella::MHLEntry> entries) override;
    // Ends a run of this model: idle, no caption, and a last line on the drive's mount.
    void finishRun() override;

    // The tools the runs, listings and ejects of this model call (the system's by default), and
    // how a folder is opened; test seams.
    void setDriveOperations(DriveOperations operations);
    const DriveOperations &driveOperations() const { return m_operations; }
    void setUrlOpener(std::function<void(const QUrl &)> opener);

    static QVariantMap diskMap(const DiskInfo &disk);

signals:
    void sourceURLChanged();
    void selectedDiskChanged();
    void driveLabelChanged();
    void selectedFormatChanged();
    void availableDisksChanged();
    void listingProblemChanged();
    void stepStatesChanged();
    void logLinesChanged();
    void currentProgressChanged();
    void currentProgressLabelChanged();
    void headerTitleChanged();
    void isRunningChanged();
    void mountPointChanged();
    void compareResultChanged();
    void wizardStepChanged();
    void deliveryBusyChanged();
    void ejectProblemChanged();
    void labelCounterChanged();

private:
    void setIsRunning(bool running);
    void setAvailableDisks(std::vector<DiskInfo> disks);
    void setListingProblem(const QString &problem);
    void setMountPoint(const QUrl &url);
    void setEjectProblem(const QString &problem);
    std::filesystem::path sourcePath() const;
    // Finds, off the GUI thread, which disks hold the source chosen now.
    void findSourceDisks();
    // The disks found for `source`, unless another source has been chosen since; a chosen disk
    // among them is given up.
    void setSourceDisks(const QUrl &source, std::set<std::string> disks);

    QUrl m_sourceURL;
    std::optional<DiskInfo> m_selectedDisk;
    QString m_driveLabel = QStringLiteral("DCP");
    DriveFormat m_selectedFormat = DriveFormat::ext2;
    std::vector<DiskInfo> m_availableDisks;
    std::set<std::string> m_sourceDisks; // device names
    int m_listingsInProgress = 0;
    QString m_listingProblem;
    DeliverStepStates m_stepStates = initialStepStates();
    QList<LogLine> m_logLines;
    double m_currentProgress = 0;
    double m_currentProgressMax = 1.0;
    QString m_currentProgressLabel;
    bool m_isRunning = false;
    QUrl m_mountPoint;
    QString m_ejectProblem;
    std::optional<corvella::MHLCompareResult> m_compareResult;
    std::vector<corvella::MHLEntry> m_mhlSourceEntries;

    DriveOperations m_operations;
    std::function<void(const QUrl &)> m_urlOpener;
    // Looks every second whether another window's delivery has started or ended.
    QTimer m_otherWindows;
};
