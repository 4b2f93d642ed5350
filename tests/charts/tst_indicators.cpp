#include "barfixtures.h"

#include "charts/indicators.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {
BarSpan span(const std::vector<KBar> &b) { return BarSpan(b.data(), b.size()); }

std::vector<int> rising(int n, int start = 100, int step = 1)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(start + i * step);
    return v;
}

// A close series that wanders up and down so every indicator has non-trivial values.
std::vector<int> wave(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(1000 + int(std::lround(40 * std::sin(i / 4.0) + 7 * std::sin(i * 1.7))));
    return v;
}
} // namespace

class TestIndicators : public QObject
{
    Q_OBJECT
private slots:
    void movingAverageWarmUp_data();
    void movingAverageWarmUp();
    void movingAverageValues();
    void volumeAverage();
    void kdStartsAfterWarmUp();
    void kdFlatWindowLeavesGapOnly();
    void macdStartBars();
    void macdFirstValues();
    void emaMatchesPublishedSheet();
    void macdMatchesTextbookLongSeries();
    void rsiNoValueAtPeriodBar();
    void rsiFlatStartIsGap();
    void biasValuesAndRange();
    void biasZeroAverageIsGap();
    void wmsExtremes();
    void wmsFlatWindowIsGap();
    void dmiFromFirstBar();
    void dmiFlatBarsGiveGaps();
    void nonPositivePeriodsGiveGaps();
    void recomputeIsIndependentOfEarlierLists();
    void tailUpdateEqualsFullRecompute_data();
    void tailUpdateEqualsFullRecompute();
};

void TestIndicators::movingAverageWarmUp_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("firstBar");
    // The first bar whose window is full.
    QTest::newRow("MA1 period 5") << int(Slot::MA1) << 4;
    QTest::newRow("MA2 period 10") << int(Slot::MA2) << 9;
    QTest::newRow("MA3 period 20") << int(Slot::MA3) << 19;
}

void TestIndicators::movingAverageWarmUp()
{
    QFETCH(int, slot);
    QFETCH(int, firstBar);
    const auto bars = barsFromCloses(rising(30));
    IndicatorArrays a;
    computeMovingAverages(span(bars), 5, 10, 20, a);
    QCOMPARE(a[slot][firstBar - 1], NoValue);
    QVERIFY(a[slot][firstBar] != NoValue);
    for (int i = 0; i < firstBar; ++i)
        QCOMPARE(a[slot][i], NoValue);
}

void TestIndicators::movingAverageValues()
{
    // close(i) = 100 + i: the mean of the 5 closes ending at bar 5 is 103.
    const auto bars = barsFromCloses(rising(30));
    IndicatorArrays a;
    computeMovingAverages(span(bars), 5, 10, 20, a);
    QCOMPARE(a[Slot::MA1][4], 102.0);
    QCOMPARE(a[Slot::MA1][5], 103.0);
    QCOMPARE(a[Slot::MA3][19], 109.5);
    QCOMPARE(a[Slot::MA2][10], 105.5);
    QCOMPARE(a[Slot::MA3][29], 119.5);
}

void TestIndicators::volumeAverage()
{
    auto bars = barsFromCloses(rising(12));
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].volume = int(i) * 10;
    IndicatorArrays a;
    computeVolumeAverage(span(bars), 10, a);
    QCOMPARE(a[Slot::VolumeAvg][8], NoValue);
    QCOMPARE(a[Slot::VolumeAvg][9], 45.0); // (0 + 10 + ... + 90) / 10
    QCOMPARE(a[Slot::VolumeAvg][10], 55.0); // (10 + ... + 100) / 10
    QCOMPARE(a[Slot::VolumeAvg][11], 65.0);
}

