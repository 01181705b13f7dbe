#pragma once

// A delivery's password prompt that stays up until the test answers it, and the wait for the end
// of the delivery at work: for the view model's tests and the window's scenes.

#include "DeliveryRunGuard.h"
#include "DiskInfo.h"
#include "DriveFormat.h"
#include "Ext2Error.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace delivertest {

// Until the delivery or eject at work in this process (if any) has ended, with the event loop
// running.
inline bool waitForDeliveryEnd(int timeoutMs = 120000)
{
    return QTest::qWaitFor([] { return !DeliveryRunGuard::instance().isHeldHere(); }, timeoutMs);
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

    using Format = std::function<DiskInfo(const DiskInfo &, DriveFormat, const std::string &,
                                          const std::filesystem::path &)>;

    // Wraps a format operation: it waits for the answer, then refuses or calls `real`.
    auto wrap(Format real = {})
    {
        return [state = m_state, real](const DiskInfo &disk, DriveFormat format,
                                       const std::string &label, const auto &source) -> DiskInfo {
            state->shown = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (state->answer == waiting && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (state->answer != allow || !real)
                throw Ext2Error::privilegesDenied();
            return real(disk, format, label, source);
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
