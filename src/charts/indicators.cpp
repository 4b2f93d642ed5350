#include "charts/indicators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

void IndicatorArrays::prepare(size_t n, double fill)
{
    for (auto &v : m_values) {
        if (v.size() < n)
            v.resize(n);
        std::fill_n(v.begin(), n, fill);
    }
    m_size = n;
}

void IndicatorArrays::prepareScratch(size_t n)
{
    for (auto &v : m_scratch) {
        if (v.size() < n)
            v.resize(n);
        std::fill_n(v.begin(), n, 0.0);
    }
}

namespace {
// Mean of the last n values of field f ending at bar i (i >= n - 1), by a running sum.
template <typename Field>
void rollingMean(BarSpan bars, int n, double *out, Field f)
{
    const size_t count = bars.size();
    if (n < 1)
        return; // stays at the mark
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += f(bars[i]);
        if (i >= size_t(n))
            sum -= f(bars[i - size_t(n)]);
        // From the first bar whose window is full.
        if (i + 1 >= size_t(n))
            out[i] = double(sum) / n;
    }
}

int64_t closeOf(const KBar &b) { return b.close; }
int64_t volumeOf(const KBar &b) { return b.volume; }

// Highest and lowest close over bars max(0, i - n + 1) .. i.
void closeExtremes(BarSpan bars, size_t i, int n, double &hi, double &lo)
{
    const size_t first = i + 1 >= size_t(n) ? i + 1 - size_t(n) : 0;
    int32_t h = bars[first].close;
    int32_t l = h;
    for (size_t j = first + 1; j <= i; ++j) {
        h = std::max(h, bars[j].close);
        l = std::min(l, bars[j].close);
    }
    hi = h;
    lo = l;
}
} // namespace

void computeMovingAverages(BarSpan bars, int n1, int n2, int n3, IndicatorArrays &out)
{
    out.prepare(bars.size(), NoValue);
    rollingMean(bars, n1, out[Slot::MA1], closeOf);
    rollingMean(bars, n2, out[Slot::MA2], closeOf);
    rollingMean(bars, n3, out[Slot::MA3], closeOf);
}

void computeVolumeAverage(BarSpan bars, int n, IndicatorArrays &out)
{
    out.prepare(bars.size(), NoValue);
    rollingMean(bars, n, out[Slot::VolumeAvg], volumeOf);
}

void computeKD(BarSpan bars, int kPeriod, int dPeriod, IndicatorArrays &out)
{
    constexpr int Window = 9;
    const size_t count = bars.size();
    out.prepare(count, -1.0);
    double *rsv = out[Slot::RSV];
    double *k = out[Slot::K];
    double *d = out[Slot::D];
    const size_t kStart = size_t(std::max(kPeriod, 0));
    const size_t dStart = size_t(std::max(dPeriod, 0));
    // The -1 marks before each line starts act as the previous value of its first point.
    double prevK = -1.0;
    double prevD = -1.0;
    for (size_t i = 0; i < count; ++i) {
        bool valid = true;
        rsv[i] = 0.0;
        if (i >= size_t(Window)) {
            double hi, lo;
            closeExtremes(bars, i, Window, hi, lo);
            if (hi == lo) {
                valid = false; // flat window: a gap here, the recursion carries on from the last value
                rsv[i] = NoValue;
            } else {
                rsv[i] = (bars[i].close - lo) * 100.0 / (hi - lo);
            }
        }
        if (i >= kStart) {
            if (valid) {
                prevK = prevK * 2.0 / 3.0 + rsv[i] / 3.0;
                k[i] = prevK;
            } else {
                k[i] = NoValue;
            }
        }
        if (i >= dStart) {
            if (valid && i >= kStart) {
                prevD = prevD * 2.0 / 3.0 + k[i] / 3.0;
                d[i] = prevD;
            } else if (!valid) {
                d[i] = NoValue;
            } else {
                // K has not started yet: its -1 mark feeds D.
                prevD = prevD * 2.0 / 3.0 + k[i] / 3.0;
                d[i] = prevD;
            }
        }
    }
}