void TestIndicators::kdStartsAfterWarmUp()
{
    const auto bars = barsFromCloses({10, 20, 30, 40, 50, 60, 70, 80, 90, 50, 90});
    IndicatorArrays a;
    computeKD(span(bars), 9, 9, a);
    for (int i = 0; i < 9; ++i) {
        QVERIFY2(a[Slot::K][i] < 0, "K is a gap up to bar 8");
        QVERIFY2(a[Slot::D][i] < 0, "D is a gap up to bar 8");
    }
    // Window of bars 1..9: lowest close 20, highest 90.
    const double rsv9 = (50.0 - 20.0) * 100.0 / 70.0;
    QCOMPARE(a[Slot::RSV][9], rsv9);
    const double k9 = (rsv9 - 2.0) / 3.0;
    QVERIFY(qFuzzyCompare(a[Slot::K][9], k9));
    QVERIFY(qFuzzyCompare(a[Slot::D][9], (k9 - 2.0) / 3.0));
    // Bar 10: window 2..10, lowest 30, highest 90, close 90 -> RSV 100.
    QVERIFY(qFuzzyCompare(a[Slot::K][10], k9 * 2.0 / 3.0 + 100.0 / 3.0));
}

void TestIndicators::kdFlatWindowLeavesGapOnly()
{
    // Ten equal closes make the 9-close window of bar 9 flat; bar 10 rises.
    const auto bars = barsFromCloses({50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 60, 55});
    IndicatorArrays a;
    computeKD(span(bars), 9, 9, a);
    QVERIFY(a[Slot::K][9] < 0);
    QVERIFY(a[Slot::D][9] < 0);
    // The recursion carries on from the -1 start: K(10) = (100 - 2) / 3.
    QVERIFY(qFuzzyCompare(a[Slot::K][10], 98.0 / 3.0));
    QVERIFY(a[Slot::K][11] > 0);
    QVERIFY(std::isfinite(a[Slot::K][11]) && std::isfinite(a[Slot::D][11]));
}

void TestIndicators::macdStartBars()
{
    const auto bars = barsFromCloses(wave(40));
    IndicatorArrays a;
    ValueRange r;
    r.min = -5.0; // left over from an earlier plot; the computation resets it
    computeMACD(span(bars), 12, 26, 9, a, r);
    QCOMPARE(a[Slot::EMA1][11], 0.0);
    QCOMPARE(a[Slot::EMA1][12], a[Slot::DI][12]); // seeded with its first value
    QCOMPARE(a[Slot::EMA2][25], 0.0);
    QCOMPARE(a[Slot::EMA2][26], a[Slot::DI][26]);
    // DIF exists once both averages do; the signal starts on the first DIF.
    QCOMPARE(a[Slot::DIF][25], 0.0);
    QCOMPARE(a[Slot::DIF][26], a[Slot::EMA1][26] - a[Slot::EMA2][26]);
    QCOMPARE(a[Slot::MACD][25], 0.0);
    QCOMPARE(a[Slot::MACD][26], a[Slot::DIF][26]);
    QCOMPARE(r.min, ValueRange::ResetMin);
    const MacdStarts starts = macdStarts(12, 26, 9);
    QCOMPARE(starts.dif, size_t(26));
    QCOMPARE(starts.signal, size_t(26));
    // A signal period longer than the slow average starts the signal later.
    QCOMPARE(macdStarts(12, 26, 40).signal, size_t(40));
    QCOMPARE(macdStarts(0, 26, 9).dif, SIZE_MAX);
}

