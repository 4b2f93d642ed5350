#include "barfixtures.h"

#include "charts/chartpane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(PaneKind)
Q_DECLARE_METATYPE(BarPeriod)

namespace {
std::vector<KBar> waveBars(int n, double start = dayCount(2026, 3, 2, 9, 0), double step = 1 / 1440.0)
{
    std::vector<KBar> bars;
    int prev = 1000;
    for (int i = 0; i < n; ++i) {
        const int c = 1000 + int(std::lround(40 * std::sin(i / 4.0) + 9 * std::sin(i * 1.7)));
        bars.push_back(bar(start + i * step, prev, std::max(prev, c) + 3, std::min(prev, c) - 2, c, 100 + (i * 37) % 90));
        prev = c;
    }
    return bars;
}

QStringList labelTexts(const ChartAxis &a, int tag)
{
    QStringList out;
    for (const AxisLabel &l : a.labels) {
        if (l.tag == tag)
            out << l.text;
    }
    return out;
}

// A pane of the given kind over bars, sized like a real one and showing the newest window.
struct Pane
{
    ChartPane chart;
    LineSettingList lines;
    Pane(PaneKind kind, const std::vector<KBar> &bars, ChartStyle style = ChartStyle::Dark, int page = 90)
        : lines(defaultLineSettings(style))
    {
        chart.resize(1000, 300);
        chart.setChartStyle(style);
        chart.setKind(kind);
        chart.setLineSettings(&lines);
        chart.setBars(&bars);
        chart.setPageSize(page);
        chart.setWindow(int(bars.size()) - 1, page);
    }
};

void moveMouse(ChartPane &c, double slot, double yFraction = 0.5)
{
    const QRect plot = c.plotRect(c.rect());
    const QPointF pos(c.xToPixel(slot, plot), plot.top() + plot.height() * yFraction);
    QMouseEvent ev(QEvent::MouseMove, pos, c.mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&c, &ev);
}

const ChartSeries &seriesAt(const ChartPane &c, int i) { return *c.lines()[size_t(i)].second.series; }
} // namespace

class TestChartPane : public QObject
{
    Q_OBJECT
private slots:
    void daySeparatorsOnIntradayPeriods_data();
    void daySeparatorsOnIntradayPeriods();
    void cursorStandsOutFromTheBackground_data();
    void cursorStandsOutFromTheBackground();
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void klineAxisAndLabels();
    void volumeAxis();
    void fixedAxes_data();
    void fixedAxes();
    void macdAxisSymmetric();
    void biasAxisCoversAllBars();
    void dmiAxisNotSymmetric();

    void movingAverageGaps();
    void kdPaneGaps();
    void macdPaneStartsAndColours_data();
    void macdPaneStartsAndColours();
    void rsiPaneNoPointAtPeriod();
    void flatBarsGiveGapsNotEmptyPanes_data();
    void flatBarsGiveGapsNotEmptyPanes();

    void timeLabels_data();
    void timeLabels();
    void timeLabelsRememberPreviousDate();
    void cursorFormatFollowsPeriod();

    void windowPageBeyondBars();
    void windowRightEdgeAtBarCount();
    void pageSizeRefitsBars();
    void emptyBarList();
    void plotBarReplacesLastPoint();

    void legendTexts_data();
    void legendTexts();
    void missingSettingKeepsSeries();
    void subtitleAndTitleTexts();
    void titleFontSizeMovesTitle();

    void cursorSyncAcrossPanes();
    void styleSwitchRecolours();
    void repaintFollowsEveryChange_data();
    void repaintFollowsEveryChange();
    void valueArraysGrowWithBars();
    void noneKindHidesPane();
    void timeAxisOffHidesLabels();
};

void TestChartPane::klineAxisAndLabels()
{
    std::vector<KBar> bars{bar(dayCount(2026, 3, 2, 9, 0), 100, 120, 90, 110),
                           bar(dayCount(2026, 3, 2, 9, 1), 110, 150, 105, 140),
                           bar(dayCount(2026, 3, 2, 9, 2), 140, 145, 80, 95)};
    Pane p(PaneKind::Candles, bars);
    const ChartAxis &r = p.chart.axis(AxisId::Right);
    QCOMPARE(p.chart.valueMax(), 150.0);
    QCOMPARE(p.chart.valueMin(), 80.0);
    QCOMPARE(r.minimum, 80 * 0.9998);
    QCOMPARE(r.maximum, 150 * 1.0007);
    QCOMPARE(labelTexts(r, ChartPaneBase::ScaleLabelTag), (QStringList{"150", "80", "115"}));
    // The last-close label follows the newest plotted bar, on its red box.
    QCOMPARE(labelTexts(r, ChartPaneBase::LastCloseLabelTag), QStringList{"95"});
    for (const AxisLabel &l : r.labels) {
        if (l.tag == ChartPaneBase::LastCloseLabelTag) {
            QVERIFY(!l.transparent);
            QCOMPARE(l.boxColor, QColor(0xFF, 0, 0));
        }
        if (l.tag == ChartPaneBase::ScaleLabelTag)
            QVERIFY(l.transparent);
    }
}

