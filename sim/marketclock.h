#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// The simulator's clock: a start instant that runs at a chosen speed. It can start in the past so
// that a class sees an open market whatever the hour.
class MarketClock
{
public:
    explicit MarketClock(const QDateTime &start = QDateTime::currentDateTime(), double speed = 1.0);

    QDateTime now() const;
    double nowDays() const;
    double speed() const { return m_speed; }
    // Moves the clock to t (tests and the instructor's jump forward); the speed stays.
    void setNow(const QDateTime &t);
    void setSpeed(double speed);

    // A start that keeps real time when the index market is open now, otherwise 09:00 of today or
    // of the last weekday.
    static QDateTime autoStart(const QDateTime &real, bool realIsOpen);

private:
    QDateTime m_start;
    double m_speed;
    QElapsedTimer m_elapsed;
};
