// Benchmarks of the preferences: applying a colour scheme, a skin, a font size and drawing the
// four layout pictures on a main window whose board holds a full product list, and reading and
// writing Sys.dat and CustSTK.dat. Run: bench_preferences (offscreen unless QT_QPA_PLATFORM is set).
#include "market/marketfixture.h"
#include "market/markethost.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/appfolders.h"
#include "session/inifile.h"
#include "shell/mainwindow.h"
#include "shell/preferences.h"
#include "shell/skin.h"
#include "ui/cellgrid.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A window with `products` rows on the board (quotes included), shown offscreen.
std::unique_ptr<MainWindow> filledWindow(int products)
{
    auto w = std::make_unique<MainWindow>(ClientHosts{});
    ProtocolStores &s = w->stores();
    s.classParams.append(fixture::classRecord(QStringLiteral("TXF"), 1));
    s.classParams.append(fixture::classRecord(QStringLiteral("MXF"), 0));
    for (int i = 0; i < products; ++i) {
        fixture::Product p;
        p.classCode = i % 2 ? QStringLiteral("MXF") : QStringLiteral("TXF");
        p.id = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        p.name = QStringLiteral("商品 %1").arg(i);
        s.productMaster.append(fixture::productRecord(p));
        fixture::Quote q;
        q.classCode = p.classCode;
        q.id = p.id;
        q.bid = 10000 + i;
        q.ask = 10002 + i;
        q.last = 10001 + i;
        q.reference = 10000;
        q.open = 9990;
        q.high = 10010;
        q.low = 9980;
        q.tickVolume = 1;
        q.totalVolume = 100;
        q.tradeTime = fixture::timeOnly(10, 0);
        s.quotes.append(fixture::quoteRecord(q));
    }
    w->marketHost()->quoteSnapshotComplete();
    w->resize(1280, 800);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

void bm_ApplyColourScheme(benchmark::State &state)
{
    auto w = filledWindow(int(state.range(0)));
    int scheme = 0;
    for (auto _ : state) {
        scheme = 1 - scheme;
        w->applyColourScheme(scheme);
    }
    state.SetLabel(QStringLiteral("%1 board rows").arg(w->marketHost()->board()->boardGrid()->cells()->rows() - 1).toStdString());
}
BENCHMARK(bm_ApplyColourScheme)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// A new skin repolishes every widget of the window; the scheme follows, as after the style dialog.
void bm_ApplySkinAndScheme(benchmark::State &state)
{
    auto w = filledWindow(int(state.range(0)));
    bool light = false;
    for (auto _ : state) {
        light = !light;
        Skin::apply(light ? 2 : 10);
        w->applyColourScheme(light ? 1 : 0);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(bm_ApplySkinAndScheme)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void bm_ApplyFontSizeWithAutoFit(benchmark::State &state)
{
    auto w = filledWindow(int(state.range(0)));
    for (auto _ : state)
        w->applyFontSize(true);
}
BENCHMARK(bm_ApplyFontSizeWithAutoFit)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// What opening the layout dialog costs before it shows: four layouts applied and grabbed.
void bm_LayoutPictures(benchmark::State &state)
{
    auto w = filledWindow(20);
    for (auto _ : state)
        benchmark::DoNotOptimize(w->layoutPictures());
}
BENCHMARK(bm_LayoutPictures)->Unit(benchmark::kMillisecond);

void bm_LoadPreferences(benchmark::State &state)
{
    QFile f(sysDatPath());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("[User]\r\nRemeberUser=1\r\nUserName=STUDENT01\r\nUseOrderSound=1\r\nUseCFASound=0\r\nHideClosePrice=0\r\n"
            "SelLayOut=3\r\nSelFontSize=2\r\nBackGroundColor=1\r\nfrmStyle=2\r\n[QtyBtn]\r\nQty1=1\r\nQty2=2\r\n"
            "Qty3=3\r\nQty4=4\r\nQty5=5\r\n[SocksSrv]\r\nSocksSrv=\r\n");
    f.close();
    for (auto _ : state) {
        IniFile ini(sysDatPath());
        loadSettingsFile(ini);
        benchmark::DoNotOptimize(loadPreferences(ini));
    }
}
BENCHMARK(bm_LoadPreferences)->Unit(benchmark::kMicrosecond);

void bm_SavePreferences(benchmark::State &state)
{
    auto w = filledWindow(20);
    for (auto _ : state)
        w->savePreferences();
}
BENCHMARK(bm_SavePreferences)->Unit(benchmark::kMillisecond);

void bm_CustomProductsRoundTrip(benchmark::State &state)
{
    QStringList codes;
    for (int i = 0; i < state.range(0); ++i)
        codes << QStringLiteral("C%1").arg(i);
    const QString path = customProductsPath();
    for (auto _ : state) {
        saveCustomProducts(path, codes);
        benchmark::DoNotOptimize(loadCustomProducts(path));
    }
}
BENCHMARK(bm_CustomProductsRoundTrip)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    appDataFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
