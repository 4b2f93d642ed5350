#include "chartsnapshot.h"

#include "protocol/packet.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Rows between looks at the cancel flag.
constexpr qsizetype CancelStride = 256;

bool cancelledAt(const std::atomic_bool *cancel, qsizetype row)
{
    return cancel && row % CancelStride == 0 && cancel->load(std::memory_order_relaxed);
}

const QDate &epoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}

// The local date and time of a day count, as fromDayCount gives them, and back, without asking the
// time zone: each zone lookup stats the zone file under a lock the event loop's own clock readings
// then wait on, and a reply makes thousands. Exact while the zone's offset does not change over the
// bars (offsetSteady); otherwise the callers go through QDateTime.
struct LocalStamp
{
    QDate date;
    int ms = 0;
};

bool splitDayCount(double days, LocalStamp *out)
{
    if (!std::isfinite(days) || days > 2958465.0 || days < -693593.0)
        return false;
    double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += days >= 0 ? 1 : -1;
    }
    out->date = epoch().addDays(qint64(whole));
    out->ms = int(ms);
    return out->date.isValid();
}

double joinDayCount(QDate date, int ms)
{
    const double days = double(epoch().daysTo(date));
    const double frac = ms / 86400000.0;
    return days >= 0 ? days + frac : days - frac;
}

// True when local time has one offset from a day before `first` to a day after `last`.
bool offsetSteady(double first, double last)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime from = fromDayCount(first - 1), to = fromDayCount(last + 1);
    if (!zone.isValid() || !from.isValid() || !to.isValid())
        return false;
    if (!zone.hasTransitions())
        return !zone.hasDaylightTime() && zone.offsetFromUtc(from) == zone.offsetFromUtc(to);
    return zone.transitions(from, to).isEmpty() && zone.offsetFromUtc(from) == zone.offsetFromUtc(to);
}

} // namespace

ChartSnapshot::ChartSnapshot(const MarketModel &market, int product)
{
    if (product < 0 || product >= market.productCount())
        return;
    const MarketModel::Product &p = market.product(product);
    m_valid = true;
    m_class = market.classOfProduct(product);
    m_class.periods.detach();
    m_tradingDay = p.tradingDay;
    m_ref = p.ref;
    m_open = p.open;
    m_high = p.high;
    m_low = p.low;
    m_last = p.last;
    m_totalVolume = p.totalVolume;
    m_minute = p.minute;
    m_minutes = p.minutes;
    m_days = p.days;
    m_ticks = p.ticks;
    m_refByDay = p.refByDay;
}

QList<Bar> ChartSnapshot::minuteBarsOf(QDate tradingDay) const
{
    const qint64 jd = tradingDay.toJulianDay();
    QList<Bar> out;
    for (auto it = m_minutes.crbegin(); it != m_minutes.crend(); ++it) {
        if (it->tradingDay == jd)
            out.prepend(*it);
        else if (it->tradingDay < jd)
            break;
    }
    if (m_minute.volume > 0 && m_minute.tradingDay == jd)
        out << m_minute;
    return out;
}

