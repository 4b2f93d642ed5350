#include "barfixtures.h"

#include "charts/chartlayoutfile.h"
#include "charts/technicalchartview.h"
#include "charts/chartsettingsdialog.h"
#include "charts/fillmarks.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

Q_DECLARE_METATYPE(BarPeriod)
Q_DECLARE_METATYPE(PaneKind)

namespace {
template<typename W>
W *child(const QObject &owner, const char *name)
{
    return owner.findChild<W *>(QString::fromLatin1(name));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 200 one-minute bars from 2026-03-02 09:00.
std::vector<KBar> sampleBars(int n = 200)
{
    std::vector<int> closes;
    for (int i = 0; i < n; ++i)
        closes.push_back(17500 + (i * 7) % 40 - 20);
    return barsFromCloses(closes);
}

QuoteRecordWriter tickAt(const QString &id, double time, int price, int volume)
{
    QuoteRecordWriter q;
    q.setClassCode(QStringLiteral("WTX")).setProductId(id).setTradeTime(time).setTradingDate(dayCount(2026, 3, 2));
    q.setLast(price).setTickVolume(volume);
    return q;
}

// A combined chart over its own data folder, two products, a quote channel and a trading
// connection that the test switches.
struct Fixture
{
    QTemporaryDir folder;
    ProtocolStores stores;
    QBuffer channel;
    bool tradingUp = true;
    std::unique_ptr<TechnicalChartView> chart;

    explicit Fixture(const QByteArray &layout = QByteArray(), bool writeLayout = false)
    {
        if (writeLayout)
            writeFile(folder.filePath(QStringLiteral("KChart")), layout);
        for (const auto &[id, name] : {std::pair{"WTX12", "台指12"}, std::pair{"HSI12", "恒指12"}}) {
            ProductMasterRecordWriter pm;
            pm.setClassCode(QStringLiteral("X")).setProductId(QString::fromUtf8(id)).setProductName(QString::fromUtf8(name));
            stores.productMaster.append(pm.bytes());
        }
        channel.open(QIODevice::WriteOnly);
        chart = std::make_unique<TechnicalChartView>(&stores, folder.path());
        chart->setQuoteChannel(&channel);
        chart->setTradingConnectedCheck([this] { return tradingUp; });
        chart->resize(800, 600);
        chart->setProducts(&stores.productMaster);
    }
    TechnicalChartView &c() { return *chart; }
};
} // namespace

class TestTechnicalChartView : public QObject
{
    Q_OBJECT
private slots:
    void layoutFile_data();
    void layoutFile();
    void fontSizeOption();
    void newDataShowsTheNewestWindow();
    void storeRepliesBecomeBars();
    void liveTickFollowsTheNewestBar();
    void liveTickWithoutFollowKeepsTheWindow();
    void ticksOfOtherProductsOrPendingRequestsAreIgnored();
    void zoomSteps();
    void buttonsNeedTheTradingConnection();
    void productListSelectsTheFirstProduct();
    void newProductMasterKeepsAListedProduct_data();
    void newProductMasterKeepsAListedProduct();
    void userChoiceRaisesOneRequest();
    void requestCarriesThePeriod_data();
    void requestCarriesThePeriod();
    void requestWithoutConnection();
    void loadingAndEmptyStates_data();
    void loadingAndEmptyStates();
    void followProductOnlyWhenItDiffers();
    void showChartAppliesKinds();
    void scrollBarRangeFollowsPageSize();
    void cursorMovesOnEveryVisiblePane();
    void fillsAreMarkedOnTheirBars_data();
    void fillsAreMarkedOnTheirBars();
    void nightFillsFindTheirTradingDate_data();
    void nightFillsFindTheirTradingDate();
    void drawnLinesStayOnTheirBars_data();
    void drawnLinesStayOnTheirBars();
    void drawnLinesBelongToTheirProductAndPeriod_data();
    void drawnLinesBelongToTheirProductAndPeriod();
    void keysMoveTheCursor_data();
    void keysMoveTheCursor();
    void wheelZoomsAroundThePointer_data();
    void wheelZoomsAroundThePointer();
    void panesMapABarToOneX_data();
    void panesMapABarToOneX();
    void setupFormSubChartRules();
    void setupFormEditsAndConfirm();
    void setupFormEmptyPeriodIsNotWritten();
    void settingsButtonOpensTheDialogAndAppliesIt();
};

void TestTechnicalChartView::layoutFile_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind2");
    QTest::addColumn<int>("kind3");
    QTest::addColumn<int>("divisor");
    const QByteArray vol = Big5::encode(QStringLiteral("成交量"));
    QTest::newRow("no file") << false << QByteArray() << int(PaneKind::None) << int(PaneKind::None) << 3;
    QTest::newRow("default layout") << true << (vol + "\r\n") << int(PaneKind::Volume) << int(PaneKind::None) << 4;
    QTest::newRow("two kinds and an option") << true << (vol + "\r\nMACD\r\nFontSize=12\r\n") << int(PaneKind::Volume)
                                             << int(PaneKind::MACD) << 5;
    QTest::newRow("unknown kind") << true << QByteArray("Nothing\r\n") << int(PaneKind::None) << int(PaneKind::None) << 4;
    QTest::newRow("third kind line unused") << true << QByteArray("KD\nRSI\nDMI\n") << int(PaneKind::KD) << int(PaneKind::RSI) << 5;
}

void TestTechnicalChartView::layoutFile()
{
    QFETCH(bool, write);
    QFETCH(QByteArray, content);
    QFETCH(int, kind2);
    QFETCH(int, kind3);
    QFETCH(int, divisor);
    Fixture fx(content, write);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QCOMPARE(int(c.pane(0)->kind()), int(PaneKind::Candles));
    QCOMPARE(int(c.pane(1)->kind()), kind2);
    QCOMPARE(int(c.pane(2)->kind()), kind3);
    QCOMPARE(c.pane(1)->isVisible(), PaneKind(kind2) != PaneKind::None);
    QCOMPARE(c.pane(2)->isVisible(), PaneKind(kind3) != PaneKind::None);
    QCOMPARE(c.layoutDivisor(), divisor);
    const int h = c.paneArea()->height();
    const int sub = int(std::lround(double(h) / divisor));
    int rest = h;
    if (PaneKind(kind2) != PaneKind::None) {
        QCOMPARE(c.pane(1)->height(), sub);
        rest -= sub;
    }
    if (PaneKind(kind3) != PaneKind::None) {
        QCOMPARE(c.pane(2)->height(), sub);
        QCOMPARE(c.pane(2)->geometry().bottom(), h - 1);
        rest -= sub;
    }
    QCOMPARE(c.pane(0)->height(), rest);
}