void TestChartPane::volumeAxis()
{
    auto bars = waveBars(5);
    const int vols[] = {50, 200, 120, 199, 80};
    for (int i = 0; i < 5; ++i)
        bars[size_t(i)].volume = vols[i];
    Pane p(PaneKind::Volume, bars);
    const ChartAxis &r = p.chart.axis(AxisId::Right);
    QCOMPARE(r.minimum, 0.0);
    QCOMPARE(r.maximum, 200 * 1.06);
    QCOMPARE(labelTexts(r, ChartPaneBase::ScaleLabelTag), (QStringList{"200", "0", "100"}));
}

void TestChartPane::fixedAxes_data()
{
    QTest::addColumn<PaneKind>("kind");
    QTest::newRow("KD") << PaneKind::KD;
    QTest::newRow("RSI") << PaneKind::RSI;
    QTest::newRow("WMS") << PaneKind::WMS;
}

void TestChartPane::fixedAxes()
{
    QFETCH(PaneKind, kind);
    const auto bars = waveBars(60);
    Pane p(kind, bars);
    const ChartAxis &r = p.chart.axis(AxisId::Right);
    QCOMPARE(r.minimum, 0.0);
    QCOMPARE(r.maximum, 100.0);
    QCOMPARE(labelTexts(r, ChartPaneBase::ScaleLabelTag), (QStringList{"90", "60", "30"}));
}

void TestChartPane::macdAxisSymmetric()
{
    const auto bars = waveBars(120);
    Pane p(PaneKind::MACD, bars, ChartStyle::Dark, 60);
    const ChartAxis &r = p.chart.axis(AxisId::Right);
    QVERIFY(r.maximum > 0);
    QCOMPARE(r.minimum, -r.maximum);
    // The range covers every DIF and MACD value of the window.
    const IndicatorArrays &v = p.chart.values();
    for (int i = p.chart.firstVisibleBar(); i < int(bars.size()); ++i) {
        QVERIFY(std::fabs(v[Slot::DIF][i]) <= r.maximum);
        QVERIFY(std::fabs(v[Slot::MACD][i]) <= r.maximum);
    }
    QCOMPARE(labelTexts(r, ChartPaneBase::ScaleLabelTag), QStringList{"0"});
}

void TestChartPane::biasAxisCoversAllBars()
{
    // A spike far left of the window still widens the axis: the computation takes in every bar.
    std::vector<int> closes(200, 1000);
    for (int i = 0; i < 200; ++i)
        closes[size_t(i)] += (i % 3) - 1;
    closes[20] = 1300;
    const auto bars = barsFromCloses(closes);
    Pane p(PaneKind::BIAS, bars);
    const ChartAxis &r = p.chart.axis(AxisId::Right);
    const double spike = p.chart.values()[Slot::BIAS1][20];
    QVERIFY(spike > 20);
    QVERIFY(p.chart.firstVisibleBar() > 20);
    QVERIFY(r.maximum >= spike);
    QCOMPARE(r.minimum, -r.maximum);
}

void TestChartPane::dmiAxisNotSymmetric()
{
    const auto bars = waveBars(80);
    Pane p(PaneKind::DMI, bars);
    const ChartAxis &r = p.chart.axis(AxisId::Right);
    QCOMPARE(r.minimum, p.chart.valueMin());
    QCOMPARE(r.maximum, p.chart.valueMax());
    QVERIFY(r.minimum >= 0);
    QVERIFY(r.maximum > 0 && r.maximum <= 100);
    QCOMPARE(labelTexts(r, ChartPaneBase::ScaleLabelTag), QStringList{"0"});
}

void TestChartPane::movingAverageGaps()
{
    const auto bars = waveBars(25);
    Pane p(PaneKind::Candles, bars);
    QCOMPARE(p.chart.firstVisibleBar(), 0);
    QCOMPARE(seriesAt(p.chart, 0).count(), 25);
    // Each average from the first bar whose window is full.
    const int first[] = {4, 9, 19};
    for (int k = 0; k < 3; ++k) {
        const ChartSeries &ma = seriesAt(p.chart, 1 + k);
        QCOMPARE(ma.count(), 25);
        QVERIFY(ma.point(first[k] - 1).isNull);
        QVERIFY(!ma.point(first[k]).isNull);
    }
    // Fewer bars than the shortest period: candles only.
    const auto few = waveBars(4);
    Pane q(PaneKind::Candles, few);
    QCOMPARE(seriesAt(q.chart, 0).count(), 4);
    for (int k = 1; k <= 3; ++k)
        for (int i = 0; i < 4; ++i)
            QVERIFY(seriesAt(q.chart, k).point(i).isNull);
}

