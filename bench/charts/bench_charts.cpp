// Chart benchmarks. Run: bench_charts (uses the offscreen platform unless QT_QPA_PLATFORM is set).
#include "charts/indicators.h"
#include "charts/linesetting.h"
#include "charts/samplebars.h"
#include "charts/tickmerge.h"
#include "charts/chartpane.h"

#include <QApplication>
#include <QImage>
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
void bm_PaintQCustomPlot(benchmark::State &state)
{
    const auto bars = generateSampleBars(2000, BarPeriod::OneMinute, 11);
    IndicatorArrays ma, vol;
    const BarSpan span(bars.data(), bars.size());
    computeMovingAverages(span, 5, 10, 20, ma);
    const int first = int(bars.size()) - Page + 1;

    QCustomPlot plot;
    plot.resize(Width, Height);
    plot.setBackground(QBrush(Qt::black));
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
            a->setTickLabelColor(Qt::white);
            a->grid()->setPen(QPen(Qt::gray, 1, Qt::DotLine));
        }
    }
    QCPAxis *key = priceRect->axis(QCPAxis::atBottom);
    QCPAxis *price = priceRect->axis(QCPAxis::atRight);
    auto *candles = new QCPFinancial(key, price);
    candles->setChartStyle(QCPFinancial::csCandlestick);
    candles->setWidth(0.7);
    candles->setTwoColored(true);
    candles->setBrushPositive(QColor(0xFF, 0, 0));
    candles->setBrushNegative(QColor(0x49, 0xD2, 0xFA));
    candles->setPenPositive(QPen(QColor(0xFF, 0, 0)));
    candles->setPenNegative(QPen(Qt::white));
    QVector<double> keys, o, h, l, c, v;
    QVector<double> m[3];
    for (int i = first; i < int(bars.size()); ++i) {
        const KBar &b = bars[size_t(i)];
        keys << i - first;
        o << b.open;
        h << b.high;
        l << b.low;
        c << b.close;
        v << b.volume;
        for (int k = 0; k < 3; ++k)
            m[k] << (ma[k][i] == NoValue ? qQNaN() : ma[k][i]);
    }
    candles->setData(keys, o, h, l, c, true);
    // Crisp candles and bars, smooth lines: the same choice as our painter.
    candles->setAntialiased(false);
    const QColor maColors[3] = {QColor(0xFF, 0xFF, 0), QColor(0, 0xFF, 0xFF), QColor(0x80, 0, 0x80)};
    for (int k = 0; k < 3; ++k) {
        auto *g = plot.addGraph(key, price);
        g->setPen(QPen(maColors[k]));
        g->setData(keys, m[k], true);
    }
    auto *volume = new QCPBars(volRect->axis(QCPAxis::atBottom), volRect->axis(QCPAxis::atRight));
    volume->setWidth(0.7);
    volume->setPen(Qt::NoPen);
    volume->setBrush(QColor(0xFF, 0, 0));
    volume->setData(keys, v, true);
    volume->setAntialiased(false);
    key->setRange(-0.5, Page);
    volRect->axis(QCPAxis::atBottom)->setRange(-0.5, Page);
    price->rescale();
    volRect->axis(QCPAxis::atRight)->rescale();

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
