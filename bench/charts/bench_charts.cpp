// Chart benchmarks. Run: bench_charts (uses the offscreen platform unless QT_QPA_PLATFORM is set).
#include "charts/indicators.h"
#include "charts/linesetting.h"
#include "charts/samplebars.h"
#include "charts/tickmerge.h"
#include "charts/chartcolors.h"
#include "charts/chartpane.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#ifdef HAVE_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

#include <memory>

namespace {
constexpr int Width = 1000;
constexpr int Height = 640;
constexpr int Page = 250;

// BENCH_CHARTS_DUMP=<folder> saves the compared pictures, to check they show the same thing.
void dump(const QImage &image, const char *name)
{
    const QString dir = qEnvironmentVariable("BENCH_CHARTS_DUMP");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + QLatin1String(name));
}

// The combined chart's three panes over one bar list: candles, volume, MACD.
struct Stack
{
    std::vector<KBar> bars;
    LineSettingList lines = defaultLineSettings(ChartStyle::Dark);
    ChartPane panes[3];
    QRect rects[3];
    QImage image{Width, Height, QImage::Format_RGB32};

    explicit Stack(int count, int paneCount = 3) : bars(generateSampleBars(count, BarPeriod::OneMinute, 11))
    {
        bars.reserve(bars.size() + 100000);
        const PaneKind kinds[3] = {PaneKind::Candles, PaneKind::Volume, PaneKind::MACD};
        const int h0 = paneCount == 3 ? Height / 2 : Height * 7 / 10;
        const int h1 = paneCount == 3 ? Height / 4 : Height - h0;
        rects[0] = QRect(0, 0, Width, h0);
        rects[1] = QRect(0, h0, Width, h1);
        rects[2] = QRect(0, h0 + h1, Width, Height - h0 - h1);
        for (int i = 0; i < 3; ++i) {
            ChartPane &p = panes[i];
            p.resize(rects[i].size());
            p.setKind(i < paneCount ? kinds[i] : PaneKind::None);
            p.setLineSettings(&lines);
            p.setBars(&bars);
            p.setTimeAxisVisible(i == 0);
            p.setPageSize(Page);
        }
        this->paneCount = paneCount;
        setWindow();
    }
    int paneCount = 3;
    void setWindow()
    {
        for (int i = 0; i < paneCount; ++i)
            panes[i].setWindow(int(bars.size()), Page);
    }
    // After a live tick: only the last bar changed or one was appended.
    void liveTick()
    {
        for (int i = 0; i < paneCount; ++i)
            panes[i].setWindowAfterLiveBar(int(bars.size()), Page);
    }
    void paint()
    {
        QPainter p(&image);
        for (int i = 0; i < paneCount; ++i)
            panes[i].paintChart(p, rects[i]);
    }
};

void bm_RecomputeThreePanes(benchmark::State &state)
{
    const auto bars = generateSampleBars(int(state.range(0)), BarPeriod::OneMinute, 11);
    const BarSpan span(bars.data(), bars.size());
    IndicatorArrays a[3];
    ValueRange r;
    for (auto _ : state) {
        computeMovingAverages(span, 5, 10, 20, a[0]);
        computeVolumeAverage(span, 10, a[1]);
        computeMACD(span, 12, 26, 9, a[2], r);
        benchmark::DoNotOptimize(a[2][Slot::MACD][bars.size() - 1]);
    }
}
BENCHMARK(bm_RecomputeThreePanes)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void bm_RecomputeEachKind(benchmark::State &state)
{
    const auto bars = generateSampleBars(int(state.range(1)), BarPeriod::OneMinute, 11);
    const BarSpan span(bars.data(), bars.size());
    const PaneKind kind = PaneKind(state.range(0));
    const IndicatorPeriods periods = kind == PaneKind::MACD ? IndicatorPeriods{{12, 26, 9}}
                                   : kind == PaneKind::Candles ? IndicatorPeriods{{5, 10, 20}}
                                   : kind == PaneKind::DMI   ? IndicatorPeriods{{14, 0, 0}}
                                                     : IndicatorPeriods{{5, 10, 0}};
    IndicatorArrays a;
    ValueRange r;
    for (auto _ : state) {
        computeIndicator(kind, span, periods, a, r);
        benchmark::DoNotOptimize(a[0][bars.size() - 1]);
    }
    state.SetLabel(paneKindName(kind).toStdString());
}
BENCHMARK(bm_RecomputeEachKind)
    ->ArgsProduct({{int(PaneKind::Candles), int(PaneKind::Volume), int(PaneKind::KD), int(PaneKind::MACD), int(PaneKind::RSI),
                    int(PaneKind::BIAS), int(PaneKind::WMS), int(PaneKind::DMI)},
                   {20000}})
    ->Unit(benchmark::kMicrosecond);

