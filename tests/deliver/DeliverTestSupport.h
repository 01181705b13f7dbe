#pragma once

// What the Deliver view model's tests share: readable texts, the log as texts, the state of a
// step, and (HeldPrompt.h) a password prompt the test answers and the wait for a run's end.

#include "../QStringPrinting.h"
#include "HeldPrompt.h"

#include "DeliverViewModel.h"

#include <QString>
#include <QStringList>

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

} // namespace delivertest