MacdStarts macdStarts(int a, int b, int c)
{
    MacdStarts s;
    if (a < 1 || b < 1)
        return s;
    s.dif = size_t(std::max(a, b));
    if (c >= 1)
        s.signal = std::max(s.dif, size_t(c));
    return s;
}

void computeMACD(BarSpan bars, int a, int b, int c, IndicatorArrays &out, ValueRange &range)
{
    const size_t count = bars.size();
    // Zero before each line starts; the pane shows gaps there.
    out.prepare(count, 0.0);
    double *di = out[Slot::DI];
    double *ema1 = out[Slot::EMA1];
    double *ema2 = out[Slot::EMA2];
    double *dif = out[Slot::DIF];
    double *macd = out[Slot::MACD];
    const MacdStarts starts = macdStarts(a, b, c);
    // Each recursion is seeded with its first value (its input at its first bar), so that the lines
    // do not climb out of zero for the first hundred bars.
    auto ema = [](double *e, size_t i, size_t start, int n, double input) {
        e[i] = i == start ? input : ((n - 1) * e[i - 1] + 2.0 * input) / (n + 1);
    };
    for (size_t i = 0; i < count; ++i) {
        const KBar &bar = bars[i];
        di[i] = (double(bar.high) + bar.low + 2.0 * bar.close) / 4.0;
        if (i == 0)
            range.min = ValueRange::ResetMin;
        if (a >= 1 && i >= size_t(a))
            ema(ema1, i, size_t(a), a, di[i]);
        if (b >= 1 && i >= size_t(b))
            ema(ema2, i, size_t(b), b, di[i]);
        if (i >= starts.dif)
            dif[i] = ema1[i] - ema2[i];
        if (i >= starts.signal)
            ema(macd, i, starts.signal, c, dif[i]);
    }
}

namespace {
void rsiLine(BarSpan bars, int n, double *rsi)
{
    const size_t count = bars.size();
    if (n < 1 || count <= size_t(n))
        return;
    auto up = [&](size_t i) { return std::max(0, bars[i].close - bars[i - 1].close); };
    auto dn = [&](size_t i) { return std::max(0, bars[i - 1].close - bars[i].close); };
    double sumUp = 0, sumDn = 0;
    for (size_t j = 1; j <= size_t(n); ++j) {
        sumUp += up(j);
        sumDn += dn(j);
    }
    double UP = sumUp / n;
    double DN = sumDn / n;
    // No value at bar n itself.
    for (size_t i = size_t(n) + 1; i < count; ++i) {
        UP = (up(i) + (n - 1) * UP) / n;
        DN = (dn(i) + (n - 1) * DN) / n;
        const double total = UP + DN;
        rsi[i] = total != 0.0 ? UP / total * 100.0 : 0.0;
    }
}
} // namespace

void computeRSI(BarSpan bars, int n1, int n2, IndicatorArrays &out)
{
    // 0 is the gap of these lines.
    out.prepare(bars.size(), 0.0);
    rsiLine(bars, n1, out[Slot::RSI1]);
    rsiLine(bars, n2, out[Slot::RSI2]);
}

namespace {
void biasLine(BarSpan bars, int n, double *bias, ValueRange &range)
{
    const size_t count = bars.size();
    if (n < 1)
        return;
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bars[i].close;
        if (i >= size_t(n))
            sum -= bars[i - size_t(n)].close;
        if (i < size_t(n))
            continue;
        const double ma = double(sum) / n;
        if (ma == 0.0)
            continue;
        bias[i] = (bars[i].close - ma) * 100.0 / ma;
        range.takeIn(bias[i]);
    }
}
} // namespace

void computeBIAS(BarSpan bars, int n1, int n2, IndicatorArrays &out, ValueRange &range)
{
    out.prepare(bars.size(), NoValue);
    biasLine(bars, n1, out[Slot::BIAS1], range);
    biasLine(bars, n2, out[Slot::BIAS2], range);
}