void bm_SetWindowAndPaint(benchmark::State &state)
{
    Stack s(int(state.range(0)));
    for (auto _ : state) {
        s.setWindow();
        s.paint();
    }
}
BENCHMARK(bm_SetWindowAndPaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// One live tick: merge into the bars, recompute and replot every pane, paint the stack.
void bm_TickFullUpdate(benchmark::State &state)
{
    Stack s(int(state.range(0)));
    TickQuote q;
    q.classCode = QStringLiteral("TXF");
    q.lastPrice = s.bars.back().close;
    q.tickVolume = 1;
    int i = 0;
    for (auto _ : state) {
        // Mostly updates of the last bar, with a new bar every 30 ticks.
        q.tradeTime = s.bars.back().time + ((++i % 30) == 0 ? 1.0 / 1440.0 : 0.0);
        q.tradingDate = q.tradeTime;
        q.lastPrice += (i % 7) - 3;
        if (mergeTickIntoBars(s.bars, BarPeriod::OneMinute, q) != MergeResult::Skipped) {
            s.liveTick();
            s.paint();
        }
    }
}
BENCHMARK(bm_TickFullUpdate)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The comparison picture: 250 candles with three moving averages over a volume pane.
void bm_PaintOurs(benchmark::State &state)
{
    Stack s(2000, 2);
    for (auto _ : state)
        s.paint();
    dump(s.image, "ours.png");
}
BENCHMARK(bm_PaintOurs)->Unit(benchmark::kMicrosecond);

#ifdef HAVE_QCUSTOMPLOT
// The same picture as bm_PaintOurs: two panes with their own background gradient, candles of
// the same colours and width without antialiasing, three smoothed moving averages, volume bars
// in the up/down/flat colours with their average line, dotted grid, value and time labels, the
// last-close box and the bar figures at the top left.
void bm_PaintQCustomPlot(benchmark::State &state)
{
    const auto bars = generateSampleBars(2000, BarPeriod::OneMinute, 11);
    const ChartColors &colors = ChartColors::forStyle(ChartStyle::Dark);
    const LineSettingList lines = defaultLineSettings(ChartStyle::Dark);
    auto setting = [&](const char *name) { return findLineSetting(lines, QString::fromUtf8(name)); };
    IndicatorArrays ma, vol;
    const BarSpan span(bars.data(), bars.size());
    computeMovingAverages(span, setting("均線1")->period, setting("均線2")->period, setting("均線3")->period, ma);
    computeVolumeAverage(span, setting("VolumeAvg")->period, vol);
    const int first = int(bars.size()) - Page + 1;
    const int priceHeight = Height * 7 / 10;

    QCustomPlot plot;
    plot.resize(Width, Height);
    // One fill with a ramp per pane, as each of our panes has its own.
    QLinearGradient grad(0, 0, 0, Height);
    const double split = double(priceHeight) / Height;
    grad.setColorAt(0, colors.gradientStart);
    grad.setColorAt(split - 0.0001, colors.gradientEnd);
    grad.setColorAt(split, colors.gradientStart);
    grad.setColorAt(1, colors.gradientEnd);
    plot.setBackground(QBrush(grad));
    plot.plotLayout()->clear();
    auto *priceRect = new QCPAxisRect(&plot);
    auto *volRect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(0, 0, priceRect);
    plot.plotLayout()->addElement(1, 0, volRect);
    plot.plotLayout()->setRowStretchFactor(0, 7);
    plot.plotLayout()->setRowStretchFactor(1, 3);
    for (QCPAxisRect *r : {priceRect, volRect}) {
        r->setupFullAxesBox(true);
        r->axis(QCPAxis::atLeft)->setTickLabels(false);
        r->axis(QCPAxis::atRight)->setTickLabels(true);
        for (QCPAxis *a : r->axes()) {
            a->setBasePen(QPen(Qt::gray));
            a->setTickLength(0, 0);
            a->setSubTicks(false);
            a->setTickLabelColor(Qt::white);
            a->grid()->setPen(QPen(Qt::gray, 1, Qt::DotLine));
        }
        // About as many grid lines as our panes: a handful of values, a time line per half hour.
        r->axis(QCPAxis::atRight)->ticker()->setTickCount(3);
        r->axis(QCPAxis::atBottom)->ticker()->setTickCount(9);
    }
    volRect->axis(QCPAxis::atBottom)->setTickLabels(false);
    QCPAxis *key = priceRect->axis(QCPAxis::atBottom);
    QCPAxis *price = priceRect->axis(QCPAxis::atRight);
    auto *candles = new QCPFinancial(key, price);
    candles->setChartStyle(QCPFinancial::csCandlestick);
    candles->setWidthType(QCPFinancial::wtAbsolute);
    candles->setWidth(2);
    candles->setTwoColored(true);
    candles->setBrushPositive(colors.candleUpBody);
    candles->setBrushNegative(colors.candleDownBody);
    candles->setPenPositive(QPen(colors.candleUpOutline));
    candles->setPenNegative(QPen(colors.candleDownOutline));
    QVector<double> keys, o, h, l, c, volAvg;
    QVector<double> m[3];
    QVector<double> volKeys[3], volValues[3];
    double high = bars[size_t(first)].high, low = bars[size_t(first)].low, volMax = 0.0;
    for (int i = first; i < int(bars.size()); ++i) {
        const KBar &b = bars[size_t(i)];
        const double x = i - first;
        keys << x;
        o << b.open;
        h << b.high;
        l << b.low;
        c << b.close;
        high = std::max(high, double(b.high));
        low = std::min(low, double(b.low));
        volMax = std::max(volMax, double(b.volume));
        const int cls = b.close > b.open ? 0 : (b.close < b.open ? 1 : 2);
        volKeys[cls] << x;
        volValues[cls] << b.volume;
        for (int k = 0; k < 3; ++k)
            m[k] << (ma[k][i] == NoValue ? qQNaN() : ma[k][i]);
        volAvg << (vol[Slot::VolumeAvg][i] == NoValue ? qQNaN() : vol[Slot::VolumeAvg][i]);
    }
    candles->setData(keys, o, h, l, c, true);
    // Crisp candles and bars, smooth lines: the same choice as our painter.
    candles->setAntialiased(false);
    const char *maNames[3] = {"均線1", "均線2", "均線3"};
    for (int k = 0; k < 3; ++k) {
        auto *g = plot.addGraph(key, price);
        g->setPen(QPen(setting(maNames[k])->color));
        g->setData(keys, m[k], true);
    }
    const QColor volColors[3] = {colors.volumeUp, colors.volumeDown, colors.volumeFlat};
    QCPAxis *volKey = volRect->axis(QCPAxis::atBottom);
    QCPAxis *volValue = volRect->axis(QCPAxis::atRight);
    for (int k = 0; k < 3; ++k) {
        auto *volume = new QCPBars(volKey, volValue);
        volume->setWidthType(QCPBars::wtAbsolute);
        volume->setWidth(2);
        volume->setPen(Qt::NoPen);
        volume->setBrush(volColors[k]);
        volume->setData(volKeys[k], volValues[k], true);
        volume->setAntialiased(false);
    }
    auto *avgLine = plot.addGraph(volKey, volValue);
    avgLine->setPen(QPen(setting("VolumeAvg")->color));
    avgLine->setData(keys, volAvg, true);
    key->setRange(-0.5, Page);
    volKey->setRange(-0.5, Page);
    price->setRange(low * 0.9998, high * 1.0007);
    volValue->setRange(0, volMax * 1.06);

    const KBar &lastBar = bars.back();
    auto *figures = new QCPItemText(&plot);
    figures->setClipToAxisRect(false);
    figures->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    figures->position->setType(QCPItemPosition::ptAbsolute);
    figures->position->setCoords(5, 2);
    figures->setColor(colors.subtitleText);
    const DayCountFields t = splitDayCount(lastBar.time);
    figures->setText(QStringLiteral("%1/%2 %3:%4 開 %5 高 %6 低 %7 收 %8 總量 %9")
                         .arg(t.month, 2, 10, QLatin1Char('0'))
                         .arg(t.day, 2, 10, QLatin1Char('0'))
                         .arg(t.hour, 2, 10, QLatin1Char('0'))
                         .arg(t.minute, 2, 10, QLatin1Char('0'))
                         .arg(lastBar.open)
                         .arg(lastBar.high)
                         .arg(lastBar.low)
                         .arg(lastBar.close)
                         .arg(lastBar.volume));
    auto *lastClose = new QCPItemText(&plot);
    lastClose->setClipToAxisRect(false);
    lastClose->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lastClose->position->setAxes(key, price);
    lastClose->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    lastClose->position->setAxisRect(priceRect);
    lastClose->position->setCoords(1.0, lastBar.close);
    lastClose->setColor(colors.lastCloseText);
    lastClose->setBrush(colors.lastCloseBox);
    lastClose->setText(QString::number(lastBar.close));

    QImage image(Width, Height, QImage::Format_RGB32);
    for (auto _ : state) {
        QCPPainter painter(&image);
        plot.toPainter(&painter, Width, Height);
    }
    dump(image, "qcustomplot.png");
}
BENCHMARK(bm_PaintQCustomPlot)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
