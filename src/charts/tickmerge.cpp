#include "charts/tickmerge.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {
int slotMinutes(BarPeriod period)
{
    switch (period) {
    case BarPeriod::OneMinute: return 1;
    case BarPeriod::FiveMinutes: return 5;
    case BarPeriod::TenMinutes: return 10;
    case BarPeriod::FifteenMinutes: return 15;
    case BarPeriod::ThirtyMinutes: return 30;
    case BarPeriod::SixtyMinutes: return 60;
    default: return 0;
    }
}

// Whole seconds first: a time stored as a day count is rarely exact, and 09:00 must not become 08:59.
int64_t minuteOf(double days) { return int64_t(std::floor(std::llround(days * 86400.0) / 60.0)); }
int64_t dayOf(double days) { return int64_t(std::floor(std::llround(days * 86400.0) / 86400.0)); }

QDate dateOfDay(int64_t day) { return QDate(1899, 12, 30).addDays(day); }

int64_t calendarBucket(BarPeriod period, int64_t day)
{
    if (period == BarPeriod::Day)
        return day;
    const QDate d = dateOfDay(day);
    if (period == BarPeriod::Week) {
        int year = 0;
        const int week = d.weekNumber(&year);
        return int64_t(year) * 100 + week;
    }
    return int64_t(d.year()) * 100 + d.month();
}

// The trading date decides day, week and month; a quote without one falls back to its trade time.
int64_t tradingDayOf(const TickQuote &quote)
{
    return dayOf(quote.tradingDate > 0 ? quote.tradingDate : quote.tradeTime);
}
} // namespace

int64_t tickBucket(BarPeriod period, const TickQuote &quote)
{
    if (const int n = slotMinutes(period))
        return minuteOf(quote.tradeTime) / n * n;
    return calendarBucket(period, tradingDayOf(quote));
}

int64_t barBucket(BarPeriod period, const KBar &bar)
{
    if (const int n = slotMinutes(period))
        return minuteOf(bar.time) / n * n;
    return calendarBucket(period, dayOf(bar.time));
}

double bucketStartTime(BarPeriod period, const TickQuote &quote)
{
    if (slotMinutes(period))
        return double(tickBucket(period, quote)) / 1440.0;
    return double(tradingDayOf(quote));
}

bool tickBelongsToBar(BarPeriod period, const KBar &last, const TickQuote &quote)
{
    return tickBucket(period, quote) == barBucket(period, last);
}

MergeResult mergeTickIntoBars(std::vector<KBar> &bars, BarPeriod period, const TickQuote &quote)
{
    if (bars.empty() || quote.classCode.trimmed().isEmpty())
        return MergeResult::Skipped;
    KBar &last = bars.back();
    const int64_t tick = tickBucket(period, quote);
    const int64_t current = barBucket(period, last);
    // A late tick of a bar already closed changes nothing: the bars stay in time order.
    if (tick < current)
        return MergeResult::Skipped;
    if (tick == current) {
        last.high = std::max(last.high, quote.lastPrice);
        last.low = std::min(last.low, quote.lastPrice);
        last.close = quote.lastPrice;
        // Saturate rather than wrap on absurd volumes.
        const int64_t vol = int64_t(last.volume) + quote.tickVolume;
        last.volume = int32_t(std::clamp<int64_t>(vol, INT32_MIN, INT32_MAX));
        return MergeResult::Updated;
    }
    KBar bar;
    bar.time = bucketStartTime(period, quote);
    bar.open = bar.high = bar.low = bar.close = quote.lastPrice;
    bar.volume = quote.tickVolume;
    bars.push_back(bar);
    return MergeResult::Appended;
}