void TestChartPane::kdPaneGaps()
{
    const auto bars = waveBars(30);
    Pane p(PaneKind::KD, bars);
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i <= 8; ++i)
            QVERIFY(seriesAt(p.chart, s).point(i).isNull);
    }
    const IndicatorArrays &v = p.chart.values();
    // Early values below 0 stay hidden; from the first non-negative on, points are drawn.
    for (int i = 9; i < 30; ++i) {
        QCOMPARE(seriesAt(p.chart, 0).point(i).isNull, v[Slot::K][i] < 0);
        QCOMPARE(seriesAt(p.chart, 1).point(i).isNull, v[Slot::D][i] < 0);
    }
    QVERIFY(!seriesAt(p.chart, 0).point(29).isNull);
}

void TestChartPane::macdPaneStartsAndColours_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("negative");
    QTest::newRow("dark") << int(ChartStyle::Dark) << "#ffffff";
    QTest::newRow("light") << int(ChartStyle::Light) << "#808080";
}

void TestChartPane::macdPaneStartsAndColours()
{
    QFETCH(int, style);
    QFETCH(QString, negative);
    const auto bars = waveBars(80);
    Pane p(PaneKind::MACD, bars, ChartStyle(style));
    const ChartSeries &dif = seriesAt(p.chart, 0);
    const ChartSeries &macd = seriesAt(p.chart, 1);
    const ChartSeries &hist = seriesAt(p.chart, 2);
    // DIF once both averages exist; the signal and the histogram from the same bar.
    QVERIFY(dif.point(25).isNull);
    QVERIFY(!dif.point(26).isNull);
    QVERIFY(macd.point(25).isNull);
    QVERIFY(!macd.point(26).isNull);
    QVERIFY(hist.point(25).isNull);
    QVERIFY(!hist.point(26).isNull);
    QCOMPARE(hist.color(), QColor(0xFF, 0, 0));
    int pos = 0, neg = 0;
    for (int i = 26; i < hist.count(); ++i) {
        const ChartPoint &pt = hist.point(i);
        QVERIFY(qFuzzyCompare(1.0 + pt.y, 1.0 + (dif.point(i).y - macd.point(i).y)));
        if (pt.y >= 0) {
            ++pos;
            QCOMPARE(qAlpha(pt.color), 0); // the series colour: red
        } else {
            ++neg;
            QCOMPARE(QColor::fromRgba(pt.color).name(), negative);
        }
    }
    QVERIFY(pos > 0 && neg > 0);
}

void TestChartPane::rsiPaneNoPointAtPeriod()
{
    const auto bars = waveBars(30);
    Pane p(PaneKind::RSI, bars);
    QVERIFY(seriesAt(p.chart, 0).point(5).isNull);
    QVERIFY(!seriesAt(p.chart, 0).point(6).isNull);
    QVERIFY(seriesAt(p.chart, 1).point(10).isNull);
    QVERIFY(!seriesAt(p.chart, 1).point(11).isNull);
}

void TestChartPane::flatBarsGiveGapsNotEmptyPanes_data()
{
    QTest::addColumn<PaneKind>("kind");
    QTest::addColumn<int>("gapBar");
    // Bars 20..39 are identical: flat close windows and zero true ranges.
    QTest::newRow("KD") << PaneKind::KD << 30;
    QTest::newRow("WMS") << PaneKind::WMS << 32;
    QTest::newRow("DMI") << PaneKind::DMI << 38;
    QTest::newRow("BIAS") << PaneKind::BIAS << -1;
    QTest::newRow("RSI") << PaneKind::RSI << -1;
}

void TestChartPane::flatBarsGiveGapsNotEmptyPanes()
{
    QFETCH(PaneKind, kind);
    QFETCH(int, gapBar);
    auto bars = waveBars(70);
    for (int i = 20; i < 40; ++i)
        bars[size_t(i)] = bar(bars[size_t(i)].time, 1000, 1000, 1000, 1000);
    bars[19].close = 1000;
    Pane p(kind, bars);
    const ChartSeries &s = seriesAt(p.chart, 0);
    QCOMPARE(s.count(), 70);
    if (gapBar >= 0)
        QVERIFY(s.point(gapBar).isNull);
    int drawn = 0;
    for (int i = 45; i < 70; ++i)
        drawn += s.point(i).isNull ? 0 : 1;
    QVERIFY2(drawn > 15, "the pane carries on after the flat stretch");
    for (int i = 0; i < s.count(); ++i)
        QVERIFY(std::isfinite(s.point(i).y));
}