void computeWMS(BarSpan bars, int n, IndicatorArrays &out)
{
    const size_t count = bars.size();
    out.prepare(count, NoValue);
    if (n < 1)
        return;
    double *wms = out[Slot::WMS];
    for (size_t i = size_t(n); i < count; ++i) {
        double hi, lo;
        closeExtremes(bars, i, n, hi, lo);
        if (hi == lo)
            continue;
        wms[i] = (bars[i].close - hi) * 100.0 / (hi - lo) + 100.0;
    }
}

void computeDMI(BarSpan bars, int n, IndicatorArrays &out, ValueRange &range)
{
    const size_t count = bars.size();
    out.prepare(count, NoValue);
    std::fill_n(out[Slot::ADX], count, 0.0);
    std::fill_n(out[Slot::DX], count, 0.0);
    if (n < 1 || count == 0)
        return;
    out.prepareScratch(count);
    double *pdm = out.scratch(0);
    double *mdm = out.scratch(1);
    double *tr = out.scratch(2);
    double *sp = out.scratch(3);
    double *sm = out.scratch(4);
    double *st = out.scratch(5);
    double *diPlus = out[Slot::DIPlus];
    double *diMinus = out[Slot::DIMinus];
    double *adx = out[Slot::ADX];
    double *dx = out[Slot::DX];

    int64_t sumP = 0, sumM = 0, sumT = 0;
    double prevDx = 0.0;
    double prevAdx = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const KBar &bar = bars[i];
        int64_t p = 0, m = 0;
        if (i > 0) {
            const KBar &prev = bars[i - 1];
            if (bar.high > prev.high)
                p = int64_t(bar.high) - prev.high;
            if (prev.low > bar.low)
                m = int64_t(prev.low) - bar.low;
        }
        if (p < m)
            p = 0;
        else if (m < p)
            m = 0;
        else
            p = m = 0;
        const int64_t prevClose = i > 0 ? bars[i - 1].close : bar.close;
        const int64_t t = std::max<int64_t>({int64_t(bar.high) - bar.low, std::llabs(bar.high - prevClose),
                                             std::llabs(bar.low - prevClose)});
        pdm[i] = double(p);
        mdm[i] = double(m);
        tr[i] = double(t);

        // Sums over the bars that exist, always divided by the full period.
        sumP += p;
        sumM += m;
        sumT += t;
        if (i >= size_t(n)) {
            sumP -= int64_t(pdm[i - size_t(n)]);
            sumM -= int64_t(mdm[i - size_t(n)]);
            sumT -= int64_t(tr[i - size_t(n)]);
        }
        sp[i] = double(sumP) / n;
        sm[i] = double(sumM) / n;
        st[i] = double(sumT) / n;

        if (st[i] != 0.0) {
            diPlus[i] = sp[i] / st[i] * 100.0;
            diMinus[i] = sm[i] / st[i] * 100.0;
            const double sum = diPlus[i] + diMinus[i];
            // Without a new DX the recursion keeps the last one.
            if (sum != 0.0)
                prevDx = std::fabs(diPlus[i] - diMinus[i]) / sum * 100.0;
            range.takeIn(diPlus[i]);
            range.takeIn(diMinus[i]);
        }
        dx[i] = prevDx;
        prevAdx = prevAdx + (prevDx - prevAdx) / n;
        adx[i] = prevAdx;
        range.takeIn(adx[i]);
    }
}

void computeIndicator(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                      ValueRange &range)
{
    const int *p = periods.p;
    switch (kind) {
    case PaneKind::None: break;
    case PaneKind::Candles: computeMovingAverages(bars, p[0], p[1], p[2], out); break;
    case PaneKind::Volume: computeVolumeAverage(bars, p[0], out); break;
    case PaneKind::KD: computeKD(bars, p[0], p[1], out); break;
    case PaneKind::MACD: computeMACD(bars, p[0], p[1], p[2], out, range); break;
    case PaneKind::RSI: computeRSI(bars, p[0], p[1], out); break;
    case PaneKind::BIAS: computeBIAS(bars, p[0], p[1], out, range); break;
    case PaneKind::WMS: computeWMS(bars, p[0], out); break;
    case PaneKind::DMI: computeDMI(bars, p[0], out, range); break;
    }
}