void TestTechnicalChartView::fontSizeOption()
{
    Fixture fx("KD\r\nFontSize=14\r\n", true);
    for (ChartPane *p : {fx.c().pane(0), fx.c().pane(1), fx.c().pane(2)})
        QCOMPARE(p->titleFontSize(), 14);
    // A value that is no number changes nothing.
    Fixture bad("KD\r\nFontSize=big\r\n", true);
    QCOMPARE(bad.c().pane(0)->titleFontSize(), 9);
}

void TestTechnicalChartView::newDataShowsTheNewestWindow()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setPageSize(40);
    c.setBars(sampleBars(200));
    QCOMPARE(c.pageSize(), 90);
    QCOMPARE(c.pane(0)->pageSize(), 90);
    QCOMPARE(c.rightEdge(), 199);
    QCOMPARE(c.pane(0)->lastVisibleBar(), 199);
    QCOMPARE(c.pane(0)->firstVisibleBar(), 110);
    QCOMPARE(child<QScrollBar>(c, "barScrollBar")->maximum(), 199);
    QCOMPARE(child<QScrollBar>(c, "barScrollBar")->minimum(), 89);
    QCOMPARE(child<QScrollBar>(c, "barScrollBar")->value(), 199);
    // The line settings got their defaults, and the file was written because it was missing.
    QCOMPARE(c.lineSettings().size(), defaultLineSettings(ChartStyle::Dark).size());
    QVERIFY(QFile::exists(c.linesFilePath()));
    QCOMPARE(readLineSettingsFile(c.linesFilePath())->size(), c.lineSettings().size());
    QVERIFY(!c.pane(1)->timeAxisVisible());
    QVERIFY(c.pane(0)->timeAxisVisible());
}

void TestTechnicalChartView::storeRepliesBecomeBars()
{
    Fixture fx;
    for (int i = 0; i < 3; ++i) {
        KBarRecordWriter w;
        w.setTime(dayCount(2026, 3, 2, 9, i)).setOpen(100).setHigh(110).setLow(90).setClose(105 + i).setVolume(7);
        fx.stores.kBars.append(w.bytes());
    }
    fx.c().kBarsComplete();
    QCOMPARE(fx.c().bars().size(), size_t(3));
    QCOMPARE(fx.c().bars().back().close, 107);
    // Fewer bars than a page: the window ends at the page's last slot.
    QCOMPARE(child<QScrollBar>(fx.c(), "barScrollBar")->value(), 89);
    QCOMPARE(fx.c().rightEdge(), 2);
    // An empty reply empties the chart.
    fx.stores.kBars.clear();
    fx.c().kBarsComplete();
    QVERIFY(fx.c().bars().empty());
    QCOMPARE(fx.c().rightEdge(), 0);
    QCOMPARE(fx.c().pane(0)->seriesByName(QStringLiteral("K線"))->count(), 0);
}

void TestTechnicalChartView::liveTickFollowsTheNewestBar()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    const double last = c.bars().back().time;
    QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), last + 20.0 / 86400.0, 17600, 5).reader()));
    QCOMPARE(c.bars().size(), size_t(200));
    QCOMPARE(c.bars().back().close, 17600);
    QCOMPARE(c.bars().back().high, 17600);
    // With "更新連動" the window ends one slot after the newest bar.
    QCOMPARE(c.rightEdge(), 200);
    QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), last + 1.0 / 1440.0, 17601, 1).reader()));
    QCOMPARE(c.bars().size(), size_t(201));
    QCOMPARE(c.rightEdge(), 201);
    QCOMPARE(child<QScrollBar>(c, "barScrollBar")->maximum(), 200);
}

void TestTechnicalChartView::liveTickWithoutFollowKeepsTheWindow()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    child<QCheckBox>(c, "followUpdatesCheck")->setChecked(false);
    const double last = c.bars().back().time;
    QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), last + 5.0 / 86400.0, 17490, 3).reader()));
    QCOMPARE(c.rightEdge(), 199);
    QCOMPARE(child<QScrollBar>(c, "barScrollBar")->value(), 199);
    QCOMPARE(c.bars().back().close, 17490);
    // The pane redrew the bar in place: its last candle closes at the tick.
    const ChartSeries *candles = c.pane(0)->seriesByName(QStringLiteral("K線"));
    QVERIFY(candles);
    QCOMPARE(candles->point(candles->count() - 1).y, 17490.0);
}

void TestTechnicalChartView::ticksOfOtherProductsOrPendingRequestsAreIgnored()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    const double t = sampleBars(200).back().time + 1.0 / 86400.0;
    // No bars yet.
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("WTX12"), t, 1, 1).reader()));
    c.setBars(sampleBars(200));
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("HSI12"), t, 1, 1).reader()));
    // Another product chosen, its bars not yet arrived: the old bars take no ticks.
    c.setSelectedProductId(QStringLiteral("HSI12"));
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("WTX12"), t, 1, 1).reader()));
    QVERIFY(!c.mergeTick(tickAt(QStringLiteral("HSI12"), t, 1, 1).reader()));
    QCOMPARE(c.bars().back().close, sampleBars(200).back().close);
}

void TestTechnicalChartView::zoomSteps()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(300));
    child<QPushButton>(c, "zoomInButton")->click();
    QCOMPARE(c.pageSize(), 80);
    QCOMPARE(c.pane(0)->pageSize(), 80);
    QCOMPARE(c.pane(0)->firstVisibleBar(), 299 - 79);
    c.setPageSize(20);
    child<QPushButton>(c, "zoomInButton")->click();
    QCOMPARE(c.pageSize(), 20);
    c.setPageSize(250);
    child<QPushButton>(c, "zoomOutButton")->click();
    QCOMPARE(c.pageSize(), 250);
    c.setPageSize(240);
    child<QPushButton>(c, "zoomOutButton")->click();
    QCOMPARE(c.pageSize(), 250);
}