void TestChartPane::timeLabels_data()
{
    QTest::addColumn<BarPeriod>("period");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("cursorFormat");

    const double m = 1 / 1440.0;
    QTest::newRow("1 min") << BarPeriod::OneMinute << dayCount(2026, 3, 2, 9, 10) << m << 60
                           << QStringList{"09:30", "10:00"} << "MM/DD HH:MM";
    // 5-minute bars over midnight of a running clock: day change, then the hours.
    QTest::newRow("5 min") << BarPeriod::FiveMinutes << dayCount(2026, 3, 2, 22, 40) << 5 * m << 30
                           << QStringList{"03/02", "23:00", "03/03", "01:00"} << "MM/DD HH:MM";
    QTest::newRow("30 min") << BarPeriod::ThirtyMinutes << dayCount(2026, 3, 2, 12, 0) << 30 * m << 80
                            << QStringList{"03/02", "03/03", "03/04"} << "MM/DD HH:MM";
    QTest::newRow("day") << BarPeriod::Day << dayCount(2025, 12, 29) << 1.0 << 40
                         << QStringList{"2025/12/29", "2026/01/01", "02/01"} << "MM/DD";
    QTest::newRow("month") << BarPeriod::Month << dayCount(2026, 1, 1) << 31.0 << 3
                           << QStringList{"2026/01/01", "02/01", "03/04"} << "MM/DD";
}

void TestChartPane::timeLabels()
{
    QFETCH(BarPeriod, period);
    QFETCH(double, start);
    QFETCH(double, step);
    QFETCH(int, count);
    QFETCH(QStringList, labels);
    QFETCH(QString, cursorFormat);
    const auto bars = waveBars(count, start, step);
    ChartPane c;
    c.resize(1000, 300);
    c.setKind(PaneKind::Candles);
    c.setPeriod(period);
    c.setBars(&bars);
    c.setPageSize(90);
    c.setWindow(count - 1, 90);
    QCOMPARE(labelTexts(c.axis(AxisId::Bottom), ChartPaneBase::TimeLabelTag), labels);
    QCOMPARE(c.cursorDateFormat(), cursorFormat);
    // Labels sit at their slot in the window.
    for (const AxisLabel &l : c.axis(AxisId::Bottom).labels) {
        QVERIFY(l.value >= 0 && l.value < count);
        QCOMPARE(l.fontSize, 8);
        QVERIFY(!l.transparent);
    }
}

void TestChartPane::timeLabelsRememberPreviousDate()
{
    const auto bars = waveBars(60, dayCount(2026, 1, 5), 1.0);
    ChartPane c;
    c.resize(1000, 300);
    c.setKind(PaneKind::Candles);
    c.setPeriod(BarPeriod::Day);
    c.setBars(&bars);
    c.setWindow(20, 10);
    // Fresh pane: no remembered year, so the first label carries the year.
    QCOMPARE(labelTexts(c.axis(AxisId::Bottom), ChartPaneBase::TimeLabelTag).value(0), QStringLiteral("2026/01/16"));
    // The year of the last labelled bar is remembered, so the next window's first label is short.
    c.setWindow(40, 10);
    QCOMPARE(labelTexts(c.axis(AxisId::Bottom), ChartPaneBase::TimeLabelTag).value(0), QStringLiteral("02/05"));
}

void TestChartPane::cursorFormatFollowsPeriod()
{
    const auto bars = waveBars(40, dayCount(2026, 3, 2, 9, 0), 1.0);
    Pane p(PaneKind::Candles, bars);
    p.chart.setPeriod(BarPeriod::Day);
    QCOMPARE(p.chart.cursorDateFormat(), QStringLiteral("MM/DD"));
    p.chart.setPeriod(BarPeriod::ThirtyMinutes);
    QCOMPARE(p.chart.cursorDateFormat(), QStringLiteral("MM/DD HH:MM"));
    moveMouse(p.chart, 3);
    QVERIFY(p.chart.title().lines.value(0).startsWith(QStringLiteral("03/05 09:00 開 ")));
}

void TestChartPane::windowPageBeyondBars()
{
    const auto bars = waveBars(30);
    Pane p(PaneKind::Candles, bars, ChartStyle::Dark, 90);
    p.chart.setWindow(29, 90);
    QCOMPARE(p.chart.firstVisibleBar(), 0);
    QCOMPARE(p.chart.lastVisibleBar(), 29);
    const ChartSeries &candles = seriesAt(p.chart, 0);
    QCOMPARE(candles.count(), 30);
    QCOMPARE(candles.point(0).x, 0.0);
    QCOMPARE(candles.point(0).y, double(bars[0].close));
    QCOMPARE(p.chart.axis(AxisId::Bottom).minimum, -0.5);
    QCOMPARE(p.chart.axis(AxisId::Bottom).maximum, 90.0);
}