void TestIndicators::macdFirstValues()
{
    // Flat bars at 100: DI = 100 everywhere, so both averages sit at 100 from their first bar
    // and DIF, signal and histogram are exactly 0 (a zero seed gave DIF 200/13 at bar 12).
    std::vector<KBar> bars(30, bar(0, 100, 100, 100, 100));
    IndicatorArrays a;
    ValueRange r;
    computeMACD(span(bars), 12, 26, 9, a, r);
    QCOMPARE(a[Slot::DI][0], 100.0);
    for (int i = 12; i < 30; ++i)
        QCOMPARE(a[Slot::EMA1][i], 100.0);
    for (int i = 26; i < 30; ++i) {
        QCOMPARE(a[Slot::EMA2][i], 100.0);
        QCOMPARE(a[Slot::DIF][i], 0.0);
        QCOMPARE(a[Slot::MACD][i], 0.0);
    }
    // One step of each recursion by hand: a rise of 13 at bar 27.
    bars[27] = bar(0, 113, 113, 113, 113);
    computeMACD(span(bars), 12, 26, 9, a, r);
    const double e1 = (11 * 100.0 + 2 * 113.0) / 13;
    const double e2 = (25 * 100.0 + 2 * 113.0) / 27;
    QVERIFY(qFuzzyCompare(a[Slot::DIF][27], e1 - e2));
    QVERIFY(qFuzzyCompare(a[Slot::MACD][27], 2.0 * (e1 - e2) / 10.0));
}

// The widely published 10-day EMA worksheet: closes 22.27 ... 22.17, the first EMA is the
// 10-day simple average 22.22 and every later one is (close - previous) x 2/11 + previous.
// The chart seeds its average with its first value, so the series starts with that average at
// the average's first bar and then carries on with the sheet's closes.
void TestIndicators::emaMatchesPublishedSheet()
{
    const int closes[] = {2215, 2239, 2238, 2261, 2336, 2405, 2375, 2383, 2395, 2363,
                          2382, 2387, 2365, 2319, 2310, 2333, 2268, 2310, 2240, 2217};
    const double sheet[] = {22.22, 22.21, 22.24, 22.27, 22.33, 22.52, 22.80, 22.97, 23.13, 23.28, 23.34,
                            23.43, 23.51, 23.53, 23.47, 23.40, 23.39, 23.26, 23.23, 23.08, 22.92};
    std::vector<KBar> bars(10, bar(0, 0, 0, 0, 0));
    // H = L = C gives DI = C; the seed carries the sheet's simple average (22.22 of the first ten closes).
    bars.push_back(bar(0, 2222, 2222, 2222, 2222));
    for (int c : closes)
        bars.push_back(bar(0, c, c, c, c));
    IndicatorArrays a;
    ValueRange r;
    computeMACD(span(bars), 10, 10, 9, a, r);
    for (int k = 0; k < 21; ++k) {
        const double ema = a[Slot::EMA1][size_t(10 + k)] / 100.0;
        QVERIFY2(std::fabs(ema - sheet[k]) < 0.0051, qPrintable(QStringLiteral("row %1: %2").arg(k).arg(ema)));
    }
}

// The usual MACD (12, 26, 9 of the typical price, each average seeded with its first value at
// bar 0) computed the long way: after the warm-up the chart's values must agree with it, which a
// zero seed does not for a hundred bars.
void TestIndicators::macdMatchesTextbookLongSeries()
{
    std::vector<int> closes;
    for (int i = 0; i < 150; ++i)
        closes.push_back(17000 + int(std::lround(300 * std::sin(i / 9.0) + 2 * i)));
    const auto bars = barsFromCloses(closes);
    IndicatorArrays a;
    ValueRange r;
    computeMACD(span(bars), 12, 26, 9, a, r);
    auto typical = [&](size_t i) { return (double(bars[i].high) + bars[i].low + 2.0 * bars[i].close) / 4.0; };
    double e12 = typical(0), e26 = typical(0), signal = 0.0, difAt90 = 0.0;
    for (size_t i = 1; i < bars.size(); ++i) {
        e12 += (typical(i) - e12) * 2.0 / 13.0;
        e26 += (typical(i) - e26) * 2.0 / 27.0;
        const double dif = e12 - e26;
        signal = i == 1 ? dif : signal + (dif - signal) * 2.0 / 10.0;
        if (i < 90)
            continue;
        if (i == 90)
            difAt90 = dif;
        // The averages start later here (bars 12 and 26, not 0): a small, fading difference.
        QVERIFY2(std::fabs(a[Slot::DIF][i] - dif) < 1.0, qPrintable(QStringLiteral("DIF at %1: %2 vs %3").arg(i).arg(a[Slot::DIF][i]).arg(dif)));
        QVERIFY2(std::fabs(a[Slot::MACD][i] - signal) < 1.0, qPrintable(QStringLiteral("MACD at %1").arg(i)));
    }
    // Far from zero there, and on the textbook's side of it.
    QVERIFY(std::fabs(difAt90) > 20.0);
    QVERIFY(a[Slot::DIF][90] * difAt90 > 0.0);
}

