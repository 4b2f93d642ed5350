#pragma once

#include "catalogue.h"
#include "marketmodel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QTime>

#include <atomic>

// One product's bars and ticks as the market had them at one moment. The lists are copies of
// Qt's implicitly shared lists: taking a snapshot costs a few reference counts, and another thread
// may read it while the market goes on (the market's next change detaches its own lists, so no
// snapshot may share a list that others hold references into across the event loop, such as the
// catalogue's).
// A cancel flag, when given, is looked at every few hundred rows; a cancelled call returns early
// with a partial result that nobody sends.
class ChartSnapshot
{
public:
    ChartSnapshot() = default;
    ChartSnapshot(const MarketModel &market, int product);

    bool isValid() const { return m_valid; }

    QList<Bar> minuteBarsOf(QDate tradingDay) const;
    QList<Bar> bars(BarKind kind, int minutes, int maxBars, const std::atomic_bool *cancel = nullptr) const;
    // Ticks from the time of day on the calendar date (today's real ticks, earlier days from the
    // minute bars) and the reference price of that day.
    QList<Tick> ticksFrom(QDate date, QTime from, int maxTicks, int *refPrice, const std::atomic_bool *cancel = nullptr) const;

private:
    bool m_valid = false;
    ClassSpec m_class; // a deep copy
    QDate m_tradingDay;
    int m_ref = 0, m_open = 0, m_high = 0, m_low = 0, m_last = 0, m_totalVolume = 0;
    Bar m_minute; // the minute being built (volume 0 = none yet)
    QList<Bar> m_minutes;
    QList<Bar> m_days;
    QList<Tick> m_ticks;
    QHash<qint64, int> m_refByDay;
};