void TestChartPane::windowRightEdgeAtBarCount()
{
    const auto bars = waveBars(200);
    Pane p(PaneKind::Candles, bars, ChartStyle::Dark, 90);
    p.chart.setWindow(200, 90);
    QCOMPARE(p.chart.lastVisibleBar(), 200);
    QCOMPARE(p.chart.firstVisibleBar(), 111);
    const ChartSeries &candles = seriesAt(p.chart, 0);
    // Bars 111..199 fill slots 0..88; slot 89 stays empty.
    QCOMPARE(candles.count(), 89);
    QCOMPARE(candles.point(88).y, double(bars[199].close));
    QCOMPARE(candles.point(0).y, double(bars[111].close));
    // Window ending on the newest bar.
    p.chart.setWindow(199, 90);
    QCOMPARE(p.chart.firstVisibleBar(), 110);
    QCOMPARE(seriesAt(p.chart, 0).count(), 90);
}

void TestChartPane::pageSizeRefitsBars()
{
    const auto bars = waveBars(300);
    Pane p(PaneKind::Volume, bars, ChartStyle::Dark, 90);
    p.chart.resize(1000, 200);
    p.chart.setPageSize(50);
    QCOMPARE(p.chart.pageSize(), 50);
    QCOMPARE(p.chart.axis(AxisId::Bottom).maximum, 50.0);
    QCOMPARE(p.chart.firstVisibleBar(), 299 - 50 + 1);
    const int width = (1000 - 20 - 250) / 52;
    QCOMPARE(p.chart.barWidth(), width);
    QCOMPARE(p.chart.axis(AxisId::Bottom).minimumOffset, width + 10);
    QCOMPARE(p.chart.axis(AxisId::Bottom).maximumOffset, width + 10);
    QCOMPARE(seriesAt(p.chart, 0).barWidth(), width);
    // A pane narrower than the fixed allowance still gets one-pixel bars.
    p.chart.resize(200, 100);
    p.chart.setPageSize(50);
    QCOMPARE(p.chart.barWidth(), 1);
}

void TestChartPane::emptyBarList()
{
    const std::vector<KBar> none;
    Pane p(PaneKind::Candles, none);
    QCOMPARE(seriesAt(p.chart, 0).count(), 0);
    QVERIFY(p.chart.axis(AxisId::Bottom).labels.empty());
    QVERIFY(p.chart.subtitle().lines.isEmpty());
    moveMouse(p.chart, 5);
    QVERIFY(p.chart.title().lines.isEmpty());
    QImage img(400, 200, QImage::Format_RGB32);
    p.chart.renderTo(img); // must not fault on an empty pane
}

void TestChartPane::plotBarReplacesLastPoint()
{
    auto bars = waveBars(40);
    Pane p(PaneKind::Candles, bars);
    const int n = seriesAt(p.chart, 0).count();
    KBar changed = bars.back();
    changed.close = changed.high = 2000;
    p.chart.plotBar(39, changed, false);
    QCOMPARE(seriesAt(p.chart, 0).count(), n);
    QCOMPARE(seriesAt(p.chart, 0).point(n - 1).y, 2000.0);
    QCOMPARE(seriesAt(p.chart, 0).point(n - 1).x, double(n - 1));
    QCOMPARE(p.chart.valueMax(), 2000.0);
    QCOMPARE(labelTexts(p.chart.axis(AxisId::Right), ChartPaneBase::LastCloseLabelTag), QStringList{"2000"});
}

void TestChartPane::legendTexts_data()
{
    QTest::addColumn<PaneKind>("kind");
    QTest::addColumn<QStringList>("legend");
    QTest::newRow("K線") << PaneKind::Candles << QStringList{"開高低收", "均線(5)", "均線(10)", "均線(20)"};
    QTest::newRow("volume") << PaneKind::Volume << QStringList{"成交量", "均線(10)"};
    QTest::newRow("KD") << PaneKind::KD << QStringList{"K(9)", "D(9)"};
    QTest::newRow("MACD") << PaneKind::MACD << QStringList{"DIF", "MACD", ""};
    QTest::newRow("RSI") << PaneKind::RSI << QStringList{"RSI(5)", "RSI(10)"};
    QTest::newRow("BIAS") << PaneKind::BIAS << QStringList{"BIAS(5)", "BIAS(10)"};
    QTest::newRow("WMS") << PaneKind::WMS << QStringList{"WMS(10)"};
    QTest::newRow("DMI") << PaneKind::DMI << QStringList{"DI+", "DI-", "ADX"};
}

void TestChartPane::legendTexts()
{
    QFETCH(PaneKind, kind);
    QFETCH(QStringList, legend);
    const auto bars = waveBars(60);
    Pane p(kind, bars);
    QCOMPARE(p.chart.legendTexts(), legend);
    moveMouse(p.chart, 50);
    // One title line per series with a legend text.
    QCOMPARE(p.chart.title().lines.size(), legend.size() - legend.count(QString()));
}

