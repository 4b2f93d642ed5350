#pragma once

#include "charts/charttypes.h"

#include <cstdint>
#include <limits>

#include <span>
#include <vector>

// The usual "no value here" mark of the value arrays; KD uses negatives and RSI/ADX use 0 instead.
inline constexpr double NoValue = -9999.0;

// Value-axis extremes tracked while computing and plotting.
struct ValueRange
{
    static constexpr double ResetMax = 0.0;
    static constexpr double ResetMin = 999999.0;
    double max = ResetMax;
    double min = ResetMin;
    void reset()
    {
        max = ResetMax;
        min = ResetMin;
    }
    void takeIn(double v)
    {
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
};

// The periods a kind's computation reads, in series order of the kind.
struct IndicatorPeriods
{
    int p[3] = {0, 0, 0};
    bool operator==(const IndicatorPeriods &) const = default;
};

// What a recursion carries from one bar to the next beyond the value arrays, and the extremes of
// the values taken into the range so far.
struct IndicatorCarry
{
    double v[4] = {0, 0, 0, 0};
    double hi = -std::numeric_limits<double>::infinity();
    double lo = std::numeric_limits<double>::infinity();
};

// Per-bar value arrays of one pane. They grow with the bar list and keep their storage between
// computations, so a recompute allocates nothing once the list stops growing.
class IndicatorArrays
{
public:
    static constexpr int Count = 6;

    // Sizes the value arrays for n bars and fills them with the mark.
    void prepare(size_t n, double fill);
    // Sizes the scratch arrays (DMI temporaries) for n bars, zero-filled.
    void prepareScratch(size_t n);
    // Sizes the arrays for n bars and refills only bars from .. n - 1 (scratch too when asked).
    void reopen(size_t from, size_t n, double fill, bool withScratch);

    // Carry state of the tail update: current, and as it was before the last bar.
    IndicatorCarry carry;
    IndicatorCarry carryBeforeLast;
    // Set by computeIndicator: the kind and periods the arrays and carries belong to.
    bool tailValid = false;
    PaneKind tailKind = PaneKind::None;
    IndicatorPeriods tailPeriods;
    // The last two bars computed (index 1 the last): the bar before the one a tail update
    // computes must be one of them, unchanged.
    KBar tailBars[2];

    double *operator[](int k) { return m_values[k].data(); }
    const double *operator[](int k) const { return m_values[k].data(); }
    double *scratch(int k) { return m_scratch[k].data(); }
    size_t size() const { return m_size; }
    // The value k at bar i, or fallback when i lies outside the computed range.
    double at(int k, int i, double fallback) const
    {
        return (i >= 0 && size_t(i) < m_size) ? m_values[k][size_t(i)] : fallback;
    }

private:
    std::vector<double> m_values[Count];
    std::vector<double> m_scratch[Count];
    size_t m_size = 0;
};

// Which array of a kind holds what.
namespace Slot {
// PaneKind::Candles
inline constexpr int MA1 = 0, MA2 = 1, MA3 = 2;
// PaneKind::Volume
inline constexpr int VolumeAvg = 0;
// PaneKind::KD
inline constexpr int RSV = 0, K = 1, D = 2;
// PaneKind::MACD
inline constexpr int DI = 0, EMA1 = 1, EMA2 = 2, DIF = 3, MACD = 4;
// PaneKind::RSI
inline constexpr int RSI1 = 0, RSI2 = 1;
// PaneKind::BIAS
inline constexpr int BIAS1 = 0, BIAS2 = 1;
// PaneKind::WMS
inline constexpr int WMS = 0;
// PaneKind::DMI
inline constexpr int DIPlus = 0, DIMinus = 1, ADX = 2, DX = 3;
} // namespace Slot

using BarSpan = std::span<const KBar>;

// Every computation rewrites the arrays it uses for all bars and leaves a gap (the kind's no-value
// mark) at any bar where it would divide by zero. Moving averages start at the first bar whose
// window is full; the MACD recursions are seeded with their first values.
// Periods below 1 give gaps for the lines that use them (except KD, whose periods only set where
// each line starts).
void computeMovingAverages(BarSpan bars, int n1, int n2, int n3, IndicatorArrays &out);
void computeVolumeAverage(BarSpan bars, int n, IndicatorArrays &out);
void computeKD(BarSpan bars, int kPeriod, int dPeriod, IndicatorArrays &out);
// The first bars of DIF (where both averages exist) and of the signal line (MACD, and the
// histogram): SIZE_MAX when a period is below 1.
struct MacdStarts
{
    size_t dif = SIZE_MAX;
    size_t signal = SIZE_MAX;
};
MacdStarts macdStarts(int a, int b, int c);
// Resets range.min, as the pane's axis rules expect.
void computeMACD(BarSpan bars, int a, int b, int c, IndicatorArrays &out, ValueRange &range);
void computeRSI(BarSpan bars, int n1, int n2, IndicatorArrays &out);
// Takes every BIAS value into range.
void computeBIAS(BarSpan bars, int n1, int n2, IndicatorArrays &out, ValueRange &range);
void computeWMS(BarSpan bars, int n, IndicatorArrays &out);
// Takes DI+, DI- and ADX of every bar into range.
void computeDMI(BarSpan bars, int n, IndicatorArrays &out, ValueRange &range);

// Runs the computation of one kind (nothing for PaneKind::None).
void computeIndicator(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                      ValueRange &range);
// Same result as computeIndicator, computing only the last bar, when bars are the list of the last
// computeIndicator/updateIndicatorTail into out with only its last bar changed or one bar appended.
// Falls back to the full computation when out was computed for another kind, periods or length.
void updateIndicatorTail(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                         ValueRange &range);
