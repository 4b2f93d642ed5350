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
    tailValid = false;
}

void IndicatorArrays::prepareScratch(size_t n)
{
    for (auto &v : m_scratch) {
        if (v.size() < n)
            v.resize(n);
        std::fill_n(v.begin(), n, 0.0);
    }
}

void IndicatorArrays::reopen(size_t from, size_t n, double fill, bool withScratch)
{
    for (auto &v : m_values) {
        if (v.size() < n)
            v.resize(n);
        std::fill(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(n), fill);
    }
    for (auto &v : m_scratch) {
        if (!withScratch)
            break;
        if (v.size() < n)
            v.resize(n);
        std::fill(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(n), 0.0);
    }
    m_size = n;
}

namespace {
bool sameBar(const KBar &a, const KBar &b)
{
    return a.time == b.time && a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close
        && a.volume == b.volume;
}

void keepTailBars(BarSpan bars, IndicatorArrays &out)
{
    const size_t n = bars.size();
    out.tailBars[0] = n >= 2 ? bars[n - 2] : KBar();
    out.tailBars[1] = n >= 1 ? bars[n - 1] : KBar();
}

void takeIn(IndicatorCarry &c, double v)
{
    c.hi = std::max(c.hi, v);
    c.lo = std::min(c.lo, v);
}

// Sum of field f over bars max(0, from - n) .. from - 1: a running window sum as it stands before
// bar from, so that a run can start anywhere with the same integer sums.
template <typename Field>
int64_t windowSumBefore(BarSpan bars, size_t from, int n, Field f)
{
    int64_t sum = 0;
    for (size_t j = from > size_t(n) ? from - size_t(n) : 0; j < from; ++j)
        sum += f(bars[j]);
    return sum;
}

// Mean of the last n values of field f ending at bar i (i >= n - 1), by a running sum.
template <typename Field>
void rollingMean(BarSpan bars, int n, double *out, Field f, size_t from, size_t to)
{
    if (n < 1)
        return; // stays at the mark
    int64_t sum = windowSumBefore(bars, from, n, f);
    for (size_t i = from; i < to; ++i) {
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

// Each run below computes bars from .. to - 1, reading earlier bars' values and out.carry.

void runKD(BarSpan bars, int kPeriod, int dPeriod, IndicatorArrays &out, size_t from, size_t to)
{
    constexpr int Window = 9;
    double *rsv = out[Slot::RSV];
    double *k = out[Slot::K];
    double *d = out[Slot::D];
    const size_t kStart = size_t(std::max(kPeriod, 0));
    const size_t dStart = size_t(std::max(dPeriod, 0));
    double &prevK = out.carry.v[0];
    double &prevD = out.carry.v[1];
    for (size_t i = from; i < to; ++i) {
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

void runMACD(BarSpan bars, int a, int b, int c, IndicatorArrays &out, size_t from, size_t to)
{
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
    for (size_t i = from; i < to; ++i) {
        const KBar &bar = bars[i];
        di[i] = (double(bar.high) + bar.low + 2.0 * bar.close) / 4.0;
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

// UP and DN live in the carry.
void rsiLine(BarSpan bars, int n, double *rsi, double &UP, double &DN, size_t from, size_t to)
{
    if (n < 1)
        return;
    auto up = [&](size_t i) { return std::max(0, bars[i].close - bars[i - 1].close); };
    auto dn = [&](size_t i) { return std::max(0, bars[i - 1].close - bars[i].close); };
    for (size_t i = std::max(from, size_t(n)); i < to; ++i) {
        if (i == size_t(n)) {
            // The seed; no value at bar n itself.
            double sumUp = 0, sumDn = 0;
            for (size_t j = 1; j <= size_t(n); ++j) {
                sumUp += up(j);
                sumDn += dn(j);
            }
            UP = sumUp / n;
            DN = sumDn / n;
            continue;
        }
        UP = (up(i) + (n - 1) * UP) / n;
        DN = (dn(i) + (n - 1) * DN) / n;
        const double total = UP + DN;
        rsi[i] = total != 0.0 ? UP / total * 100.0 : 0.0;
    }
}

void biasLine(BarSpan bars, int n, double *bias, IndicatorCarry &c, size_t from, size_t to)
{
    if (n < 1)
        return;
    int64_t sum = windowSumBefore(bars, from, n, closeOf);
    for (size_t i = from; i < to; ++i) {
        sum += bars[i].close;
        if (i >= size_t(n))
            sum -= bars[i - size_t(n)].close;
        if (i < size_t(n))
            continue;
        const double ma = double(sum) / n;
        if (ma == 0.0)
            continue;
        bias[i] = (bars[i].close - ma) * 100.0 / ma;
        takeIn(c, bias[i]);
    }
}

void runWMS(BarSpan bars, int n, IndicatorArrays &out, size_t from, size_t to)
{
    if (n < 1)
        return;
    double *wms = out[Slot::WMS];
    for (size_t i = std::max(from, size_t(n)); i < to; ++i) {
        double hi, lo;
        closeExtremes(bars, i, n, hi, lo);
        if (hi == lo)
            continue;
        wms[i] = (bars[i].close - hi) * 100.0 / (hi - lo) + 100.0;
    }
}

void runDMI(BarSpan bars, int n, IndicatorArrays &out, size_t from, size_t to)
{
    if (n < 1)
        return;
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

    // The window sums as they stand before bar from (the scratch values are whole numbers).
    int64_t sumP = 0, sumM = 0, sumT = 0;
    for (size_t j = from > size_t(n) ? from - size_t(n) : 0; j < from; ++j) {
        sumP += int64_t(pdm[j]);
        sumM += int64_t(mdm[j]);
        sumT += int64_t(tr[j]);
    }
    double prevDx = from > 0 ? dx[from - 1] : 0.0;
    double prevAdx = from > 0 ? adx[from - 1] : 0.0;
    for (size_t i = from; i < to; ++i) {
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
            takeIn(out.carry, diPlus[i]);
            takeIn(out.carry, diMinus[i]);
        }
        dx[i] = prevDx;
        prevAdx = prevAdx + (prevDx - prevAdx) / n;
        adx[i] = prevAdx;
        takeIn(out.carry, adx[i]);
    }
}

// The mark each kind's arrays hold where there is no value.
double fillOf(PaneKind kind)
{
    switch (kind) {
    case PaneKind::KD: return -1.0;
    case PaneKind::MACD:
    case PaneKind::RSI: return 0.0;
    default: return NoValue;
    }
}

// Refills bars from .. n - 1 with the kind's marks.
void reopenFor(PaneKind kind, IndicatorArrays &out, size_t from, size_t n)
{
    out.reopen(from, n, fillOf(kind), kind == PaneKind::DMI);
    if (kind == PaneKind::DMI) {
        std::fill(out[Slot::ADX] + from, out[Slot::ADX] + n, 0.0);
        std::fill(out[Slot::DX] + from, out[Slot::DX] + n, 0.0);
    }
}

void runKind(PaneKind kind, BarSpan bars, const int *p, IndicatorArrays &out, size_t from, size_t to)
{
    switch (kind) {
    case PaneKind::None: break;
    case PaneKind::Candles:
        rollingMean(bars, p[0], out[Slot::MA1], closeOf, from, to);
        rollingMean(bars, p[1], out[Slot::MA2], closeOf, from, to);
        rollingMean(bars, p[2], out[Slot::MA3], closeOf, from, to);
        break;
    case PaneKind::Volume: rollingMean(bars, p[0], out[Slot::VolumeAvg], volumeOf, from, to); break;
    case PaneKind::KD: runKD(bars, p[0], p[1], out, from, to); break;
    case PaneKind::MACD: runMACD(bars, p[0], p[1], p[2], out, from, to); break;
    case PaneKind::RSI:
        rsiLine(bars, p[0], out[Slot::RSI1], out.carry.v[0], out.carry.v[1], from, to);
        rsiLine(bars, p[1], out[Slot::RSI2], out.carry.v[2], out.carry.v[3], from, to);
        break;
    case PaneKind::BIAS:
        biasLine(bars, p[0], out[Slot::BIAS1], out.carry, from, to);
        biasLine(bars, p[1], out[Slot::BIAS2], out.carry, from, to);
        break;
    case PaneKind::WMS: runWMS(bars, p[0], out, from, to); break;
    case PaneKind::DMI: runDMI(bars, p[0], out, from, to); break;
    }
}

// Hands the range what the pane's axis rules expect of each kind.
void finishRange(PaneKind kind, size_t count, const IndicatorArrays &out, ValueRange &range)
{
    if (kind == PaneKind::MACD && count > 0)
        range.min = ValueRange::ResetMin;
    if (kind == PaneKind::BIAS || kind == PaneKind::DMI) {
        range.max = std::max(range.max, out.carry.hi);
        range.min = std::min(range.min, out.carry.lo);
    }
}

void computeFull(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                 ValueRange &range)
{
    const size_t count = bars.size();
    out.prepare(count, fillOf(kind));
    if (kind == PaneKind::DMI) {
        std::fill_n(out[Slot::ADX], count, 0.0);
        std::fill_n(out[Slot::DX], count, 0.0);
        out.prepareScratch(count);
    }
    out.carry = IndicatorCarry();
    if (kind == PaneKind::KD)
        out.carry.v[0] = out.carry.v[1] = -1.0; // the marks before each line starts
    // Kept as it stands before the last bar, where a tail update starts again.
    const size_t last = count > 0 ? count - 1 : 0;
    runKind(kind, bars, periods.p, out, 0, last);
    out.carryBeforeLast = out.carry;
    runKind(kind, bars, periods.p, out, last, count);
    finishRange(kind, count, out, range);
    out.tailValid = true;
    out.tailKind = kind;
    out.tailPeriods = periods;
    keepTailBars(bars, out);
}
} // namespace

void computeMovingAverages(BarSpan bars, int n1, int n2, int n3, IndicatorArrays &out)
{
    ValueRange unused;
    computeFull(PaneKind::Candles, bars, {{n1, n2, n3}}, out, unused);
}

void computeVolumeAverage(BarSpan bars, int n, IndicatorArrays &out)
{
    ValueRange unused;
    computeFull(PaneKind::Volume, bars, {{n, 0, 0}}, out, unused);
}

void computeKD(BarSpan bars, int kPeriod, int dPeriod, IndicatorArrays &out)
{
    ValueRange unused;
    computeFull(PaneKind::KD, bars, {{kPeriod, dPeriod, 0}}, out, unused);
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
    computeFull(PaneKind::MACD, bars, {{a, b, c}}, out, range);
}

void computeRSI(BarSpan bars, int n1, int n2, IndicatorArrays &out)
{
    ValueRange unused;
    computeFull(PaneKind::RSI, bars, {{n1, n2, 0}}, out, unused);
}

void computeBIAS(BarSpan bars, int n1, int n2, IndicatorArrays &out, ValueRange &range)
{
    computeFull(PaneKind::BIAS, bars, {{n1, n2, 0}}, out, range);
}

void computeWMS(BarSpan bars, int n, IndicatorArrays &out)
{
    ValueRange unused;
    computeFull(PaneKind::WMS, bars, {{n, 0, 0}}, out, unused);
}

void computeDMI(BarSpan bars, int n, IndicatorArrays &out, ValueRange &range)
{
    computeFull(PaneKind::DMI, bars, {{n, 0, 0}}, out, range);
}

void computeIndicator(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                      ValueRange &range)
{
    if (kind == PaneKind::None)
        return;
    computeFull(kind, bars, periods, out, range);
}

void updateIndicatorTail(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                         ValueRange &range)
{
    const size_t count = bars.size();
    const bool sameLength = count == out.size();
    const bool appended = count == out.size() + 1;
    if (kind == PaneKind::None || !out.tailValid || out.tailKind != kind || !(out.tailPeriods == periods)
        || out.size() == 0 || !(sameLength || appended)
        || (count >= 2 && !sameBar(bars[count - 2], out.tailBars[sameLength ? 0 : 1]))) {
        computeIndicator(kind, bars, periods, out, range);
        return;
    }
    // Left unusable should anything below throw.
    out.tailValid = false;
    if (sameLength)
        out.carry = out.carryBeforeLast; // the last bar is computed again
    else
        out.carryBeforeLast = out.carry;
    reopenFor(kind, out, count - 1, count);
    runKind(kind, bars, periods.p, out, count - 1, count);
    finishRange(kind, count, out, range);
    keepTailBars(bars, out);
    out.tailValid = true;
}
