#pragma once

#include "charts/charttypes.h"

#include <cstdint>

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

// The periods a kind's computation reads, in series order of the kind.
struct IndicatorPeriods
{
    int p[3] = {0, 0, 0};
};
// Runs the computation of one kind (nothing for PaneKind::None).
void computeIndicator(PaneKind kind, BarSpan bars, const IndicatorPeriods &periods, IndicatorArrays &out,
                      ValueRange &range);