void TestTechnicalChartView::buttonsNeedTheTradingConnection()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    fx.tradingUp = false;
    for (QPushButton *b : {child<QPushButton>(c, "drawLineButton"), child<QPushButton>(c, "clearLinesButton"), child<QPushButton>(c, "zoomInButton"), child<QPushButton>(c, "zoomOutButton"),
                           child<QPushButton>(c, "settingsButton")})
        b->click();
    QCOMPARE(c.pageSize(), 90);
    QVERIFY(!c.pane(0)->drawLineEnabled());
    QVERIFY(!c.findChild<ChartSettingsDialog *>());
    // The selectors still work.
    QSignalSpy spy(&c, &TechnicalChartView::productOrPeriodChosen);
    emit child<QComboBox>(c, "periodSelector")->activated(1);
    QCOMPARE(spy.count(), 1);
    fx.tradingUp = true;
    child<QPushButton>(c, "drawLineButton")->click();
    QVERIFY(c.pane(0)->drawLineEnabled());
    child<QPushButton>(c, "drawLineButton")->click();
    QVERIFY(!c.pane(0)->drawLineEnabled());
}

void TestTechnicalChartView::productListSelectsTheFirstProduct()
{
    Fixture fx;
    TechnicalChartView &top = fx.c();
    QComboBox *products = child<QComboBox>(top, "productSelector");
    QComboBox *periods = child<QComboBox>(top, "periodSelector");
    QCOMPARE(products->count(), 2);
    QCOMPARE(products->currentText(), QStringLiteral("台指12"));
    QCOMPARE(periods->count(), 9);
    QCOMPARE(periods->currentText(), QStringLiteral("1分"));
    QCOMPARE(top.selectedProductId(), QStringLiteral("WTX12"));
    QCOMPARE(int(top.selectedPeriod()), int(BarPeriod::OneMinute));
    top.setSelectedProductId(QStringLiteral("HSI12"));
    QCOMPARE(products->currentIndex(), 1);
    // An unlisted product is kept but selects nothing new.
    top.setSelectedProductId(QStringLiteral("NONE"));
    QCOMPARE(top.selectedProductId(), QStringLiteral("NONE"));
    QCOMPARE(products->currentIndex(), 1);
}

void TestTechnicalChartView::newProductMasterKeepsAListedProduct_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("stillListed");
    QTest::addColumn<QString>("selectedAfter");
    QTest::newRow("rolled contract, same identifier") << "HSI12" << true << "HSI12";
    QTest::newRow("expired contract") << "HSI12" << false << "WTX12";
    QTest::newRow("first product") << "WTX12" << true << "WTX12";
}

// The contract roll at a new trading day sends a new product master with new names.
void TestTechnicalChartView::newProductMasterKeepsAListedProduct()
{
    QFETCH(QString, shown);
    QFETCH(bool, stillListed);
    QFETCH(QString, selectedAfter);
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.setSelectedProductId(shown);
    c.setSelectedPeriod(BarPeriod::FiveMinutes);
    std::vector<KBar> bars = sampleBars(50);
    c.setBars(bars);
    Store<ProductMasterRecord> rolled;
    for (const auto &[id, name] : {std::pair{"WTX12", "台指01"}, std::pair{"HSI12", "恒指01"}}) {
        if (!stillListed && QString::fromUtf8(id) == shown)
            continue;
        ProductMasterRecordWriter pm;
        pm.setClassCode(QStringLiteral("X")).setProductId(QString::fromUtf8(id)).setProductName(QString::fromUtf8(name));
        rolled.append(pm.bytes());
    }
    c.setProducts(&rolled);
    QCOMPARE(c.selectedProductId(), selectedAfter);
    QComboBox *products = child<QComboBox>(c, "productSelector");
    QVERIFY(products->currentText().endsWith(QStringLiteral("01")));
    QCOMPARE(products->count(), rolled.count());
    if (stillListed) {
        QCOMPARE(c.selectedPeriod(), BarPeriod::FiveMinutes);
        QCOMPARE(child<QComboBox>(c, "periodSelector")->currentIndex(), int(BarPeriod::FiveMinutes));
        // The shown bars keep taking the product's ticks.
        const double t = bars.back().time + 5.0 / 1440.0;
        QVERIFY(c.mergeTick(tickAt(shown, t, 17555, 2).reader()));
        QCOMPARE(c.bars().back().close, 17555);
    } else {
        QCOMPARE(c.selectedPeriod(), BarPeriod::OneMinute);
        QVERIFY(!c.mergeTick(tickAt(shown, bars.back().time, 17555, 2).reader()));
    }
}

void TestTechnicalChartView::userChoiceRaisesOneRequest()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    QSignalSpy spy(&c, &TechnicalChartView::productOrPeriodChosen);
    // The same period or product again: nothing.
    emit child<QComboBox>(c, "periodSelector")->activated(0);
    emit child<QComboBox>(c, "productSelector")->activated(0);
    QCOMPARE(spy.count(), 0);
    emit child<QComboBox>(c, "periodSelector")->activated(int(BarPeriod::Day));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("WTX12"));
    QCOMPARE(spy.at(0).at(1).value<BarPeriod>(), BarPeriod::Day);
    for (ChartPane *p : {c.pane(0), c.pane(1), c.pane(2)})
        QCOMPARE(int(p->period()), int(BarPeriod::Day));
    emit child<QComboBox>(c, "productSelector")->activated(1);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("HSI12"));
    QCOMPARE(spy.at(1).at(1).value<BarPeriod>(), BarPeriod::Day);
}

void TestTechnicalChartView::requestCarriesThePeriod_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("minutes");
    QTest::newRow("1 minute") << int(BarPeriod::OneMinute) << 0 << 1;
    QTest::newRow("60 minutes") << int(BarPeriod::SixtyMinutes) << 0 << 60;
    QTest::newRow("day") << int(BarPeriod::Day) << 1 << 0;
    QTest::newRow("week") << int(BarPeriod::Week) << 2 << 0;
    QTest::newRow("month") << int(BarPeriod::Month) << 3 << 0;
}

