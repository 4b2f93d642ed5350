#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

// A per-session token bucket: `rate` tokens a second up to `burst`. A request takes its cost;
// when the bucket lacks it, the request waits (the connection stops reading meanwhile, so a
// pipelining client slows down instead of holding the event loop). rate <= 0: no limit.
class RequestBudget
{
public:
    RequestBudget() { m_clock.start(); }
    void configure(double rate, double burst)
    {
        m_rate = rate;
        m_burst = std::max(1.0, burst);
        m_tokens = m_burst;
        m_last = m_clock.elapsed();
    }
    bool limited() const { return m_rate > 0; }

    bool take(double cost)
    {
        if (!limited())
            return true;
        refill();
        cost = std::min(cost, m_burst); // a request dearer than the burst waits for a full bucket
        if (m_tokens + 1e-9 < cost)
            return false;
        m_tokens -= cost;
        return true;
    }
    // Milliseconds until cost tokens are there.
    int waitMs(double cost)
    {
        if (!limited())
            return 0;
        refill();
        cost = std::min(cost, m_burst);
        const double missing = cost - m_tokens;
        return missing <= 0 ? 0 : std::max(1, int(std::ceil(missing * 1000.0 / m_rate)));
    }

private:
    void refill()
    {
        const qint64 now = m_clock.elapsed();
        m_tokens = std::min(m_burst, m_tokens + double(now - m_last) * m_rate / 1000.0);
        m_last = now;
    }
    QElapsedTimer m_clock;
    double m_rate = 0;
    double m_burst = 1;
    double m_tokens = 1;
    qint64 m_last = 0;
};