void TestChartPane::missingSettingKeepsSeries()
{
    const auto bars = waveBars(40);
    ChartPane c;
    c.resize(1000, 300);
    c.setKind(PaneKind::Candles);
    LineSettingList lines = defaultLineSettings(ChartStyle::Dark);
    lines.erase(lines.begin() + 2); // no "均線2"
    lines[1].period = 3;
    c.setLineSettings(&lines);
    c.setBars(&bars);
    c.setWindow(39, 90);
    QCOMPARE(c.legendTexts(), (QStringList{"開高低收", "均線(3)", "", "均線(20)"}));
    QCOMPARE(c.lines()[2].second.period, 10); // as created
    QVERIFY(seriesAt(c, 1).point(1).isNull);
    QVERIFY(!seriesAt(c, 1).point(2).isNull);
    QVERIFY(!seriesAt(c, 2).point(9).isNull);
}

void TestChartPane::subtitleAndTitleTexts()
{
    std::vector<KBar> bars = waveBars(30);
    bars.back() = bar(dayCount(2026, 3, 2, 9, 29), 1001, 1010, 990, 1005, 321);
    Pane p(PaneKind::Candles, bars);
    QCOMPARE(p.chart.subtitle().lines,
             QStringList{QStringLiteral("03/02 09:29 開 1001 高 1010 低 990 收 1005 總量 321")});
    moveMouse(p.chart, 29);
    const QStringList t = p.chart.title().lines;
    QCOMPARE(t.size(), 4);
    QCOMPARE(t[0], QStringLiteral("03/02 09:29 開 1001 高 1010 低 990 收 1005"));
    // MA1 at bar 29: mean of the last five closes, at most four decimals.
    double sum = 0;
    for (int i = 25; i < 30; ++i)
        sum += bars[size_t(i)].close;
    QString expect = QString::number(std::round(sum / 5 * 10000) / 10000, 'f', 4);
    while (expect.endsWith('0'))
        expect.chop(1);
    if (expect.endsWith('.'))
        expect.chop(1);
    QCOMPARE(t[1], QStringLiteral("均線(5) ") + expect);
    QVERIFY(t[1].section('.', 1).size() <= 4);
}

void TestChartPane::titleFontSizeMovesTitle()
{
    ChartPane c;
    QCOMPARE(c.titleFontSize(), 9);
    c.setTitleFontSize(16);
    QCOMPARE(c.subtitle().fontSize, 16);
    QCOMPARE(c.title().fontSize, 16);
    QFont f = c.font();
    f.setPointSize(16);
    QCOMPARE(c.title().position.y(), 2 + QFontMetrics(f).height() + 2);
}

void TestChartPane::cursorSyncAcrossPanes()
{
    const auto bars = waveBars(150);
    Pane a(PaneKind::Candles, bars), b(PaneKind::Volume, bars), c(PaneKind::MACD, bars);
    ChartPane *panes[] = {&a.chart, &b.chart, &c.chart};
    int reports = 0;
    for (ChartPane *from : panes) {
        connect(from, &ChartPane::cursorMoved, this, [&](const ChartCursor *sender, int, int, double x, double) {
            ++reports;
            for (ChartPane *p : panes)
                p->syncCursor(sender, x);
        });
    }
    moveMouse(b.chart, 40.3, 0.3);
    QCOMPARE(reports, 1); // the synchronisation ends after one pass
    for (ChartPane *p : panes) {
        QVERIFY(p->cursor().hasPosition);
        QCOMPARE(p->cursor().xValue, 40.0); // snapped to the bar
    }
    QVERIFY(b.chart.colorLine().active);
    QVERIFY(!a.chart.colorLine().active);
    QVERIFY(!c.chart.colorLine().active);
    QCOMPARE(b.chart.axis(AxisId::Right).labelCount(ChartPaneBase::CursorLabelTag), 1);
    QCOMPARE(a.chart.axis(AxisId::Right).labelCount(ChartPaneBase::CursorLabelTag), 0);
    // Every pane's title shows bar 40 of the window.
    const int bar40 = a.chart.firstVisibleBar() + 40;
    QVERIFY(a.chart.title().lines.value(0).endsWith(QStringLiteral("收 ") + QString::number(bars[size_t(bar40)].close)));
    QCOMPARE(b.chart.title().lines.value(0), QStringLiteral("成交量 ") + QString::number(bars[size_t(bar40)].volume));
    QVERIFY(c.chart.title().lines.value(0).startsWith(QStringLiteral("DIF ")));

    // The user moves to the top pane: the price line goes with them.
    moveMouse(a.chart, 10, 0.5);
    QCOMPARE(reports, 2);
    QVERIFY(a.chart.colorLine().active);
    QVERIFY(!b.chart.colorLine().active);
    QCOMPARE(b.chart.axis(AxisId::Right).labelCount(ChartPaneBase::CursorLabelTag), 0);
    QCOMPARE(a.chart.axis(AxisId::Right).labelCount(ChartPaneBase::CursorLabelTag), 1);
    QCOMPARE(c.chart.cursor().xValue, 10.0);
    // Moving the cursor within the pane replaces its value label rather than adding one.
    moveMouse(a.chart, 11, 0.6);
    QCOMPARE(a.chart.axis(AxisId::Right).labelCount(ChartPaneBase::CursorLabelTag), 1);
    QVERIFY(std::fabs(a.chart.colorLine().value - a.chart.cursor().yValue) < 1e-9);
}

