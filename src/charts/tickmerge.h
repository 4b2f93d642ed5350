#pragma once

#include "charts/charttypes.h"

#include <QString>

#include <cstdint>
#include <vector>

// The fields of a live quote that the bar merge reads.
struct TickQuote
{
    QString classCode;
    double tradeTime = 0.0;
    double tradingDate = 0.0;
    int32_t lastPrice = 0;
    int32_t tickVolume = 0;
};

enum class MergeResult {
    Skipped,  // empty bar list, blank class code, or a tick older than the last bar
    Updated,  // the last bar took the tick
    Appended, // a new bar was started
};

// The bucket a bar or tick falls in, as an ordered key. Intraday periods: the start of the
// period's slot on the clock, in minutes since 1899-12-30 (slots divide the day, so a slot never
// holds two calendar dates, and no session shares a slot with another one). Day: the trading date;
// week: the ISO year and week of the trading date; month: its year and month. This is how the
// quote server builds the bars it sends, so a live bar and the same bar loaded later agree.
int64_t tickBucket(BarPeriod period, const TickQuote &quote);
int64_t barBucket(BarPeriod period, const KBar &bar);
// The time a new bar is stamped with: the slot start (intraday) or the trading date (midnight).
double bucketStartTime(BarPeriod period, const TickQuote &quote);

// Whether a quote belongs to the last bar: the same bucket.
bool tickBelongsToBar(BarPeriod period, const KBar &last, const TickQuote &quote);

// Merges one quote into the bar list; the caller redraws when the result is not Skipped.
MergeResult mergeTickIntoBars(std::vector<KBar> &bars, BarPeriod period, const TickQuote &quote);
