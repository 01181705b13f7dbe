#pragma once

// What the Deliver view model's tests share: readable texts, the log as texts, the state of a
// step, a model whose run waits at its prompt, and (HeldPrompt.h) a password prompt the test
// answers and the wait for a run's end.

#include "../QStringPrinting.h"
#include "HeldPrompt.h"

#include "DeliverViewModel.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("\n")).toStdString() << ']';
}

namespace delivertest {

inline QStringList logTexts(const DeliverViewModel &vm)
{
    QStringList texts;
    for (const DeliverViewModel::LogLine &line : vm.logLines())
        texts.append(line.text);
    return texts;
}

inline DeliverStepState::Kind kindOf(const DeliverViewModel &vm, DeliverStep step)
{
    return vm.stepState(step).kind();
}

// A disk that is no real one, for runs that never get past their format's prompt.
inline const DiskInfo kHeldDisk{"loop9", "", "", 1 << 20};

// A model with every choice made (the folder as its source, kHeldDisk) whose format waits at the
// prompt until the test answers it. The folder is given a reel, as a source must hold a file for
// the format to be asked.
inline void prepareHeld(DeliverViewModel &vm, HeldPrompt &prompt, const QTemporaryDir &source)
{
    QFile reel(source.filePath(QStringLiteral("reel1.mxf")));
    if (!reel.exists() && reel.open(QIODevice::WriteOnly))
        reel.write("picture");
    DriveOperations operations = DriveOperations::system();
    operations.format = prompt.wrap();
    vm.setDriveOperations(operations);
    vm.setSourceURL(QUrl::fromLocalFile(source.path()));
    vm.setSelectedDisk(kHeldDisk);
}

} // namespace delivertest