void TestChartPane::styleSwitchRecolours()
{
    const auto bars = waveBars(60);
    Pane k(PaneKind::Candles, bars, ChartStyle::Dark);
    Pane v(PaneKind::Volume, bars, ChartStyle::Dark);
    QCOMPARE(seriesAt(k.chart, 0).candleColors().downBody, QColor(0x49, 0xD2, 0xFA));
    k.chart.setChartStyle(ChartStyle::Light);
    v.chart.setChartStyle(ChartStyle::Light);
    QCOMPARE(k.chart.chartStyle(), ChartStyle::Light);
    QCOMPARE(seriesAt(k.chart, 0).candleColors().upBody, QColor(0x80, 0, 0));
    QCOMPARE(seriesAt(k.chart, 0).candleColors().downBody, QColor(0, 0x80, 0));
    QCOMPARE(k.chart.gradientStart(), QColor(0xDD, 0xDD, 0xDD));
    QCOMPARE(k.chart.subtitle().color, QColor(0, 0, 0x80));
    QCOMPARE(k.chart.colorLine().pen, QColor(0, 0, 0));
    for (const AxisLabel &l : k.chart.axis(AxisId::Right).labels) {
        if (l.tag == ChartPaneBase::ScaleLabelTag)
            QCOMPARE(l.textColor, QColor(0, 0, 0));
    }
    for (const AxisLabel &l : k.chart.axis(AxisId::Bottom).labels)
        QCOMPARE(l.textColor, QColor(0, 0, 0));
    const ChartSeries &vol = seriesAt(v.chart, 0);
    for (int i = 0; i < vol.count(); ++i) {
        const KBar &b = bars[size_t(v.chart.firstVisibleBar() + i)];
        const QColor expect = b.close > b.open ? QColor(0x80, 0, 0) : b.close < b.open ? QColor(0, 0x80, 0) : QColor(0x80, 0x80, 0x80);
        QCOMPARE(QColor::fromRgba(vol.point(i).color), expect);
    }
}

void TestChartPane::valueArraysGrowWithBars()
{
    const auto bars = waveBars(2600);
    Pane p(PaneKind::Candles, bars);
    QCOMPARE(p.chart.values().size(), size_t(2600));
    double sum = 0;
    for (int i = 2595; i < 2600; ++i)
        sum += bars[size_t(i)].close;
    QCOMPARE(p.chart.values()[Slot::MA1][2599], sum / 5);
    QCOMPARE(seriesAt(p.chart, 1).point(89).y, sum / 5);
}

void TestChartPane::noneKindHidesPane()
{
    const auto bars = waveBars(40);
    ChartPane c;
    c.show();
    c.setKind(PaneKind::Volume);
    QCOMPARE(c.seriesCount(), 2);
    c.setKind(PaneKind::None);
    QVERIFY(!c.isVisible());
    QCOMPARE(c.seriesCount(), 0);
    c.setBars(&bars);
    c.setWindow(39, 90); // nothing to plot, and no fault
    QVERIFY(c.lines().empty());
}

void TestChartPane::timeAxisOffHidesLabels()
{
    const auto bars = waveBars(60);
    Pane p(PaneKind::Volume, bars);
    p.chart.setTimeAxisVisible(false);
    p.chart.setWindow(59, 90);
    const ChartAxis &b = p.chart.axis(AxisId::Bottom);
    QVERIFY(!b.labelsVisible);
    QVERIFY(!b.labels.empty()); // still placed, so the grid marks the same times as the top pane
    for (const AxisLabel &l : b.labels)
        QCOMPARE(l.textColor, QColor(0x80, 0x80, 0x80));
    // Less room taken at the bottom once the labels are off.
    const QRect off = p.chart.plotRect(p.chart.rect());
    p.chart.setTimeAxisVisible(true);
    QVERIFY(p.chart.plotRect(p.chart.rect()).bottom() < off.bottom());
}

void TestChartPane::cursorStandsOutFromTheBackground_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("dark") << int(ChartStyle::Dark);
    QTest::newRow("light") << int(ChartStyle::Light);
}

void TestChartPane::cursorStandsOutFromTheBackground()
{
    QFETCH(int, style);
    ChartPane c;
    c.setChartStyle(ChartStyle(style));
    auto contrast = [](const QColor &a, const QColor &b) { return std::abs(qGray(a.rgb()) - qGray(b.rgb())); };
    // Against both ends of the background gradient, after a style change either way.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY2(contrast(c.cursor().pen, c.gradientStart()) > 100, qPrintable(c.cursor().pen.name()));
        QVERIFY2(contrast(c.cursor().pen, c.gradientEnd()) > 100, qPrintable(c.cursor().pen.name()));
        c.setChartStyle(ChartStyle(1 - style));
    }
}