void TestIndicators::rsiNoValueAtPeriodBar()
{
    const auto bars = barsFromCloses({100, 101, 103, 102, 104, 107, 106, 108});
    IndicatorArrays a;
    computeRSI(span(bars), 5, 10, a);
    for (int i = 0; i <= 5; ++i)
        QCOMPARE(a[Slot::RSI1][i], 0.0);
    // UP(5) = 8/5, DN(5) = 1/5; bar 6 falls by 1.
    const double up = (0 + 4 * 1.6) / 5.0;
    const double dn = (1 + 4 * 0.2) / 5.0;
    QVERIFY(qFuzzyCompare(a[Slot::RSI1][6], up / (up + dn) * 100.0));
    // Fewer bars than period 10 + 1: the second line has no value at all.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(a[Slot::RSI2][i], 0.0);
}

void TestIndicators::rsiFlatStartIsGap()
{
    const auto bars = barsFromCloses({100, 100, 100, 100, 100, 100, 100, 100, 105, 104});
    IndicatorArrays a;
    computeRSI(span(bars), 5, 5, a);
    QCOMPARE(a[Slot::RSI1][6], 0.0);
    QCOMPARE(a[Slot::RSI1][7], 0.0);
    QVERIFY(a[Slot::RSI1][8] > 0.0);
    QVERIFY(std::isfinite(a[Slot::RSI1][9]));
}

void TestIndicators::biasValuesAndRange()
{
    const auto bars = barsFromCloses({100, 100, 100, 100, 100, 110, 90});
    IndicatorArrays a;
    ValueRange r;
    computeBIAS(span(bars), 5, 10, a, r);
    QCOMPARE(a[Slot::BIAS1][4], NoValue);
    // Bar 5: mean of 100,100,100,100,110 = 102.
    QVERIFY(qFuzzyCompare(a[Slot::BIAS1][5], (110 - 102.0) * 100.0 / 102.0));
    QVERIFY(qFuzzyCompare(a[Slot::BIAS1][6], (90 - 100.0) * 100.0 / 100.0));
    QCOMPARE(a[Slot::BIAS2][6], NoValue);
    QVERIFY(qFuzzyCompare(r.max, a[Slot::BIAS1][5]));
    QVERIFY(qFuzzyCompare(r.min, -10.0));
}

void TestIndicators::biasZeroAverageIsGap()
{
    const auto bars = barsFromCloses({0, 0, 0, 0, 0, 0, 10, 20});
    IndicatorArrays a;
    ValueRange r;
    computeBIAS(span(bars), 5, 5, a, r);
    QCOMPARE(a[Slot::BIAS1][5], NoValue);
    QVERIFY(a[Slot::BIAS1][6] != NoValue);
    QVERIFY(std::isfinite(a[Slot::BIAS1][7]));
}

void TestIndicators::wmsExtremes()
{
    auto up = rising(12);
    auto bars = barsFromCloses(up);
    IndicatorArrays a;
    computeWMS(span(bars), 10, a);
    QCOMPARE(a[Slot::WMS][9], NoValue);
    QCOMPARE(a[Slot::WMS][10], 100.0);
    bars = barsFromCloses(rising(12, 200, -1));
    computeWMS(span(bars), 10, a);
    QCOMPARE(a[Slot::WMS][11], 0.0);
}