void TestTechnicalChartView::requestCarriesThePeriod()
{
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, minutes);
    Fixture fx;
    QVERIFY(fx.c().requestKBars(QStringLiteral("WTX12"), BarPeriod(type)));
    const ProductQuery q = decodeProductQuery(fx.channel.data());
    QCOMPARE(q.word, QStringLiteral("GKCHART"));
    QCOMPARE(q.productId, QStringLiteral("WTX12"));
    QCOMPARE(int(q.period.kind), kind);
    QCOMPARE(q.period.minutes, minutes);
}

void TestTechnicalChartView::requestWithoutConnection()
{
    Fixture fx;
    fx.channel.close();
    QVERIFY(!fx.c().requestKBars(QStringLiteral("WTX12"), BarPeriod::OneMinute));
    QCOMPARE(fx.channel.data().size(), 0);
    fx.c().setQuoteChannel(nullptr);
    QVERIFY(!fx.c().selectProduct(QStringLiteral("WTX12")));
}

void TestTechnicalChartView::loadingAndEmptyStates_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("replyBars"); // -1: no reply yet
    QTest::addColumn<QString>("state");
    QTest::newRow("request sent") << true << -1 << QStringLiteral("載入中...");
    QTest::newRow("empty reply") << true << 0 << QStringLiteral("無資料");
    QTest::newRow("bars arrived") << true << 3 << QString();
    QTest::newRow("not connected, nothing asked") << false << -1 << QString();
}

void TestTechnicalChartView::loadingAndEmptyStates()
{
    QFETCH(bool, connected);
    QFETCH(int, replyBars);
    QFETCH(QString, state);
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    if (!connected)
        fx.channel.close();
    QCOMPARE(c.requestKBars(QStringLiteral("WTX12"), BarPeriod::Day), connected);
    for (int i = 0; i < replyBars; ++i) {
        KBarRecordWriter w;
        w.setTime(dayCount(2026, 3, 2 + i)).setOpen(100).setHigh(110).setLow(90).setClose(105).setVolume(7);
        fx.stores.kBars.append(w.bytes());
    }
    if (replyBars >= 0)
        c.kBarsComplete();
    QCOMPARE(c.stateText(), state);
    QLabel *label = child<QLabel>(c, "chartStateLabel");
    QCOMPARE(label->isVisible(), !state.isEmpty());
    if (!state.isEmpty())
        QVERIFY(c.paneArea()->rect().contains(label->geometry()));
}

void TestTechnicalChartView::followProductOnlyWhenItDiffers()
{
    Fixture fx;
    TechnicalChartView &c = fx.c();
    QVERIFY(!c.followProduct(QStringLiteral("WTX12")));
    QCOMPARE(fx.channel.data().size(), 0);
    c.setSelectedPeriod(BarPeriod::FiveMinutes);
    QVERIFY(c.followProduct(QStringLiteral("HSI12")));
    QCOMPARE(c.selectedProductId(), QStringLiteral("HSI12"));
    QCOMPARE(fx.channel.data(), buildKChartQuery(QStringLiteral("HSI12"), kChartPeriodOf(int(BarPeriod::FiveMinutes))));
    // The current product changing always asks again.
    QVERIFY(c.selectProduct(QStringLiteral("HSI12")));
    QCOMPARE(fx.channel.data().size(), 2 * 45);
}

void TestTechnicalChartView::showChartAppliesKinds()
{
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    c.showSubCharts(PaneKind::None, PaneKind::RSI, 12);
    QVERIFY(!c.pane(1)->isVisible());
    QVERIFY(c.pane(2)->isVisible());
    QCOMPARE(int(c.pane(2)->kind()), int(PaneKind::RSI));
    QCOMPARE(c.pane(2)->lastVisibleBar(), 199);
    QCOMPARE(c.pane(0)->titleFontSize(), 12);
    // The divisor stays the one fixed at creation.
    QCOMPARE(c.layoutDivisor(), 4);
    QCOMPARE(c.pane(2)->height(), int(std::lround(c.paneArea()->height() / 4.0)));
}

void TestTechnicalChartView::scrollBarRangeFollowsPageSize()
{
    TechnicalChartScroller p;
    QScrollBar *bar = child<QScrollBar>(p, "barScrollBar");
    QSignalSpy spy(&p, &TechnicalChartScroller::positionChanged);
    p.setBarCount(50);
    QCOMPARE(bar->maximum(), 89);
    p.setPageSize(20);
    QCOMPARE(bar->minimum(), 19);
    QCOMPARE(spy.count(), 1);
    p.setBarCount(50);
    QCOMPARE(bar->maximum(), 49);
    p.setPageSize(100);
    QCOMPARE(bar->minimum(), 99);
    QCOMPARE(bar->maximum(), 99);
    bar->setMaximum(300);
    bar->setValue(150);
    QCOMPARE(spy.last().at(0).toInt(), 150);
}

void TestTechnicalChartView::cursorMovesOnEveryVisiblePane()
{
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    ChartPane *from = c.pane(1);
    const QRect plot = from->plotRect(from->rect());
    const QPointF pos(from->xToPixel(40, plot), plot.center().y());
    QMouseEvent move(QEvent::MouseMove, pos, from->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(from, &move);
    QVERIFY(from->cursor().hasPosition);
    QVERIFY(c.pane(0)->cursor().hasPosition);
    QCOMPARE(c.pane(0)->cursor().xValue, from->cursor().xValue);
    QVERIFY(!c.pane(2)->cursor().hasPosition);
}

namespace {
double dayOf(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }
double at(int y, int m, int d, int h, int min) { return dayOf(y, m, d) + (h * 60 + min) / 1440.0; }
} // namespace

void TestTechnicalChartView::nightFillsFindTheirTradingDate_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("fillTime");
    QTest::addColumn<bool>("nightSession");
    QTest::addColumn<QDate>("barDate");

    // Bars of the trading dates 2026-12-14 (Mon) to 2026-12-22 (Tue), weekends skipped; weekly
    // bars on the Mondays 12-07, 12-14, 12-21; monthly bars on 11-02 and 12-01.
    const int day = int(BarPeriod::Day), week = int(BarPeriod::Week), month = int(BarPeriod::Month);
    QTest::newRow("day session") << day << at(2026, 12, 16, 10, 0) << true << QDate(2026, 12, 16);
    QTest::newRow("just before the night session") << day << at(2026, 12, 16, 14, 59) << true << QDate(2026, 12, 16);
    QTest::newRow("night session start") << day << at(2026, 12, 16, 15, 0) << true << QDate(2026, 12, 17);
    QTest::newRow("after midnight") << day << at(2026, 12, 17, 2, 0) << true << QDate(2026, 12, 17);
    QTest::newRow("Friday night") << day << at(2026, 12, 18, 20, 0) << true << QDate(2026, 12, 21);
    QTest::newRow("Saturday early hours") << day << at(2026, 12, 19, 3, 0) << true << QDate(2026, 12, 21);
    QTest::newRow("no night session: calendar date") << day << at(2026, 12, 16, 20, 0) << false << QDate(2026, 12, 16);
    QTest::newRow("Friday night into the next week") << week << at(2026, 12, 18, 20, 0) << true << QDate(2026, 12, 21);
    QTest::newRow("Thursday night, same week") << week << at(2026, 12, 17, 20, 0) << true << QDate(2026, 12, 14);
    QTest::newRow("month: night of the 30th stays") << month << at(2026, 11, 27, 20, 0) << true << QDate(2026, 11, 2);
    QTest::newRow("month: last night of the month") << month << at(2026, 11, 30, 20, 0) << true << QDate(2026, 12, 1);
}

