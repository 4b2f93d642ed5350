#include "charts/tickmerge.h"

#include <QDate>

#include <algorithm>
#include <cstdint>

namespace {
int slotLength(BarPeriod period)
{
    switch (period) {
    case tt5Minute: return 5;
    case tt10Minute: return 10;
    case tt15Minute: return 15;
    case tt30Minute: return 30;
    default: return 1;
    }
}

int isoWeek(double days)
{
    const DayCountFields f = SplitDayCount(days);
    return QDate(f.year, f.month, f.day).weekNumber();
}
} // namespace

bool TickBelongsToBar(BarPeriod period, const KBar &last, const TickQuote &quote)
{
    switch (period) {
    case tt1Minute:
    case tt5Minute:
    case tt10Minute:
    case tt15Minute:
    case tt30Minute: {
        const int len = slotLength(period);
        return SplitDayCount(quote.tradeTime).minute / len == SplitDayCount(last.time).minute / len;
    }
    case tt60Minute:
        return SplitDayCount(quote.tradeTime).hour == SplitDayCount(last.time).hour;
    case ttDay:
        return SplitDayCount(quote.tradingDate).day == SplitDayCount(last.time).day;
    case ttWeek:
        return isoWeek(quote.tradingDate) == isoWeek(last.time);
    case ttMonth:
        return SplitDayCount(quote.tradingDate).month == SplitDayCount(last.time).month;
    }
    return false;
}

MergeResult MergeTickIntoBars(std::vector<KBar> &bars, BarPeriod period, const TickQuote &quote)
{
    if (bars.empty() || quote.classCode.trimmed().isEmpty())
        return MergeResult::Skipped;
    KBar &last = bars.back();
    if (TickBelongsToBar(period, last, quote)) {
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