void TestIndicators::wmsFlatWindowIsGap()
{
    std::vector<int> closes(11, 500);
    closes.push_back(510);
    const auto bars = barsFromCloses(closes);
    IndicatorArrays a;
    computeWMS(span(bars), 10, a);
    QCOMPARE(a[Slot::WMS][10], NoValue);
    QCOMPARE(a[Slot::WMS][11], 100.0);
}

void TestIndicators::dmiFromFirstBar()
{
    const std::vector<KBar> bars = {bar(0, 100, 110, 100, 105), bar(0, 105, 120, 104, 115)};
    IndicatorArrays a;
    ValueRange r;
    computeDMI(span(bars), 14, a, r);
    QCOMPARE(a[Slot::DIPlus][0], 0.0);
    QCOMPARE(a[Slot::DIMinus][0], 0.0);
    QCOMPARE(a[Slot::ADX][0], 0.0);
    // Partial sums divided by the full period: SP = 10/14, ST = (10 + 16)/14.
    QVERIFY(qFuzzyCompare(a[Slot::DIPlus][1], 10.0 / 26.0 * 100.0));
    QCOMPARE(a[Slot::DIMinus][1], 0.0);
    QVERIFY(qFuzzyCompare(a[Slot::ADX][1], 100.0 / 14.0));
    QVERIFY(qFuzzyCompare(r.max, 10.0 / 26.0 * 100.0));
    QCOMPARE(r.min, 0.0);
}

void TestIndicators::dmiFlatBarsGiveGaps()
{
    std::vector<KBar> bars(3, bar(0, 100, 100, 100, 100));
    bars.push_back(bar(0, 100, 104, 99, 103));
    IndicatorArrays a;
    ValueRange r;
    computeDMI(span(bars), 14, a, r);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(a[Slot::DIPlus][i], NoValue);
        QCOMPARE(a[Slot::DIMinus][i], NoValue);
        QCOMPARE(a[Slot::ADX][i], 0.0);
    }
    QVERIFY(a[Slot::DIPlus][3] > 0.0);
    QVERIFY(a[Slot::ADX][3] > 0.0);
}

void TestIndicators::nonPositivePeriodsGiveGaps()
{
    const auto bars = barsFromCloses(wave(40));
    IndicatorArrays a;
    ValueRange r;
    computeMovingAverages(span(bars), 0, 5, -3, a);
    QCOMPARE(a[Slot::MA1][30], NoValue);
    QVERIFY(a[Slot::MA2][30] != NoValue);
    QCOMPARE(a[Slot::MA3][30], NoValue);
    computeWMS(span(bars), 0, a);
    QCOMPARE(a[Slot::WMS][30], NoValue);
    computeRSI(span(bars), 0, 5, a);
    QCOMPARE(a[Slot::RSI1][30], 0.0);
    QVERIFY(a[Slot::RSI2][30] > 0.0);
    computeDMI(span(bars), 0, a, r);
    QCOMPARE(a[Slot::DIPlus][30], NoValue);
    computeMACD(span(bars), -1, 26, -1, a, r);
    for (int i = 0; i < 40; ++i)
        QVERIFY(std::isfinite(a[Slot::DIF][i]) && std::isfinite(a[Slot::MACD][i]));
    computeKD(span(bars), -5, 0, a);
    for (int i = 0; i < 40; ++i)
        QVERIFY(std::isfinite(a[Slot::K][i]) && std::isfinite(a[Slot::D][i]));
}

