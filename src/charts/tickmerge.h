#pragma once

#include "charts/charttypes.h"

#include <QString>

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
    Skipped,  // empty bar list or blank class code
    Updated,  // the last bar took the tick
    Appended, // a new bar was started
};

// Whether a quote belongs to the last bar: only the one calendar field of the period is compared
// (minute slot of the hour, hour of the day, day of the month, week of the year, month of the year),
// never the full date. Day charts compare the quote's trading date, the others its trade time.
bool tickBelongsToBar(BarPeriod period, const KBar &last, const TickQuote &quote);

// Merges one quote into the bar list; the caller redraws when the result is not Skipped.
MergeResult mergeTickIntoBars(std::vector<KBar> &bars, BarPeriod period, const TickQuote &quote);
