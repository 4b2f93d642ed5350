#include "barfixtures.h"

#include "charts/chartlayoutfile.h"
#include "charts/technicalchartview.h"
#include "charts/chartsettingsdialog.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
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
    void userChoiceRaisesOneRequest();
    void requestCarriesThePeriod_data();
    void requestCarriesThePeriod();
    void requestWithoutConnection();
    void followProductOnlyWhenItDiffers();
    void showChartAppliesKinds();
    void scrollBarRangeFollowsPageSize();
    void cursorMovesOnEveryVisiblePane();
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
