#include "charts/chartseries.h"

#include <algorithm>
#include <cmath>

int ChartSeries::push(const ChartPoint &p)
{
    if (!m_points.empty() && p.x < m_points.back().x)
        m_sorted = false;
    if (qAlpha(p.color) != 0)
        m_pointColors = true;
    m_points.push_back(p);
    return int(m_points.size()) - 1;
}

int ChartSeries::add(double x, double y, QRgb color)
{
    ChartPoint p;
    p.x = x;
    p.y = y;
    p.color = color;
    return push(p);
}

int ChartSeries::addNull(double x)
{
    ChartPoint p;
    p.x = x;
    p.isNull = true;
    return push(p);
}

int ChartSeries::addCandle(double x, double open, double high, double low, double close)
{
    ChartPoint p;
    p.x = x;
    p.open = open;
    p.high = high;
    p.low = low;
    p.y = close;
    return push(p);
}

std::pair<int, int> ChartSeries::indexRange(double x0, double x1) const
{
    if (!m_sorted)
        return {0, count()};
    auto lo = std::lower_bound(m_points.begin(), m_points.end(), x0,
                               [](const ChartPoint &p, double v) { return p.x < v; });
    auto hi = std::upper_bound(lo, m_points.end(), x1, [](double v, const ChartPoint &p) { return v < p.x; });
    return {int(lo - m_points.begin()), int(hi - m_points.begin())};
}

int ChartSeries::nearestIndex(double x) const
{
    if (m_points.empty())
        return -1;
    if (!m_sorted) {
        int best = 0;
        for (int i = 1; i < count(); ++i) {
            if (std::fabs(m_points[size_t(i)].x - x) < std::fabs(m_points[size_t(best)].x - x))
                best = i;
        }
        return best;
    }
    auto it = std::lower_bound(m_points.begin(), m_points.end(), x,
                               [](const ChartPoint &p, double v) { return p.x < v; });
    if (it == m_points.end())
        return count() - 1;
    const int i = int(it - m_points.begin());
    if (i > 0 && std::fabs(m_points[size_t(i - 1)].x - x) <= std::fabs(it->x - x))
        return i - 1;
    return i;
}