void TestIndicators::recomputeIsIndependentOfEarlierLists()
{
    const auto longBars = barsFromCloses(wave(60));
    const auto shortBars = barsFromCloses(rising(30, 900, 3));
    for (PaneKind kind : {PaneKind::Candles, PaneKind::Volume, PaneKind::KD, PaneKind::MACD, PaneKind::RSI, PaneKind::BIAS, PaneKind::WMS, PaneKind::DMI}) {
        const IndicatorPeriods p{{12, 26, 9}};
        IndicatorArrays reused, fresh;
        ValueRange r1, r2;
        computeIndicator(kind, span(longBars), p, reused, r1);
        r1.reset();
        computeIndicator(kind, span(shortBars), p, reused, r1);
        computeIndicator(kind, span(shortBars), p, fresh, r2);
        QCOMPARE(reused.size(), shortBars.size());
        for (int k = 0; k < IndicatorArrays::Count; ++k) {
            for (size_t i = 0; i < shortBars.size(); ++i)
                QVERIFY2(reused[k][i] == fresh[k][i], qPrintable(QStringLiteral("kind %1 slot %2 bar %3").arg(int(kind)).arg(k).arg(i)));
        }
        QCOMPARE(r1.max, r2.max);
        QCOMPARE(r1.min, r2.min);
    }
}

namespace {
// How the list moves on from the one computed before the tail update.
enum class TailStep { ReplaceLast, AppendOne, ManyTicks, EarlierBarChanged, OtherPeriods };

std::vector<KBar> seriesNamed(const QString &name, int n)
{
    std::vector<KBar> bars;
    std::mt19937 rng(uint32_t(n) * 7919u + 17u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int close = 17500;
    for (int i = 0; i < n; ++i) {
        const double t = dayCount(2026, 3, 2, 9, 0) + i / 1440.0;
        if (name == QLatin1String("flat")) {
            bars.push_back(bar(t, 100, 100, 100, 100, 0));
        } else if (name == QLatin1String("zero")) {
            bars.push_back(bar(t, 0, 0, 0, 0, 5));
        } else if (name == QLatin1String("wave")) {
            const int c = wave(n)[size_t(i)];
            bars.push_back(bar(t, c, c + 2, c - 2, c, 100 + i));
        } else {
            const int open = close;
            close += pick(-6, 6);
            bars.push_back(bar(t, open, std::max(open, close) + pick(0, 3), std::min(open, close) - pick(0, 3), close,
                               pick(0, 400)));
        }
    }
    return bars;
}

// A different version of bar b, as a tick before the final one would leave it.
KBar otherTick(KBar b)
{
    b.close += 5;
    b.high = std::max(b.high, b.close);
    b.volume += 3;
    return b;
}
} // namespace

void TestIndicators::tailUpdateEqualsFullRecompute_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("p0");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("p2");
    QTest::addColumn<QString>("series");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("step");
    struct KindPeriods
    {
        PaneKind kind;
        int p[3];
    };
    const KindPeriods kinds[] = {
        {PaneKind::Candles, {5, 10, 20}}, {PaneKind::Volume, {0, 5, 0}},   {PaneKind::KD, {9, 9, 0}},
        {PaneKind::KD, {3, 12, 0}},       {PaneKind::MACD, {12, 26, 9}},  {PaneKind::MACD, {3, 2, 30}},
        {PaneKind::RSI, {6, 12, 0}},      {PaneKind::BIAS, {6, 12, 0}},   {PaneKind::WMS, {14, 0, 0}},
        {PaneKind::DMI, {14, 0, 0}},      {PaneKind::DMI, {1, 0, 0}},     {PaneKind::Candles, {0, -1, 1}},
        {PaneKind::RSI, {0, 1, 0}},       {PaneKind::WMS, {0, 0, 0}},
    };
    const char *stepNames[] = {"replace", "append", "ticks", "earlier", "periods"};
    for (const KindPeriods &k : kinds) {
        for (const char *series : {"random", "flat", "zero", "wave"}) {
            for (int length : {1, 2, 10, 27, 300}) {
                for (int step = 0; step <= int(TailStep::OtherPeriods); ++step) {
                    QTest::addRow("%s(%d,%d,%d) %s n=%d %s", qPrintable(paneKindName(k.kind)), k.p[0], k.p[1], k.p[2],
                                  series, length, stepNames[step])
                        << int(k.kind) << k.p[0] << k.p[1] << k.p[2] << QString::fromLatin1(series) << length << step;
                }
            }
        }
    }
}

