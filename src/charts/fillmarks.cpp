#include "charts/fillmarks.h"

#include "charts/tickmerge.h"

#include <QSet>

#include <algorithm>
#include <cmath>

double tradingDateOf(double t, double dayChangeAt)
{
    double day = std::floor(t);
    if (dayChangeAt < 0)
        return day;
    // From the night session's start the trade counts for the next trading date; the hours after
    // midnight already fall on it. A weekend is skipped (day count 0 was a Saturday).
    if (t - day >= dayChangeAt - 1e-9)
        day += 1;
    const int weekday = int(std::fmod(std::fmod(day, 7.0) + 7.0, 7.0)); // 0 Saturday
    if (weekday == 0)
        day += 2;
    else if (weekday == 1)
        day += 1;
    return day;
}

int barOfTime(const std::vector<KBar> &bars, BarPeriod period, double t, double dayChangeAt)
{
    if (bars.empty() || t <= 0)
        return -1;
    // Day, week and month bars are stamped with trading dates: a night fill is found by its own.
    const bool byTradingDate = period == BarPeriod::Day || period == BarPeriod::Week || period == BarPeriod::Month;
    const double key = byTradingDate ? tradingDateOf(t, dayChangeAt) : t;
    // Bars are in time order: the last one starting at or before the key.
    const auto it = std::upper_bound(bars.begin(), bars.end(), key, [](double v, const KBar &b) { return v < b.time; });
    if (it == bars.begin())
        return -1;
    const int i = int(it - bars.begin()) - 1;
    TickQuote q;
    q.tradeTime = t;
    q.tradingDate = key;
    // Past the bucket of the last bar there is no bar for it yet.
    if (i == int(bars.size()) - 1 && tickBucket(period, q) > barBucket(period, bars.back()))
        return -1;
    return i;
}

std::vector<FillMark> fillMarks(const std::vector<KBar> &bars, BarPeriod period, const QString &productId,
                                const Store<OrderRecord> &orders, const Store<ClosedPositionRecord> &closed,
                                double dayChangeAt)
{
    std::vector<FillMark> out;
    const QString id = productId.trimmed();
    if (id.isEmpty() || bars.empty())
        return out;
    QSet<int> seenOrders;
    for (int i = 0; i < orders.count(); ++i) {
        const OrderRecord r = orders.at(i);
        if (r.productId().trimmed() != id || r.fillPrice() <= 0 || r.completionTime() <= 0)
            continue;
        seenOrders.insert(r.orderNumber());
        const int bar = barOfTime(bars, period, r.completionTime(), dayChangeAt);
        if (bar >= 0)
            out.push_back({bar, r.fillPrice(), r.side() == 1});
    }
    for (int i = 0; i < closed.count(); ++i) {
        const ClosedPositionRecord r = closed.at(i);
        if (r.productId().trimmed() != id || r.closeFillPrice() <= 0 || seenOrders.contains(r.closeOrderNumber()))
            continue;
        const int bar = barOfTime(bars, period, r.closeTime(), dayChangeAt);
        // The closing trade is on the other side of the position.
        if (bar >= 0)
            out.push_back({bar, r.closeFillPrice(), r.side() != 1});
    }
    return out;
}
