#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace bench {

// Fires every 10 ms on the GUI thread and keeps the longest gap between two firings: how long the
// thread was busy with something else at worst. For the benchmarks that run a tab.
class LatencyProbe
{
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double gapMs = static_cast<double>(now - m_last) / 1e6 - 10.0;
            m_maxGapNs = std::max(m_maxGapNs, now - m_last);
            if (gapMs > 16.0)
                ++m_gapsOver16Ms;
            m_last = now;
        });
    }
    void start()
    {
        m_maxGapNs = 0;
        m_gapsOver16Ms = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap beyond the timer's own 10 ms, in milliseconds.
    double stop()
    {
        m_timer.stop();
        return std::max<double>(0, static_cast<double>(m_maxGapNs) / 1e6 - 10.0);
    }
    // How many gaps were longer than a 60 Hz frame (16 ms beyond the timer's own).
    int gapsOver16Ms() const { return m_gapsOver16Ms; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGapNs = 0;
    int m_gapsOver16Ms = 0;
};

} // namespace bench