void TestTechnicalChartView::nightFillsFindTheirTradingDate()
{
    QFETCH(int, period);
    QFETCH(double, fillTime);
    QFETCH(bool, nightSession);
    QFETCH(QDate, barDate);
    std::vector<KBar> bars;
    auto add = [&](QDate d) {
        KBar b;
        b.time = dayOf(d.year(), d.month(), d.day());
        b.open = b.high = b.low = b.close = 17000;
        b.volume = 1;
        bars.push_back(b);
    };
    const BarPeriod p = BarPeriod(period);
    if (p == BarPeriod::Day) {
        for (QDate d(2026, 12, 14); d <= QDate(2026, 12, 22); d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                add(d);
    } else if (p == BarPeriod::Week) {
        for (QDate d(2026, 12, 7); d <= QDate(2026, 12, 21); d = d.addDays(7))
            add(d);
    } else {
        add(QDate(2026, 11, 2));
        add(QDate(2026, 12, 1));
    }
    const double nightStart = nightSession ? 15.0 / 24.0 : -1;
    const int bar = barOfTime(bars, p, fillTime, nightStart);
    QVERIFY(bar >= 0);
    QCOMPARE(bars[size_t(bar)].time, dayOf(barDate.year(), barDate.month(), barDate.day()));

    // The view finds the night session in the class's session table.
    ProtocolStores stores;
    ProductMasterRecordWriter pm;
    pm.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12"));
    stores.productMaster.append(pm.bytes());
    SessionTableRecordWriter st;
    st.setClassCode(QStringLiteral("WTX")).setSession1Start(8.75 / 24).setSession1End(13.75 / 24);
    if (nightSession)
        st.setSession2Start(15.0 / 24).setSession2End(5.0 / 24);
    stores.sessionTable.append(st.bytes());
    QCOMPARE(TechnicalChartView::nightSessionStart(stores, QStringLiteral("WTX12")), nightStart);
    QCOMPARE(TechnicalChartView::nightSessionStart(stores, QStringLiteral("HSI12")), -1.0);
}

void TestTechnicalChartView::fillsAreMarkedOnTheirBars_data()
{
    // sampleBars: one-minute bars from 2026-03-02 09:00 (bar i at 09:00 + i minutes).
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("fillPrice");
    QTest::addColumn<double>("completion");
    QTest::addColumn<bool>("fromClosedList"); // a closing trade of the closed-position list
    QTest::addColumn<int>("bar");             // -1: no mark
    QTest::addColumn<bool>("buy");
    const double t = dayCount(2026, 3, 2, 9, 0);
    QTest::newRow("buy, inside bar 5") << "WTX12" << 1 << 17510 << t + 5 / 1440.0 + 20 / 86400.0 << false << 5 << true;
    QTest::newRow("sell at the start of bar 7") << "WTX12" << 2 << 17490 << t + 7 / 1440.0 << false << 7 << false;
    QTest::newRow("not filled") << "WTX12" << 1 << 0 << t + 5 / 1440.0 << false << -1 << true;
    QTest::newRow("another product") << "HSI12" << 1 << 22000 << t + 5 / 1440.0 << false << -1 << true;
    QTest::newRow("before the first bar") << "WTX12" << 1 << 17500 << t - 1 / 1440.0 << false << -1 << true;
    QTest::newRow("after the last bar's minute") << "WTX12" << 1 << 17500 << t + 205 / 1440.0 << false << -1 << true;
    QTest::newRow("closing a long position sells") << "WTX12" << 1 << 17520 << t + 9 / 1440.0 << true << 9 << false;
    QTest::newRow("closing a short position buys") << "WTX12" << 2 << 17480 << t + 9 / 1440.0 << true << 9 << true;
}

void TestTechnicalChartView::fillsAreMarkedOnTheirBars()
{
    QFETCH(QString, product);
    QFETCH(int, side);
    QFETCH(int, fillPrice);
    QFETCH(double, completion);
    QFETCH(bool, fromClosedList);
    QFETCH(int, bar);
    QFETCH(bool, buy);
    Fixture fx;
    if (fromClosedList) {
        ClosedPositionRecordWriter w;
        w.setProductId(product).setSide(int8_t(side)).setCloseFillPrice(fillPrice).setCloseTime(completion).setCloseOrderNumber(77);
        fx.stores.closedPositions.append(w.bytes());
    } else {
        OrderRecordWriter w;
        w.setProductId(product).setSide(int8_t(side)).setFillPrice(fillPrice).setCompletionTime(completion).setOrderNumber(5);
        fx.stores.orders.append(w.bytes());
        // The same trade again in the closed list is not marked twice.
        ClosedPositionRecordWriter dup;
        dup.setProductId(product).setSide(int8_t(side)).setCloseFillPrice(fillPrice).setCloseTime(completion).setCloseOrderNumber(5);
        fx.stores.closedPositions.append(dup.bytes());
    }
    TechnicalChartView &c = fx.c();
    c.setBars(sampleBars(200));
    const std::vector<FillMark> &marks = c.pane(0)->fillMarks();
    if (bar < 0) {
        QVERIFY(marks.empty());
        return;
    }
    QCOMPARE(marks.size(), size_t(1));
    QCOMPARE(marks[0].bar, bar);
    QCOMPARE(marks[0].price, fillPrice);
    QCOMPARE(marks[0].buy, buy);
    // The tool-bar switch takes them off and puts them back.
    child<QCheckBox>(c, "fillMarksCheck")->click();
    QVERIFY(c.pane(0)->fillMarks().empty());
    child<QCheckBox>(c, "fillMarksCheck")->click();
    QCOMPARE(c.pane(0)->fillMarks().size(), size_t(1));
}

void TestTechnicalChartView::drawnLinesStayOnTheirBars_data()
{
    QTest::addColumn<bool>("live"); // moved by a new live bar, else by the scroll bar
    QTest::newRow("scrolled back") << false;
    QTest::newRow("a new live bar") << true;
}

void TestTechnicalChartView::drawnLinesStayOnTheirBars()
{
    QFETCH(bool, live);
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    QPushButton *draw = child<QPushButton>(c, "drawLineButton");
    draw->click();
    QVERIFY(draw->isChecked());
    ChartPane *p = c.pane(0);
    QVERIFY(p->drawLineEnabled());
    const QRect plot = p->plotRect(p->rect());
    auto px = [&](double slot) { return QPoint(int(p->xToPixel(slot, plot)), plot.center().y()); };
    // From bar 150 to bar 180 (slots 40 and 70 of the window 110..199).
    QTest::mousePress(p, Qt::LeftButton, Qt::NoModifier, px(40));
    QMouseEvent move(QEvent::MouseMove, QPointF(px(70)), p->mapToGlobal(QPointF(px(70))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p, &move);
    QTest::mouseRelease(p, Qt::LeftButton, Qt::NoModifier, px(70));
    QCOMPARE(p->drawLines().lines.size(), size_t(1));
    const QLineF line = p->drawLines().lines.front();
    QVERIFY(std::fabs(line.x1() - 150) < 0.6 && std::fabs(line.x2() - 180) < 0.6);
    if (live) {
        const double t = c.bars().back().time + 1.0 / 1440.0;
        QVERIFY(c.mergeTick(tickAt(QStringLiteral("WTX12"), t, 17500, 1).reader()));
    } else {
        child<QScrollBar>(c, "barScrollBar")->setValue(170);
    }
    // The line is drawn at its bars' slots in the moved window.
    const ChartDrawLines &lines = p->drawLines();
    QCOMPARE(lines.xShift, double(p->firstVisibleBar()));
    QVERIFY(p->firstVisibleBar() != 110);
    QCOMPARE(lines.lines.front(), line);
    draw->click();
    QVERIFY(!draw->isChecked());
    QVERIFY(!p->drawLineEnabled());
}

void TestTechnicalChartView::drawnLinesBelongToTheirProductAndPeriod_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("dropped"); // bars of the 200 dropped at the front of the new list
    QTest::addColumn<int>("added");   // bars added at its end
    QTest::addColumn<bool>("kept");
    QTest::newRow("same bars again") << "WTX12" << int(BarPeriod::OneMinute) << 0 << 0 << true;
    QTest::newRow("the window moved on") << "WTX12" << int(BarPeriod::OneMinute) << 10 << 10 << true;
    QTest::newRow("a longer history") << "WTX12" << int(BarPeriod::OneMinute) << -30 << 0 << true;
    QTest::newRow("no bar in common") << "WTX12" << int(BarPeriod::OneMinute) << 200 << 50 << false;
    QTest::newRow("another product") << "HSI12" << int(BarPeriod::OneMinute) << 0 << 0 << false;
    QTest::newRow("another period") << "WTX12" << int(BarPeriod::Day) << 0 << 0 << false;
}

void TestTechnicalChartView::drawnLinesBelongToTheirProductAndPeriod()
{
    QFETCH(QString, product);
    QFETCH(int, period);
    QFETCH(int, dropped);
    QFETCH(int, added);
    QFETCH(bool, kept);
    Fixture fx;
    TechnicalChartView &c = fx.c();
    // The full series runs 30 bars before the first list; the lists are windows on it.
    const std::vector<KBar> series = sampleBars(30 + 200 + 50);
    const auto window = [&](int from, int to) {
        return std::vector<KBar>(series.begin() + 30 + from, series.begin() + 30 + to);
    };
    c.setBars(window(0, 200));
    QCOMPARE(c.selectedProductId(), QStringLiteral("WTX12"));
    QCOMPARE(c.selectedPeriod(), BarPeriod::OneMinute);
    const double t1 = c.bars()[150].time, t2 = c.bars()[180].time;
    for (int i = 0; i < 3; ++i)
        c.pane(i)->drawLines().lines.push_back(QLineF(150.25, 17500, 180, 17600));
    c.setSelectedProductId(product);
    c.setSelectedPeriod(BarPeriod(period));
    c.setBars(window(dropped, 200 + added));
    for (int i = 0; i < 3; ++i) {
        const std::vector<QLineF> &lines = c.pane(i)->drawLines().lines;
        QCOMPARE(lines.size(), size_t(kept ? 1 : 0));
        if (!kept)
            continue;
        // Still on the same bar times and prices, with the same fraction of a bar.
        const QLineF l = lines.front();
        QCOMPARE(l.x1(), 150.25 - dropped);
        QCOMPARE(c.bars()[size_t(std::lround(l.x2()))].time, t2);
        QCOMPARE(c.bars()[size_t(std::floor(l.x1()))].time, t1);
        QCOMPARE(l.y1(), 17500.0);
        QCOMPARE(l.y2(), 17600.0);
    }
}

void TestTechnicalChartView::keysMoveTheCursor_data()
{
    QTest::addColumn<int>("start"); // cursor bar before the key; -1: no cursor yet
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("rightEdge");
    // 200 bars, a page of 90: the window shows bars 110..199.
    QTest::newRow("right") << 150 << int(Qt::Key_Right) << 151 << 199;
    QTest::newRow("left") << 150 << int(Qt::Key_Left) << 149 << 199;
    QTest::newRow("left off the window scrolls") << 110 << int(Qt::Key_Left) << 109 << 109 + 89;
    QTest::newRow("right stops at the last bar") << 199 << int(Qt::Key_Right) << 199 << 199;
    QTest::newRow("home") << 150 << int(Qt::Key_Home) << 0 << 89;
    QTest::newRow("end") << 20 << int(Qt::Key_End) << 199 << 199;
    QTest::newRow("no cursor yet: from the last shown bar") << -1 << int(Qt::Key_Left) << 198 << 199;
}

void TestTechnicalChartView::keysMoveTheCursor()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, bar);
    QFETCH(int, rightEdge);
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    if (start >= 0)
        c.moveCursorToBar(start);
    QTest::keyClick(&c, Qt::Key(key));
    // The cursor sits on the bar's slot of the window in both panes.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(c.pane(i)->cursor().hasPosition);
        QCOMPARE(c.pane(i)->firstVisibleBar() + c.pane(i)->cursor().xValue, double(bar));
    }
    QCOMPARE(c.rightEdge(), rightEdge);
    QVERIFY(c.pane(0)->firstVisibleBar() <= bar && bar <= c.pane(0)->lastVisibleBar());
    QCOMPARE(child<QScrollBar>(c, "barScrollBar")->value(), rightEdge);
}

