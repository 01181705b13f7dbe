#pragma once

#include <atomic>

namespace corvella {

// One flag shared between the party that starts a long operation and the loop that polls it.
// Set at most once, never cleared: a new operation needs a new token.
class CancelToken
{
public:
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace corvella