QList<Bar> ChartSnapshot::bars(BarKind kind, int minutes, int maxBars, const std::atomic_bool *cancel) const
{
    QList<Bar> out;
    auto merge = [&out](const Bar &b, bool startNew) {
        if (startNew || out.isEmpty()) {
            out << b;
            return;
        }
        Bar &a = out.last();
        a.high = std::max(a.high, b.high);
        a.low = std::min(a.low, b.low);
        a.close = b.close;
        a.volume += b.volume;
    };
    if (kind == BarKind::Minutes) {
        const int n = std::max(1, minutes);
        // The completed minutes and then the one being built, without copying the list.
        const qsizetype size = m_minutes.size() + (m_minute.volume > 0 ? 1 : 0);
        auto at = [&](qsizetype k) -> const Bar & { return k < m_minutes.size() ? m_minutes[k] : m_minute; };
        // Only the tail is needed; aggregate a little more than asked to fill the first bucket.
        const qsizetype from = std::max<qsizetype>(0, size - qsizetype(maxBars + 2) * n);
        const bool plain = from < size && offsetSteady(at(from).time, at(size - 1).time);
        qint64 lastKey = -1;
        for (qsizetype k = from; k < size; ++k) {
            if (cancelledAt(cancel, k - from))
                return {};
            LocalStamp st;
            if (plain && splitDayCount(at(k).time, &st)) {
                const int minuteOfDay = st.ms / 60000;
                const qint64 key = st.date.toJulianDay() * 10000 + minuteOfDay / n;
                Bar b = at(k);
                if (key != lastKey)
                    b.time = joinDayCount(st.date, (minuteOfDay / n) * n * 60000);
                merge(b, key != lastKey);
                lastKey = key;
                continue;
            }
            const QDateTime t = fromDayCount(at(k).time);
            const qint64 key = t.date().toJulianDay() * 10000 + (t.time().hour() * 60 + t.time().minute()) / n;
            Bar b = at(k);
            if (key != lastKey) {
                const int bucketMinute = ((t.time().hour() * 60 + t.time().minute()) / n) * n;
                b.time = toDayCount(QDateTime(t.date(), QTime(bucketMinute / 60, bucketMinute % 60)));
            }
            merge(b, key != lastKey);
            lastKey = key;
        }
    } else {
        Bar today;
        if (m_open > 0) {
            today.time = toDayCount(QDateTime(m_tradingDay, QTime(0, 0)));
            today.open = m_open;
            today.high = m_high;
            today.low = m_low;
            today.close = m_last;
            today.volume = m_totalVolume;
        }
        const qsizetype size = m_days.size() + (m_open > 0 ? 1 : 0);
        auto at = [&](qsizetype k) -> const Bar & { return k < m_days.size() ? m_days[k] : today; };
        const bool plain = size > 0 && offsetSteady(at(0).time, at(size - 1).time);
        qint64 lastKey = -1;
        for (qsizetype k = 0; k < size; ++k) {
            if (cancelledAt(cancel, k))
                return {};
            const Bar &b = at(k);
            LocalStamp st;
            const QDate d = plain && splitDayCount(b.time, &st) ? st.date : fromDayCount(b.time).date();
            qint64 key = d.toJulianDay();
            if (kind == BarKind::Week) {
                int year = 0;
                const int week = d.weekNumber(&year);
                key = qint64(year) * 100 + week;
            } else if (kind == BarKind::Month) {
                key = qint64(d.year()) * 100 + d.month();
            }
            merge(b, key != lastKey);
            lastKey = key;
        }
    }
    if (out.size() > maxBars)
        out = out.mid(out.size() - maxBars);
    return out;
}

QList<Tick> ChartSnapshot::ticksFrom(QDate date, QTime from, int maxTicks, int *refPrice, const std::atomic_bool *cancel) const
{
    const double start = toDayCount(QDateTime(date, from.isValid() ? from : QTime(0, 0)));
    const double end = toDayCount(QDateTime(date.addDays(1), QTime(0, 0)));
    QList<Tick> out;
    const qint64 today = m_tradingDay.toJulianDay();
    // Earlier trading days are replayed from their minute bars, one tick per minute.
    qsizetype row = 0;
    for (const Bar &b : m_minutes) {
        if (cancelledAt(cancel, ++row))
            return {};
        if (b.tradingDay == today || b.time < start - 1.0 / 1440 || b.time >= end)
            continue;
        const double t = b.time + 59.0 / 86400.0;
        if (t >= start && t < end)
            out << Tick{t, b.close, b.volume};
        if (out.size() >= maxTicks)
            break;
    }
    for (const Tick &t : m_ticks) {
        if (out.size() >= maxTicks)
            break;
        if (cancelledAt(cancel, ++row))
            return {};
        if (t.time >= start && t.time < end)
            out << t;
    }
    if (refPrice) {
        // The calendar of a class needs nothing of the catalogue but the class.
        const QDate day = out.isEmpty() ? m_tradingDay : Catalogue().tradingDayAt(m_class, fromDayCount(out.first().time));
        *refPrice = m_refByDay.value(day.toJulianDay(), m_ref);
    }
    return out;
}