void TestTechnicalChartView::wheelZoomsAroundThePointer_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("page");
    QTest::newRow("zoom in") << 120 << 80;
    QTest::newRow("zoom in two steps") << 240 << 70;
    QTest::newRow("zoom out") << -120 << 100;
}

void TestTechnicalChartView::wheelZoomsAroundThePointer()
{
    QFETCH(int, delta);
    QFETCH(int, page);
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(400));
    c.moveCursorToBar(300); // the window ends at 399 and shows 310..399
    ChartPane *p = c.pane(0);
    const QRect plot = p->plotRect(p->rect());
    const double anchorBar = 340;
    const QPointF inPane(p->xToPixel(anchorBar - p->firstVisibleBar(), plot), plot.center().y());
    const QPointF inView = p->mapTo(&c, inPane);
    QWheelEvent wheel(inView, c.mapToGlobal(inView), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&c, &wheel);
    QCOMPARE(c.pageSize(), page);
    // The bar under the pointer stays under it (within one slot: the window moves by whole bars).
    const QRect after = p->plotRect(p->rect());
    const double barThere = p->firstVisibleBar() + p->pixelToX(inPane.x(), after);
    QVERIFY2(std::fabs(barThere - anchorBar) < 1.0, qPrintable(QString::number(barThere)));
}

