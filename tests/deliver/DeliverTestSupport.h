#pragma once

// What the Deliver view model's tests share: readable texts, waiting for a run's end, the log as
// texts, and a password prompt that stays up until the test answers it.

#include "DeliverViewModel.h"
#include "DeliveryRunGuard.h"
#include "Ext2Error.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("\n")).toStdString() << ']';
}

namespace delivertest {

// Until the delivery at work (if any) has ended, with the event loop running.
inline bool waitForDeliveryEnd(int timeoutMs = 120000)
{
    return QTest::qWaitFor([] { return !DeliveryRunGuard::instance().isBusy(); }, timeoutMs);
}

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

// The administrator prompt of a format, shown until the test answers it: refused (the user
// dismissed it) or let through to the real operation. The only stand-in the delivery tests use,
// since nobody can type a password during a test run.
class HeldPrompt
{
public:
    enum Answer
    {
        waiting,
        refuse,
        allow
    };

    // Wraps a format operation: it waits for the answer, then refuses or calls `real`.
    auto wrap(std::function<void(const DiskInfo &, DriveFormat, const std::string &)> real = {})
    {
        return [state = m_state, real](const DiskInfo &disk, DriveFormat format,
                                       const std::string &label) {
            state->shown = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (state->answer == waiting && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (state->answer != allow || !real)
                throw Ext2Error::privilegesDenied();
            real(disk, format, label);
        };
    }
    bool waitUntilShown() const
    {
        return QTest::qWaitFor([this] { return m_state->shown.load(); }, 10000);
    }
    void answer(Answer answer) { m_state->answer = answer; }

private:
    struct State
    {
        std::atomic<bool> shown{false};
        std::atomic<int> answer{waiting};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace delivertest