void TestIndicators::tailUpdateEqualsFullRecompute()
{
    QFETCH(int, kind);
    QFETCH(int, p0);
    QFETCH(int, p1);
    QFETCH(int, p2);
    QFETCH(QString, series);
    QFETCH(int, length);
    QFETCH(int, step);
    const PaneKind k = PaneKind(kind);
    const IndicatorPeriods periods{{p0, p1, p2}};
    const std::vector<KBar> target = seriesNamed(series, length);
    const size_t n = target.size();

    IndicatorArrays tail;
    ValueRange tailRange;
    std::vector<KBar> live = target;
    switch (TailStep(step)) {
    case TailStep::ReplaceLast:
        live.back() = otherTick(live.back());
        computeIndicator(k, span(live), periods, tail, tailRange);
        break;
    case TailStep::AppendOne:
        live.pop_back();
        computeIndicator(k, span(live), periods, tail, tailRange);
        break;
    case TailStep::ManyTicks:
        // From the first bar on, every bar arrives by ticks: appended, changed twice, then final.
        live.assign(target.begin(), target.begin() + 1);
        computeIndicator(k, span(live), periods, tail, tailRange);
        for (size_t i = 1; i < n; ++i) {
            live.push_back(otherTick(otherTick(target[i])));
            tailRange.reset();
            updateIndicatorTail(k, span(live), periods, tail, tailRange);
            live.back() = otherTick(target[i]);
            tailRange.reset();
            updateIndicatorTail(k, span(live), periods, tail, tailRange);
            live.back() = target[i];
            tailRange.reset();
            updateIndicatorTail(k, span(live), periods, tail, tailRange);
        }
        break;
    case TailStep::EarlierBarChanged:
        // Not a tail change: the update has to see that and compute everything.
        if (n >= 2)
            live[n - 2] = otherTick(live[n - 2]);
        computeIndicator(k, span(live), periods, tail, tailRange);
        break;
    case TailStep::OtherPeriods:
        computeIndicator(k, span(live), IndicatorPeriods{{p0 + 1, p1 + 2, p2 + 1}}, tail, tailRange);
        break;
    }
    // A value the update must leave alone when it only computes the last bar.
    const bool tailOnly = n >= 2 && (TailStep(step) == TailStep::ReplaceLast || TailStep(step) == TailStep::AppendOne);
    const double poison = 123456.5;
    double kept = 0.0;
    if (tailOnly) {
        kept = tail[0][0];
        tail[0][0] = poison;
    }
    tailRange.reset();
    updateIndicatorTail(k, span(target), periods, tail, tailRange);
    if (tailOnly) {
        QCOMPARE(tail[0][0], poison);
        tail[0][0] = kept;
    }

    IndicatorArrays full;
    ValueRange fullRange;
    computeIndicator(k, span(target), periods, full, fullRange);
    QCOMPARE(tail.size(), full.size());
    for (int s = 0; s < IndicatorArrays::Count; ++s) {
        for (size_t i = 0; i < n; ++i)
            QVERIFY2(tail[s][i] == full[s][i], qPrintable(QStringLiteral("slot %1 bar %2: %3 != %4")
                                                              .arg(s)
                                                              .arg(i)
                                                              .arg(tail[s][i], 0, 'g', 17)
                                                              .arg(full[s][i], 0, 'g', 17)));
    }
    QVERIFY(tailRange.max == fullRange.max);
    QVERIFY(tailRange.min == fullRange.min);
}

QTEST_APPLESS_MAIN(TestIndicators)
#include "tst_indicators.moc"
