#include "charts/tickmerge.h"

#include <QDate>

#include <algorithm>
#include <cstdint>

namespace {
int slotLength(BarPeriod period)
{
    switch (period) {
    case BarPeriod::FiveMinutes: return 5;
    case BarPeriod::TenMinutes: return 10;
    case BarPeriod::FifteenMinutes: return 15;
    case BarPeriod::ThirtyMinutes: return 30;
    default: return 1;
    }
}

int isoWeek(double days)
{
    const DayCountFields f = splitDayCount(days);
    return QDate(f.year, f.month, f.day).weekNumber();
}
} // namespace

bool tickBelongsToBar(BarPeriod period, const KBar &last, const TickQuote &quote)
{
    switch (period) {
    case BarPeriod::OneMinute:
    case BarPeriod::FiveMinutes:
    case BarPeriod::TenMinutes:
    case BarPeriod::FifteenMinutes:
    case BarPeriod::ThirtyMinutes: {
        const int len = slotLength(period);
        return splitDayCount(quote.tradeTime).minute / len == splitDayCount(last.time).minute / len;
    }
    case BarPeriod::SixtyMinutes:
        return splitDayCount(quote.tradeTime).hour == splitDayCount(last.time).hour;
    case BarPeriod::Day:
        return splitDayCount(quote.tradingDate).day == splitDayCount(last.time).day;
    case BarPeriod::Week:
        return isoWeek(quote.tradingDate) == isoWeek(last.time);
    case BarPeriod::Month:
        return splitDayCount(quote.tradingDate).month == splitDayCount(last.time).month;
    }
    return false;
}

MergeResult mergeTickIntoBars(std::vector<KBar> &bars, BarPeriod period, const TickQuote &quote)
{
    if (bars.empty() || quote.classCode.trimmed().isEmpty())
        return MergeResult::Skipped;
    KBar &last = bars.back();
    if (tickBelongsToBar(period, last, quote)) {
        last.high = std::max(last.high, quote.lastPrice);
        last.low = std::min(last.low, quote.lastPrice);
        last.close = quote.lastPrice;
        // Saturate rather than wrap on absurd volumes.
        const int64_t vol = int64_t(last.volume) + quote.tickVolume;
        last.volume = int32_t(std::clamp<int64_t>(vol, INT32_MIN, INT32_MAX));
        return MergeResult::Updated;
    }
    KBar bar;
    bar.time = quote.tradeTime;
    bar.open = bar.high = bar.low = bar.close = quote.lastPrice;
    bar.volume = quote.tickVolume;
    bars.push_back(bar);
    return MergeResult::Appended;
}
