#include "marketclock.h"

#include "protocol/packet.h"

MarketClock::MarketClock(const QDateTime &start, double speed)
    : m_start(start), m_speed(speed > 0 ? speed : 1.0)
{
    m_elapsed.start();
}

QDateTime MarketClock::now() const
{
    return m_start.addMSecs(qint64(double(m_elapsed.elapsed()) * m_speed));
}

double MarketClock::nowDays() const
{
    return toDayCount(now());
}

void MarketClock::setNow(const QDateTime &t)
{
    m_start = t;
    m_elapsed.restart();
}

void MarketClock::setSpeed(double speed)
{
    if (speed <= 0)
        return;
    m_start = now();
    m_elapsed.restart();
    m_speed = speed;
}

QDateTime MarketClock::autoStart(const QDateTime &real, bool realIsOpen)
{
    if (realIsOpen)
        return real;
    QDate d = real.date();
    while (d.dayOfWeek() > 5)
        d = d.addDays(-1);
    return QDateTime(d, QTime(9, 0));
}
