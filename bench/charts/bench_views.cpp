// Benchmarks of the two chart views the main window embeds: loading a whole day into the minute
// chart, one live tick on it, and one live tick merged into the combined chart.
// Run: bench_chart_views (offscreen platform unless QT_QPA_PLATFORM is set).
#include "charts/samplebars.h"
#include "charts/technicalchartview.h"
#include "charts/intradaychartview.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr double Day = 46374.0; // 2026-12-18

void fillMinutes(ProtocolStores &stores, int n)
{
    unsigned seed = 1;
    int price = 17500;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        price += int((seed >> 16) % 21) - 10;
        MinuteRecordWriter m;
        m.setTime(Day + (8 * 60 + 45 + i) / 1440.0).setPrice(price).setVolume(int((seed >> 8) % 400) + 1);
        stores.minuteData.append(m.bytes());
    }
    QuoteRecordWriter q;
    q.setProductId(QStringLiteral("WTX12")).setReferencePrice(17500).setTradingDate(Day);
    stores.quotes.append(q.bytes());
}

// Plotting a whole minute reply (300 minutes of a day session, 1140 of a day and night session).
void bm_MinuteChartLoad(benchmark::State &state)
{
    ProtocolStores stores;
    fillMinutes(stores, int(state.range(0)));
    IntradayChartView chart(&stores);
    chart.resize(800, 480);
    for (auto _ : state)
        chart.setMinuteData(&stores.minuteData);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_MinuteChartLoad)->Arg(300)->Arg(1140)->Unit(benchmark::kMicrosecond);

// One live tick in the current minute plus the repaint it causes.
void bm_MinuteChartTickAndPaint(benchmark::State &state)
{
    ProtocolStores stores;
    fillMinutes(stores, int(state.range(0)));
    IntradayChartView chart(&stores);
    chart.resize(800, 480);
    // The time axis covers every minute, so the paint draws all of them.
    chart.setStartTime(QStringLiteral("2026/12/18 08:45"));
    chart.setEndTime(QStringLiteral("2026/12/19 03:45"));
    chart.layoutSessionWindow();
    chart.setMinuteData(&stores.minuteData);
    QImage image(chart.plot()->size(), QImage::Format_RGB32);
    const double last = Day + (8 * 60 + 45 + int(state.range(0)) - 1) / 1440.0;
    int price = 17500;
    for (auto _ : state) {
        chart.addMinutePoint({last, ++price % 40 + 17480, 1});
        QPainter p(&image);
        chart.plot()->paintChart(p, image.rect());
    }
}
BENCHMARK(bm_MinuteChartTickAndPaint)->Arg(300)->Arg(1140)->Unit(benchmark::kMicrosecond);

// One tick merged into the last bar of the combined chart (three panes recomputed).
void bm_CombinedChartTick(benchmark::State &state)
{
    QTemporaryDir folder;
    TechnicalChartView chart(nullptr, folder.path());
    chart.resize(1000, 640);
    std::vector<KBar> bars = generateSampleBars(int(state.range(0)), BarPeriod::OneMinute, 3);
    chart.setBars(std::move(bars));
    chart.showSubCharts(PaneKind::Volume, PaneKind::MACD, 9);
    int price = 17500;
    for (auto _ : state) {
        KBar b = chart.bars().back();
        b.close = ++price % 40 + 17480;
        chart.showLiveBar(b);
    }
}
BENCHMARK(bm_CombinedChartTick)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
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
