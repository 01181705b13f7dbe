#pragma once

#include "DeliverStep.h"
#include "DeliverStepState.h"
#include "MHLCompareResult.h"
#include "MHLEntry.h"

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// Whoever shows a delivery run: the run tells it each log line, each step's state, the working
// step's progress, the mount folder, the comparison and the run's end, always on the GUI thread.
// The run may outlive it (the tab is left mid-run), so a listener is a QObject as well, whose
// going the run notices and after which it tells nobody.
class DeliveryRunListener
{
public:
    // The palette colour of a log line.
    enum class LogColor
    {
        textPrimary,
        successGreen,
        errorRed,
        warningAmber
    };

    virtual ~DeliveryRunListener() = default;

    virtual void log(const QString &text, LogColor color) = 0;
    virtual void setStepState(DeliverStep step, DeliverStepState state) = 0;
    virtual void setProgress(double value, double maximum) = 0;
    virtual void setProgressLabel(const QString &label) = 0;
    // A hash list's progress: `done` of `count` files, the last one `relativePath`.
    virtual void applyMHLProgress(const QString &relativePath, int done, int count) = 0;
    // The copy's progress: `copied` of `total` bytes, now at `name`, timed from `copyStart`.
    virtual void applyCopyProgress(const QString &name, qint64 copied, qint64 total,
                                   const QElapsedTimer &copyStart) = 0;
    virtual void setMountPath(const std::string &path) = 0;
    virtual void setCompareResult(corvella::MHLCompareResult result) = 0;
    virtual void setMhlSourceEntries(std::vector<corvella::MHLEntry> entries) = 0;
    // The run has ended, by its last step or its first failure.
    virtual void finishRun() = 0;

protected:
    DeliveryRunListener() = default;
    DeliveryRunListener(const DeliveryRunListener &) = default;
    DeliveryRunListener &operator=(const DeliveryRunListener &) = default;
};
