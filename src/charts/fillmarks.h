#pragma once

// The student's own fills on the candles: a small ▲ (buy) or ▼ (sell) at the fill price of the
// bar the fill happened in, from the order store and the closed-position store.

#include "charts/charttypes.h"

#include "protocol/records.h"
#include "protocol/recordstore.h"

#include <QString>

#include <vector>

struct FillMark
{
    int bar = -1;
    int32_t price = 0;
    bool buy = true;
};

// The trading date (day count) of a trade at time t, when the next trading date starts at the time
// of day dayChangeAt (a fraction of a day: the night session's start; negative: no night session,
// the calendar date). Weekends roll forward to Monday.
double tradingDateOf(double t, double dayChangeAt);

// The bar a fill at time t belongs to: the last bar that starts at or before it (on day, week and
// month bars, at or before its trading date); -1 before the first bar or after the bars' bucket
// has ended without a later bar.
int barOfTime(const std::vector<KBar> &bars, BarPeriod period, double t, double dayChangeAt = -1);

// Fills of one product: filled orders (fill price and completion time set), and the closing side
// of closed positions whose closing order is not in the order store. Side 1 buys.
std::vector<FillMark> fillMarks(const std::vector<KBar> &bars, BarPeriod period, const QString &productId,
                                const Store<OrderRecord> &orders, const Store<ClosedPositionRecord> &closed,
                                double dayChangeAt = -1);