void TestTechnicalChartView::panesMapABarToOneX_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("volume");
    QTest::newRow("volume and MACD") << int(PaneKind::Volume) << int(PaneKind::MACD) << 250000;
    QTest::newRow("volume, small volumes") << int(PaneKind::Volume) << int(PaneKind::KD) << 3;
    QTest::newRow("KD and RSI") << int(PaneKind::KD) << int(PaneKind::RSI) << 100;
    QTest::newRow("BIAS and WMS") << int(PaneKind::BIAS) << int(PaneKind::WMS) << 100;
    QTest::newRow("DMI and MACD") << int(PaneKind::DMI) << int(PaneKind::MACD) << 100;
    QTest::newRow("one sub-chart") << int(PaneKind::Volume) << int(PaneKind::None) << 1234567;
}

void TestTechnicalChartView::panesMapABarToOneX()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, volume);
    Fixture fx;
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    std::vector<KBar> bars = sampleBars(200);
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].volume = volume + int(i % 7);
    c.setBars(bars);
    c.showSubCharts(PaneKind(first), PaneKind(second), 9);
    auto xOf = [](const ChartPane *p, double slot) { return p->xToPixel(slot, p->plotRect(p->rect())); };
    const ChartPane *candles = c.pane(0);
    for (int i = 1; i < 3; ++i) {
        const ChartPane *p = c.pane(i);
        if (p->isHidden())
            continue;
        for (double slot : {double(candles->firstVisibleBar()), double(candles->lastVisibleBar()), 150.0})
            QCOMPARE(xOf(p, slot), xOf(candles, slot));
        QCOMPARE(p->plotRect(p->rect()).right(), candles->plotRect(candles->rect()).right());
    }
    // A live bar that widens the labels keeps the panes together.
    KBar last = c.bars().back();
    last.close = 1999999;
    last.high = 1999999;
    c.showLiveBar(last);
    for (int i = 1; i < 3; ++i) {
        if (!c.pane(i)->isHidden())
            QCOMPARE(xOf(c.pane(i), 199.0), xOf(candles, 199.0));
    }
}

void TestTechnicalChartView::setupFormSubChartRules()
{
    QTemporaryDir dir;
    ChartSettingsDialog f(dir.path());
    QStringList messages;
    f.showMessage = [&](const QString &t) { messages << t; };
    QCOMPARE(child<QListWidget>(f, "paneKindList")->count(), 8);
    QCOMPARE(child<QListWidget>(f, "paneKindList")->item(0)->text(), QStringLiteral("K線 (主圖)"));
    QCOMPARE(child<QListWidget>(f, "paneKindList")->currentRow(), 0);
    f.addSelected(); // the main chart is never a sub-chart
    QCOMPARE(child<QListWidget>(f, "subChartList")->count(), 0);
    child<QListWidget>(f, "paneKindList")->setCurrentRow(1);
    f.addSelected();
    f.addSelected(); // the same kind again with one entry
    QCOMPARE(child<QListWidget>(f, "subChartList")->count(), 1);
    child<QListWidget>(f, "paneKindList")->setCurrentRow(3);
    f.addSelected();
    QCOMPARE(child<QListWidget>(f, "subChartList")->count(), 2);
    child<QListWidget>(f, "paneKindList")->setCurrentRow(4);
    f.addSelected();
    QCOMPARE(child<QListWidget>(f, "subChartList")->count(), 2);
    QCOMPARE(messages, QStringList{QStringLiteral("副圖只能有兩個")});
    child<QListWidget>(f, "subChartList")->setCurrentRow(0);
    f.removeSelected();
    QCOMPARE(child<QListWidget>(f, "subChartList")->item(0)->text(), QStringLiteral("MACD"));
    f.clearSubCharts();
    QCOMPARE(child<QListWidget>(f, "subChartList")->count(), 0);
}

