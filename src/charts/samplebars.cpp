#include "charts/samplebars.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <random>

std::vector<KBar> generateSampleBars(int count, BarPeriod period, unsigned seed, int startPrice)
{
    std::vector<KBar> bars;
    if (count <= 0)
        return bars;
    bars.reserve(size_t(count));
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> uni(0.0, 1.0);

    static const int minutes[] = {1, 5, 10, 15, 30, 60};
    const bool intraday = period <= BarPeriod::SixtyMinutes;
    const int len = intraday ? minutes[int(period)] : 0;
    const double epochOffset = QDate(1899, 12, 30).daysTo(QDate(2026, 3, 2));
    double day = epochOffset;
    // Sessions open at 08:45; longer periods start on their first whole slot.
    const int sessionOpen = intraday ? (8 * 60 + 45 + len - 1) / len * len : 0;
    int minuteOfDay = sessionOpen;
    double price = startPrice;
    double drift = 0.0;
    const double scale = intraday ? 4.0 * std::sqrt(double(len)) : (period == BarPeriod::Day ? 90.0 : period == BarPeriod::Week ? 200.0 : 420.0);

    for (int i = 0; i < count; ++i) {
        // Slowly wandering trend so the moving averages have something to follow.
        drift = 0.97 * drift + 0.03 * step(rng) * scale * 0.6;
        const double open = price;
        double close = open + drift + step(rng) * scale;
        close = std::max(close, 100.0);
        const double hi = std::max(open, close) + std::fabs(step(rng)) * scale * 0.6;
        const double lo = std::max(1.0, std::min(open, close) - std::fabs(step(rng)) * scale * 0.6);
        KBar b;
        b.time = day + minuteOfDay / 1440.0;
        b.open = int(std::lround(open));
        b.close = int(std::lround(close));
        b.high = std::max({int(std::lround(hi)), b.open, b.close});
        b.low = std::min({int(std::lround(lo)), b.open, b.close});
        b.volume = int(200 + uni(rng) * 800 + std::fabs(close - open) * 12) * (intraday ? std::max(1, len / 5) : 40);
        bars.push_back(b);
        price = close;

        if (intraday) {
            minuteOfDay += len;
            if (minuteOfDay >= 13 * 60 + 45) {
                minuteOfDay = sessionOpen;
                day += 1;
                while (QDate(1899, 12, 30).addDays(qint64(day)).dayOfWeek() > 5)
                    day += 1;
            }
        } else {
            const int add = period == BarPeriod::Day ? 1 : period == BarPeriod::Week ? 7 : 30;
            day += add;
            while (period == BarPeriod::Day && QDate(1899, 12, 30).addDays(qint64(day)).dayOfWeek() > 5)
                day += 1;
            minuteOfDay = 0;
        }
    }
    return bars;
}
