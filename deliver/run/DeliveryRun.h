#pragma once

#include "DeliverStep.h"
#include "DeliverStepState.h"
#include "DeliveryRunListener.h"
#include "DiskInfo.h"
#include "DriveFormat.h"
#include "DriveOperations.h"
#include "MHLEntry.h"
#include "MediaHashList.h"
#include "PackingListMismatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

// A listener the run can tell of its going: a QObject that implements DeliveryRunListener.
template <typename T>
concept DeliveryRunListenerObject =
    std::derived_from<T, QObject> && std::derived_from<T, DeliveryRunListener>;

// One delivery: the source checked, format, mount, source hash list (checked against the
// packing lists), copy, destination hash list, comparison. It lives on the GUI thread and works
// through its steps there; each slow step runs on a worker of pool(), and its result and every
// progress report come back to the GUI thread as queued calls to this object, so they arrive in the
// order they were made. It reports to its listener, which it holds only weakly: Cancel and leaving
// the tab do not stop it, and it holds the process-wide DeliveryRunGuard until it ends, after which
// it deletes itself.
class DeliveryRun : public QObject
{
    Q_OBJECT

public:
    // What a run is given when it starts; the user's later choices do not reach it.
    struct Inputs
    {
        std::filesystem::path source;
        DiskInfo disk;
        std::string label;
        DriveFormat format = DriveFormat::ext2;
    };

    // Starts a run that reports to `listener` (which must have taken the guard); it ends by
    // itself.
    template <DeliveryRunListenerObject Listener>
    static void start(Listener *listener, Inputs inputs, DriveOperations operations)
    {
        begin(listener, listener, std::move(inputs), std::move(operations));
    }

    // The workers of deliveries, disk listings and ejects. Never waited for when the program
    // quits, unlike the global pool: a delivery cannot stop part-way.
    static QThreadPool *pool();

    // The files of a hash list left out of the comparison: the two lists this run writes.
    static std::vector<corvella::MHLEntry> withoutRunLists(std::vector<corvella::MHLEntry> entries);
    // The log line of one mismatch ("  MISSING: reel.mxf") and its colour.
    static QString mismatchLine(const corvella::MHLCompareResult::Mismatch &mismatch);
    static DeliveryRunListener::LogColor
    mismatchColor(const corvella::MHLCompareResult::Mismatch &m);
    // A file that differs from its packing list: "reel1.mxf does not match its packing list:
    // expected 500.0 MB, got 300.0 MB".
    static QString packingListLine(const corvella::PackingListMismatch &mismatch);

private:
    static void begin(QObject *listenerObject, DeliveryRunListener *listener, Inputs inputs,
                      DriveOperations operations);
    DeliveryRun(QObject *listenerObject, DeliveryRunListener *listener, Inputs inputs,
                DriveOperations operations);

    // The result of a step's work on a worker: its value, or the error's text.
    template <typename T> struct Outcome
    {
        std::optional<T> value;
        QString error;
    };
    struct Nothing
    {};

    // Runs `work` on a worker, then `done` with its outcome on the GUI thread.
    template <typename Work, typename Done> void detach(Work work, Done done);

    // Before the format writes anything: the source and the room it needs (SourceCheck).
    void checkStep();
    void formatStep();
    void mountStep();
    void sourceHashStep();
    void copyStep();
    void destinationHashStep();
    void verifyStep(std::vector<corvella::MHLEntry> destinationEntries);
    void applyComparison(const corvella::MHLCompareResult &result, double total);
    void finish();

    // The listener, or none once it is gone.
    DeliveryRunListener *listener() const { return m_listenerObject ? m_listener : nullptr; }
    void log(const QString &text, DeliveryRunListener::LogColor color);
    void mark(DeliverStep step, DeliverStepState state);
    // The failure of a step: the line, the failed step, the end of the run.
    void fail(const QString &prefix, DeliverStep step, const QString &error);
    // The source checksum found files that are not what the packing lists declare.
    void failPackingList(const std::vector<corvella::PackingListMismatch> &mismatches);
    void tickFormat();
    corvella::MHLProgress mhlProgressHandler();
    CopyProgress copyProgressHandler();

    QPointer<QObject> m_listenerObject;
    DeliveryRunListener *const m_listener;
    const Inputs m_inputs;
    const QString m_formatName; // the format's raw value, as every text of the run shows it
    const DriveOperations m_operations;

    QElapsedTimer m_formatStart;
    QTimer m_formatTicker;
    DiskInfo m_formatted; // the whole disk the format erased
    std::string m_mountPath;
    std::filesystem::path m_destination;
    QElapsedTimer m_copyStart;
    std::vector<corvella::MHLEntry> m_sourceEntries;
};