void TestChartPane::daySeparatorsOnIntradayPeriods_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("separators");
    QTest::newRow("1 minute") << int(BarPeriod::OneMinute) << true;
    QTest::newRow("60 minutes") << int(BarPeriod::SixtyMinutes) << true;
    QTest::newRow("day") << int(BarPeriod::Day) << false;
}

// Ten bars a day over three days: the first bar of the second and third day open a new day.
void TestChartPane::daySeparatorsOnIntradayPeriods()
{
    QFETCH(int, period);
    QFETCH(bool, separators);
    std::vector<KBar> bars;
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < 10; ++i)
            bars.push_back(bar(dayCount(2026, 3, 2 + d, 9, i), 100, 101, 99, 100));
    ChartPane c;
    c.resize(800, 300);
    c.setKind(PaneKind::Candles);
    c.setBars(&bars);
    c.setPeriod(BarPeriod(period));
    c.setWindow(29, 90);
    QCOMPARE(c.daySeparators(), separators ? (std::vector<int>{10, 20}) : std::vector<int>{});
    // Only those in the window.
    c.setWindow(29, 15);
    QCOMPARE(c.daySeparators(), separators ? (std::vector<int>{20}) : std::vector<int>{});
}

enum class PaneChange { RangeGrows, LastCloseMoves, Resized, StyleSwitched, WindowScrolled, PeriodSwitched, CursorMoved };
Q_DECLARE_METATYPE(PaneChange)

void TestChartPane::repaintFollowsEveryChange_data()
{
    QTest::addColumn<PaneChange>("change");
    QTest::addColumn<PaneKind>("kind");
    QTest::newRow("new high") << PaneChange::RangeGrows << PaneKind::Candles;
    QTest::newRow("new volume high") << PaneChange::RangeGrows << PaneKind::Volume;
    QTest::newRow("last close within the range") << PaneChange::LastCloseMoves << PaneKind::Candles;
    QTest::newRow("resized") << PaneChange::Resized << PaneKind::Candles;
    QTest::newRow("style") << PaneChange::StyleSwitched << PaneKind::Candles;
    QTest::newRow("style, MACD") << PaneChange::StyleSwitched << PaneKind::MACD;
    QTest::newRow("scrolled") << PaneChange::WindowScrolled << PaneKind::Candles;
    QTest::newRow("period") << PaneChange::PeriodSwitched << PaneKind::Volume;
    QTest::newRow("cursor") << PaneChange::CursorMoved << PaneKind::Candles;
}

// A pane painted before a change must look exactly like a new pane that never saw the old state:
// whatever a pane keeps between paints (background, grid, label layouts) has to follow.
void TestChartPane::repaintFollowsEveryChange()
{
    QFETCH(PaneChange, change);
    QFETCH(PaneKind, kind);
    auto apply = [change](Pane &p, std::vector<KBar> &bars) {
        const int last = int(bars.size()) - 1;
        switch (change) {
        case PaneChange::RangeGrows:
            bars.back().high += 60;
            bars.back().close = bars.back().high;
            bars.back().volume += 400;
            p.chart.setWindowAfterLiveBar(last, 90);
            break;
        case PaneChange::LastCloseMoves:
            bars.back().close = bars.back().low;
            p.chart.setWindowAfterLiveBar(last, 90);
            break;
        case PaneChange::Resized: p.chart.resize(820, 260); break;
        case PaneChange::StyleSwitched: p.chart.setChartStyle(ChartStyle::Light); break;
        case PaneChange::WindowScrolled: p.chart.setWindow(last - 25, 90); break;
        case PaneChange::PeriodSwitched:
            p.chart.setPeriod(BarPeriod::FiveMinutes);
            p.chart.setWindow(last, 90);
            break;
        case PaneChange::CursorMoved: moveMouse(p.chart, 40, 0.3); break;
        }
    };
    std::vector<KBar> seen = waveBars(150);
    std::vector<KBar> unseen = seen;
    Pane stale(kind, seen);
    Pane fresh(kind, unseen);
    const QImage before = stale.chart.grab().toImage();
    apply(stale, seen);
    apply(fresh, unseen);
    const QImage after = stale.chart.grab().toImage();
    QVERIFY(after != before);
    QCOMPARE(after, fresh.chart.grab().toImage());
    // Painting into an image takes the same path as the widget.
    QImage a(stale.chart.size(), QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    stale.chart.renderTo(a);
    fresh.chart.renderTo(b);
    QCOMPARE(a, b);
}

QTEST_MAIN(TestChartPane)
#include "tst_chartpane.moc"