void TestTechnicalChartView::setupFormEditsAndConfirm()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("KChart")), "KD\r\nFontSize=11\r\n");
    ChartSettingsDialog f(dir.path());
    QCOMPARE(child<QListWidget>(f, "subChartList")->count(), 1);
    QCOMPARE(child<QSpinBox>(f, "fontSizeSpin")->value(), 11);
    LineSettingList shared = defaultLineSettings(ChartStyle::Dark);
    f.prepare(&shared);
    // Main chart rows: the three moving averages.
    QVERIFY(!child<QWidget>(f, "lineRow3")->isHidden());
    QCOMPARE(child<QLineEdit>(f, "periodEdit1")->text(), QStringLiteral("5"));
    child<QLineEdit>(f, "periodEdit1")->setFocus();
    child<QLineEdit>(f, "periodEdit1")->clear();
    QTest::keyClick(child<QLineEdit>(f, "periodEdit1"), Qt::Key_7);
    QTest::keyClick(child<QLineEdit>(f, "periodEdit1"), Qt::Key_A); // not a digit: refused
    QCOMPARE(child<QLineEdit>(f, "periodEdit1")->text(), QStringLiteral("7"));
    QCOMPARE(findLineSetting(f.workingCopy(), QStringLiteral("均線1"))->period, 7);
    // The shared list changes only on confirm.
    QCOMPARE(findLineSetting(shared, QStringLiteral("均線1"))->period, 5);
    f.pickColor = [](const QColor &) { return QColor(0x12, 0x34, 0x56); };
    child<QPushButton>(f, "colourSwatch2")->click();
    QCOMPARE(findLineSetting(f.workingCopy(), QStringLiteral("均線2"))->color, QColor(0x12, 0x34, 0x56));
    // "成交量" shows one row.
    child<QListWidget>(f, "paneKindList")->setCurrentRow(1);
    QVERIFY(child<QWidget>(f, "lineRow2")->isHidden());
    QCOMPARE(child<QLineEdit>(f, "periodEdit1")->text(), QStringLiteral("10"));

    child<QListWidget>(f, "paneKindList")->setCurrentRow(5);
    f.addSelected();
    child<QSpinBox>(f, "fontSizeSpin")->setValue(13);
    f.confirm();
    QCOMPARE(f.result(), int(QDialog::Accepted));
    QCOMPARE(int(f.firstSubChart()), int(PaneKind::KD));
    QCOMPARE(int(f.secondSubChart()), int(PaneKind::BIAS));
    QCOMPARE(f.titleFontSize(), 13);
    QCOMPARE(findLineSetting(shared, QStringLiteral("均線1"))->period, 7);
    const QByteArray layout = readFile(dir.filePath(QStringLiteral("KChart")));
    QCOMPARE(layout, QByteArray("KD\r\n") + Big5::encode(QStringLiteral("乖離率")) + "\r\nFontSize=13\r\n");
    const std::optional<LineSettingList> written = readLineSettingsFile(dir.filePath(QStringLiteral("LineData.dat")));
    QVERIFY(written);
    QCOMPARE(findLineSetting(*written, QStringLiteral("均線1"))->period, 7);
    QCOMPARE(findLineSetting(*written, QStringLiteral("均線2"))->color, QColor(0x12, 0x34, 0x56));
    // The next layout read gives the same kinds.
    const ChartLayout again = readChartLayoutFile(dir.filePath(QStringLiteral("KChart")));
    QCOMPARE(int(again.kind(1)), int(PaneKind::BIAS));
    QCOMPARE(again.fontSize(), std::optional<int>(13));
}

void TestTechnicalChartView::setupFormEmptyPeriodIsNotWritten()
{
    QTemporaryDir dir;
    ChartSettingsDialog f(dir.path());
    LineSettingList shared = defaultLineSettings(ChartStyle::Dark);
    f.prepare(&shared);
    child<QListWidget>(f, "paneKindList")->setCurrentRow(2); // KD
    child<QLineEdit>(f, "periodEdit2")->setFocus();
    child<QLineEdit>(f, "periodEdit2")->clear();
    QTest::keyClick(child<QLineEdit>(f, "periodEdit2"), Qt::Key_Backspace);
    QCOMPARE(findLineSetting(f.workingCopy(), QStringLiteral("D"))->period, 9);
    // Cancel leaves the shared list alone.
    QTest::keyClick(child<QLineEdit>(f, "periodEdit2"), Qt::Key_3);
    child<QPushButton>(f, "cancelButton")->click();
    QCOMPARE(findLineSetting(shared, QStringLiteral("D"))->period, 9);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("LineData.dat"))));
}

void TestTechnicalChartView::settingsButtonOpensTheDialogAndAppliesIt()
{
    Fixture fx(Big5::encode(QStringLiteral("成交量")) + "\r\n", true);
    TechnicalChartView &c = fx.c();
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.setBars(sampleBars(200));
    bool seen = false;
    // The dialog runs modally: answer it from inside its own event loop.
    QTimer::singleShot(0, &c, [&] {
        ChartSettingsDialog *f = c.findChild<ChartSettingsDialog *>();
        QVERIFY(f);
        seen = f->isVisible();
        child<QListWidget>(*f, "paneKindList")->setCurrentRow(7); // DMI
        f->addSelected();
        child<QSpinBox>(*f, "fontSizeSpin")->setValue(10);
        child<QPushButton>(*f, "okButton")->click();
    });
    child<QPushButton>(c, "settingsButton")->click();
    QVERIFY(seen);
    QVERIFY(c.pane(1)->isVisible());
    QVERIFY(c.pane(2)->isVisible());
    QCOMPARE(int(c.pane(2)->kind()), int(PaneKind::DMI));
    QCOMPARE(c.pane(1)->titleFontSize(), 10);
    QCOMPARE(readChartLayoutFile(c.layoutFilePath()).kinds,
             (QStringList{QStringLiteral("成交量"), QStringLiteral("DMI")}));
    QVERIFY(QFile::exists(c.linesFilePath()));
    // The dialog is kept for the next opening; cancelling changes nothing.
    QTimer::singleShot(0, &c, [&] { child<QPushButton>(*c.findChild<ChartSettingsDialog *>(), "cancelButton")->click(); });
    child<QPushButton>(c, "settingsButton")->click();
    QCOMPARE(c.findChildren<ChartSettingsDialog *>().size(), qsizetype(1));
    QCOMPARE(int(c.pane(2)->kind()), int(PaneKind::DMI));
}

QTEST_MAIN(TestTechnicalChartView)
#include "tst_technicalchartview.moc"
