#pragma once

#include "charts/charttypes.h"

#include <QDate>
#include <QTime>

#include <initializer_list>
#include <vector>

// Day count of a local date and time, as the bar records carry it.
inline double dayCount(int y, int mo, int d, int h = 0, int mi = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 60 + mi) / 1440.0;
}

inline KBar bar(double time, int open, int high, int low, int close, int volume = 100)
{
    KBar b;
    b.time = time;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = volume;
    return b;
}

// One bar per minute from 2026-03-02 09:00, each with high/low one point around open and close.
inline std::vector<KBar> barsFromCloses(std::initializer_list<int> closes)
{
    std::vector<KBar> bars;
    int prev = closes.size() ? *closes.begin() : 0;
    int i = 0;
    for (int c : closes) {
        const int o = prev;
        bars.push_back(bar(dayCount(2026, 3, 2, 9, 0) + i / 1440.0, o, std::max(o, c) + 1, std::min(o, c) - 1, c));
        prev = c;
        ++i;
    }
    return bars;
}

inline std::vector<KBar> barsFromCloses(const std::vector<int> &closes)
{
    std::vector<KBar> bars;
    int prev = closes.empty() ? 0 : closes.front();
    for (size_t i = 0; i < closes.size(); ++i) {
        const int c = closes[i];
        const int o = prev;
        bars.push_back(bar(dayCount(2026, 3, 2, 9, 0) + double(i) / 1440.0, o, std::max(o, c) + 1, std::min(o, c) - 1, c));
        prev = c;
    }
    return bars;
}
