#include "barfixtures.h"

#include "charts/intradaychartview.h"

#include "protocol/messages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

namespace {
template<typename W>
W *child(const QObject &owner, const char *name)
{
    return owner.findChild<W *>(QString::fromLatin1(name));
}

double tod(int h, int mi) { return (h * 60 + mi) / 1440.0; }

// One product of class WTX with a day session, its quote (previous close 17500) and minute data.
struct Fixture
{
    ProtocolStores stores;
    double day = dayCount(2026, 12, 18);

    Fixture(std::initializer_list<int> prices = {17500, 17510, 17490, 17505}, bool withSession = true)
    {
        ProductMasterRecordWriter pm;
        pm.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setProductName(QStringLiteral("台指12"));
        stores.productMaster.append(pm.bytes());
        ProductMasterRecordWriter other;
        other.setClassCode(QStringLiteral("HSI")).setProductId(QStringLiteral("HSI12")).setProductName(QStringLiteral("恒指12"));
        stores.productMaster.append(other.bytes());
        if (withSession) {
            SessionTableRecordWriter st;
            st.setClassCode(QStringLiteral("WTX")).setSession1Start(tod(8, 45)).setSession1End(tod(13, 45));
            stores.sessionTable.append(st.bytes());
        }
        QuoteRecordWriter q;
        q.setClassCode(QStringLiteral("WTX")).setProductId(QStringLiteral("WTX12")).setReferencePrice(17500).setTradingDate(day);
        stores.quotes.append(q.bytes());
        int i = 0;
        for (int p : prices) {
            MinuteRecordWriter m;
            m.setTime(day + tod(8, 45 + i)).setPrice(p).setVolume(10 * (i + 1));
            stores.minuteData.append(m.bytes());
            ++i;
        }
    }
};

QuoteRecordWriter tick(const QString &id, double time, int price, int volume)
{
    QuoteRecordWriter q;
    q.setProductId(id).setTradeTime(time).setLast(price).setTickVolume(volume);
    return q;
}

// A chart loaded from the fixture at 10:00 server time.
struct LoadedChart
{
    Fixture fx;
    IntradayChartView chart{&fx.stores};
    explicit LoadedChart(std::initializer_list<int> prices = {17500, 17510, 17490, 17505}) : fx(prices)
    {
        chart.resize(700, 400);
        chart.setProductId(QStringLiteral("WTX12"));
        chart.minuteDataComplete(fx.day + tod(10, 0));
    }
};
} // namespace

class TestIntradayChartView : public QObject
{
    Q_OBJECT
private slots:
    void completionLoadsTheChart();
    void completionWithoutSessionRecordKeepsWindow();
    void liveTickInTheCurrentMinuteReplacesTheLastPoint();
    void liveTickInTheNextMinuteAddsAPoint();
    void earlierOrForeignTicksAreIgnored();
    void firstTickNeedsAPointToReplace();
    void axisRescalesOnlyOutsideItsRange();
    void requestWhileNotConnected();
    void requestSendsTheMinuteQuery();
    void clearKeepsProductAndWindow();
    void resetOfTheTradingDay();
    void styleChangeKeepsLivePoints();
    void cursorFollowsTheMouse();
    void headerColoursFollowTheChange();
    void quietMinutesCarryTheLastPrice_data();
    void quietMinutesCarryTheLastPrice();
    void headerLabelsFitTheirText_data();
    void headerLabelsFitTheirText();
};

void TestIntradayChartView::completionLoadsTheChart()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    QCOMPARE(chart.productName(), QStringLiteral("台指12"));
    QCOMPARE(chart.referencePrice(), 17500.0);
    QCOMPARE(chart.startDate(), QStringLiteral("2026/12/18"));
    QCOMPARE(chart.startTime(), QStringLiteral("2026/12/18 08:45"));
    QCOMPARE(chart.endTime(), QStringLiteral("2026/12/18 13:45"));
    const ChartAxis &bottom = chart.plot()->axis(AxisId::Bottom);
    QCOMPARE(bottom.minimum, dayCount(2026, 12, 18, 8, 45));
    QCOMPARE(bottom.maximum, dayCount(2026, 12, 18, 13, 45));
    QCOMPARE(chart.plot()->priceSeries()->count(), 4);
    QCOMPARE(chart.plot()->volumeSeries()->point(3).y, 40.0);
    // The axis is centred on the previous close.
    const ChartAxis &left = chart.plot()->axis(AxisId::Left);
    QCOMPARE((left.minimum + left.maximum) / 2, 17500.0);
    QCOMPARE(left.maximum, 17500.0 + 2.5 * 10);
    // The reference line spans the time axis at the previous close.
    QCOMPARE(chart.plot()->referenceSeries()->count(), 2);
    QCOMPARE(chart.plot()->referenceSeries()->point(0).y, 17500.0);
    QCOMPARE(chart.plot()->referenceSeries()->point(1).x, bottom.maximum);
    // Only the last record fills the header.
    QCOMPARE(child<QLabel>(chart, "timeLabel")->text(), QStringLiteral("08:48"));
    QCOMPARE(child<QLabel>(chart, "priceLabel")->text(), QStringLiteral("17505"));
    QCOMPARE(child<QLabel>(chart, "changeLabel")->text(), QStringLiteral("▲ 5"));
    QCOMPARE(child<QLabel>(chart, "volumeLabel")->text(), QStringLiteral("40"));
    QCOMPARE(chart.message(), QString());
}

void TestIntradayChartView::completionWithoutSessionRecordKeepsWindow()
{
    Fixture fx({17500, 17520}, false);
    IntradayChartView chart(&fx.stores);
    chart.setStartTime(QStringLiteral("2026/12/18 09:00"));
    chart.setEndTime(QStringLiteral("2026/12/18 12:00"));
    chart.layoutSessionWindow();
    chart.setProductId(QStringLiteral("WTX12"));
    chart.minuteDataComplete(fx.day + tod(10, 0));
    QCOMPARE(chart.startTime(), QStringLiteral("2026/12/18 09:00"));
    QCOMPARE(chart.plot()->axis(AxisId::Bottom).minimum, dayCount(2026, 12, 18, 9, 0));
    QCOMPARE(chart.referencePrice(), 17500.0);
    QCOMPARE(chart.plot()->priceSeries()->count(), 2);
}

void TestIntradayChartView::liveTickInTheCurrentMinuteReplacesTheLastPoint()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    const double t = c.fx.day + tod(8, 48) + 30.0 / 86400.0;
    QVERIFY(chart.tickUpdate(tick(QStringLiteral("WTX12"), t, 17515, 3).reader()));
    QCOMPARE(chart.plot()->priceSeries()->count(), 4);
    QCOMPARE(chart.plot()->priceSeries()->point(3).y, 17515.0);
    // The bar grows by the tick's volume; the header shows the tick's own volume.
    QCOMPARE(chart.plot()->volumeSeries()->point(3).y, 43.0);
    QCOMPARE(child<QLabel>(chart, "volumeLabel")->text(), QStringLiteral("3"));
    QCOMPARE(child<QLabel>(chart, "priceLabel")->text(), QStringLiteral("17515"));
    QCOMPARE(child<QLabel>(chart, "changeLabel")->text(), QStringLiteral("▲ 15"));
    // The last-price mark moved to the new price.
    QCOMPARE(chart.plot()->lastPriceSeries()->count(), 2);
    QCOMPARE(chart.plot()->lastPriceSeries()->point(1).y, 17515.0);
    QCOMPARE(chart.plot()->axis(AxisId::Left).labelCount(12), 1);
}

void TestIntradayChartView::liveTickInTheNextMinuteAddsAPoint()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    QVERIFY(chart.tickUpdate(tick(QStringLiteral("WTX12 "), c.fx.day + tod(8, 49) + 1.0 / 86400.0, 17495, 6).reader()));
    QCOMPARE(chart.plot()->priceSeries()->count(), 5);
    QCOMPARE(chart.plot()->priceSeries()->point(4).x, c.fx.day + tod(8, 49));
    QCOMPARE(chart.plot()->volumeSeries()->point(4).y, 6.0);
    QCOMPARE(child<QLabel>(chart, "timeLabel")->text(), QStringLiteral("08:49"));
    QCOMPARE(child<QLabel>(chart, "changeLabel")->text(), QStringLiteral("▼ 5"));
}

void TestIntradayChartView::earlierOrForeignTicksAreIgnored()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    QVERIFY(!chart.tickUpdate(tick(QStringLiteral("WTX12"), c.fx.day + tod(8, 47), 17600, 5).reader()));
    QVERIFY(!chart.tickUpdate(tick(QStringLiteral("HSI12"), c.fx.day + tod(8, 50), 17600, 5).reader()));
    // A quote without a price is no point.
    QVERIFY(!chart.tickUpdate(tick(QStringLiteral("WTX12"), c.fx.day + tod(8, 50), 0, 5).reader()));
    QCOMPARE(chart.plot()->priceSeries()->count(), 4);
    QCOMPARE(chart.plot()->priceSeries()->point(3).y, 17505.0);
    QCOMPARE(child<QLabel>(chart, "priceLabel")->text(), QStringLiteral("17505"));
    // Another product requested: its ticks wait for its own reply, the old chart takes none.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    chart.setQuoteChannel(&out);
    QVERIFY(chart.requestMinuteData(QStringLiteral("HSI12"), c.fx.day));
    QVERIFY(!chart.tickUpdate(tick(QStringLiteral("HSI12"), c.fx.day + tod(8, 50), 22000, 5).reader()));
    QCOMPARE(chart.plot()->priceSeries()->count(), 4);
    QVERIFY(!chart.requestMinuteData(QStringLiteral("  "), c.fx.day));
}

void TestIntradayChartView::firstTickNeedsAPointToReplace()
{
    IntradayChartView chart;
    chart.setProductId(QStringLiteral("WTX12"));
    chart.setReferencePrice(100);
    // The current minute starts at 00:00 of day 0: a first tick at that very minute has nothing to replace.
    QVERIFY(!chart.addMinutePoint({0.0, 101, 1}));
    QCOMPARE(chart.plot()->priceSeries()->count(), 0);
    QVERIFY(chart.addMinutePoint({dayCount(2026, 12, 18, 9, 0), 101, 1}));
    QCOMPARE(chart.plot()->priceSeries()->count(), 1);
}

void TestIntradayChartView::axisRescalesOnlyOutsideItsRange()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    const ChartAxis &left = chart.plot()->axis(AxisId::Left);
    QCOMPARE(left.minimum, 17475.0);
    // Inside the range: no rescale.
    QVERIFY(chart.addMinutePoint({c.fx.day + tod(8, 49), 17520, 1}));
    QCOMPARE(left.minimum, 17475.0);
    QCOMPARE(left.maximum, 17525.0);
    // A new extreme outside: ± 2.5 × the largest deviation (40).
    QVERIFY(chart.addMinutePoint({c.fx.day + tod(8, 50), 17540, 1}));
    QCOMPARE(left.minimum, 17400.0);
    QCOMPARE(left.maximum, 17600.0);
    // Five scale labels and the last-price label.
    QCOMPARE(left.labels.size(), size_t(6));
}

void TestIntradayChartView::requestWhileNotConnected()
{
    Fixture fx;
    IntradayChartView chart(&fx.stores);
    QBuffer closed;
    chart.setQuoteChannel(&closed);
    QVERIFY(!chart.requestMinuteData(QStringLiteral("WTX12")));
    QCOMPARE(chart.message(), QStringLiteral("資料回補失敗...尚未連線"));
    QCOMPARE(closed.data().size(), 0);
    QCOMPARE(chart.productId(), QString());
    IntradayChartView noChannel;
    QVERIFY(!noChannel.requestMinuteData(QStringLiteral("WTX12"), 0));
    QCOMPARE(noChannel.message(), QStringLiteral("資料回補失敗...尚未連線"));
}

void TestIntradayChartView::requestSendsTheMinuteQuery()
{
    Fixture fx;
    IntradayChartView chart(&fx.stores);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    chart.setQuoteChannel(&out);
    QVERIFY(chart.requestMinuteData(QStringLiteral("WTX12")));
    QCOMPARE(chart.productId(), QStringLiteral("WTX12"));
    QCOMPARE(chart.message(), QStringLiteral("回補資料中..."));
    QCOMPARE(out.data(), buildMinuteQuery(QStringLiteral("WTX12"), fx.day));
    const ProductQuery q = decodeProductQuery(out.data());
    QCOMPARE(q.word, QStringLiteral("GHTV1MINUTE"));
    QCOMPARE(q.date, fx.day);
    // The message goes once data is plotted.
    chart.minuteDataComplete(fx.day + tod(10, 0));
    QCOMPARE(chart.message(), QString());
}

void TestIntradayChartView::clearKeepsProductAndWindow()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    chart.setMessage(QStringLiteral("x"));
    chart.clear();
    QCOMPARE(chart.productId(), QStringLiteral("WTX12"));
    QCOMPARE(chart.startTime(), QStringLiteral("2026/12/18 08:45"));
    QCOMPARE(chart.plot()->axis(AxisId::Bottom).minimum, dayCount(2026, 12, 18, 8, 45));
    QCOMPARE(chart.productName(), QString());
    QCOMPARE(chart.referencePrice(), 0.0);
    QCOMPARE(chart.plot()->priceSeries()->count(), 0);
    QCOMPARE(chart.plot()->volumeSeries()->count(), 0);
    QCOMPARE(chart.plot()->currentMinute(), int64_t(0));
    QCOMPARE(chart.plot()->priceScale().lowest, 999999.0);
    QCOMPARE(chart.message(), QString());
}

void TestIntradayChartView::resetOfTheTradingDay()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    chart.resetTradingDay(c.fx.day + tod(10, 0));
    QVERIFY(c.fx.stores.minuteData.isEmpty());
    QCOMPARE(chart.plot()->priceSeries()->count(), 0);
    // Product, name, reference and window stay, so live points that follow are plotted properly.
    QCOMPARE(chart.productId(), QStringLiteral("WTX12"));
    QCOMPARE(chart.productName(), QStringLiteral("台指12"));
    QCOMPARE(chart.referencePrice(), 17500.0);
    QCOMPARE(chart.startTime(), QStringLiteral("2026/12/18 08:45"));
    QVERIFY(chart.tickUpdate(tick(QStringLiteral("WTX12"), c.fx.day + tod(8, 45), 17502, 2).reader()));
    QCOMPARE(chart.plot()->priceSeries()->count(), 1);
}

void TestIntradayChartView::styleChangeKeepsLivePoints()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    QVERIFY(chart.addMinutePoint({c.fx.day + tod(8, 49), 17520, 1}));
    chart.setChartStyle(ChartStyle::Light);
    QCOMPARE(chart.plot()->priceSeries()->count(), 5);
    QCOMPARE(chart.plot()->priceSeries()->color(), QColor(0x00, 0x00, 0xFF));
    QCOMPARE(chart.plot()->volumeSeries()->color(), QColor(0xFF, 0x00, 0xFF));
    QCOMPARE(chart.plot()->gradientStart(), QColor(0xDD, 0xDD, 0xDD));
    for (const AxisLabel &l : chart.plot()->axis(AxisId::Left).labels) {
        if (l.value == 17500.0 && l.tag != 12)
            QCOMPARE(l.textColor, QColor(0x00, 0x00, 0xFF)); // flat colour of the light style
    }
    QCOMPARE(chart.plot()->axis(AxisId::Bottom).labels.front().textColor, QColor(0, 0, 0));
    QCOMPARE(chart.plot()->axis(AxisId::Bottom).minimum, dayCount(2026, 12, 18, 8, 45));
}

void TestIntradayChartView::cursorFollowsTheMouse()
{
    LoadedChart c;
    IntradayChartView &chart = c.chart;
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    IntradayPlot *panel = chart.plot();
    const QRect plot = panel->plotRect(panel->rect());
    const QPointF pos(panel->xToPixel(panel->priceSeries()->point(1).x, plot) + 1, plot.center().y());
    QMouseEvent move(QEvent::MouseMove, pos, panel->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QCOMPARE(panel->cursorPriceSeries()->count(), 2);
    QCOMPARE(panel->cursorPriceSeries()->point(0).y, 17510.0);
    QCOMPARE(panel->cursorVolumeSeries()->point(0).y, 20.0);
    QCOMPARE(panel->annotations()[IntradayPlot::TimeChangeLabel].lines, QStringList{"08:46"});
    QCOMPARE(panel->annotations()[IntradayPlot::PriceChangeLabel].lines, QStringList{"17510"});
    QVERIFY(panel->annotations()[IntradayPlot::VolumeChangeLabel].visible);
    // "十字線" switches cursor, lines and labels off together.
    child<QCheckBox>(chart, "crossCursorCheck")->setChecked(false);
    QVERIFY(!panel->cursor().active);
    QVERIFY(!panel->cursorPriceSeries()->isVisible());
    QVERIFY(!panel->cursorVolumeSeries()->isVisible());
    for (const ChartText &t : panel->annotations())
        QVERIFY(!t.visible);
}

void TestIntradayChartView::headerColoursFollowTheChange()
{
    IntradayChartHeader header;
    header.setChange(QStringLiteral("▼ 3"));
    QVERIFY(child<QLabel>(header, "changeLabel")->styleSheet().contains(QStringLiteral("#008000")));
    header.setChange(QStringLiteral("▲ 3"));
    QVERIFY(child<QLabel>(header, "priceLabel")->styleSheet().contains(QStringLiteral("#ff0000")));
    header.setChartStyle(ChartStyle::Light);
    header.setChange(QStringLiteral("0"));
    QVERIFY(child<QLabel>(header, "priceLabel")->styleSheet().contains(QStringLiteral("#0000ff")));
    header.setPrice(QStringLiteral("1"));
    header.setProductName(QStringLiteral("台指12"));
    QCOMPARE(child<QLabel>(header, "priceLabel")->text(), QString());
    QCOMPARE(child<QLabel>(header, "productNameLabel")->text(), QStringLiteral("台指12"));
}

void TestIntradayChartView::quietMinutesCarryTheLastPrice_data()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("minute records") << false;
    QTest::newRow("live ticks") << true;
}

// Trades at 08:45 (17500) and 08:46 (17510), then none until 08:50 (17530).
void TestIntradayChartView::quietMinutesCarryTheLastPrice()
{
    QFETCH(bool, live);
    LoadedChart c({17500, 17510});
    if (live) {
        QVERIFY(c.chart.tickUpdate(tick(QStringLiteral("WTX12"), c.fx.day + tod(8, 50) + 3 / 86400.0, 17530, 4).reader()));
    } else {
        MinuteRecordWriter m;
        m.setTime(c.fx.day + tod(8, 50)).setPrice(17530).setVolume(4);
        c.fx.stores.minuteData.append(m.bytes());
        c.chart.minuteDataComplete(c.fx.day + tod(10, 0));
    }
    const ChartSeries *price = c.chart.plot()->priceSeries();
    const ChartSeries *volume = c.chart.plot()->volumeSeries();
    QCOMPARE(price->count(), 6);
    for (int i = 2; i <= 4; ++i) {
        QCOMPARE(price->point(i).x, c.fx.day + tod(8, 45 + i));
        QCOMPARE(price->point(i).y, 17510.0);
        QCOMPARE(volume->point(i).y, 0.0);
    }
    QCOMPARE(price->point(5).y, 17530.0);
    QCOMPARE(volume->point(5).y, 4.0);
}

void TestIntradayChartView::headerLabelsFitTheirText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change");
    QTest::newRow("short name") << QStringLiteral("台指12") << QStringLiteral("▲ 5");
    QTest::newRow("long name") << QStringLiteral("台指期 270") << QStringLiteral("▼ 125");
    QTest::newRow("longer still") << QStringLiteral("小型台指期 2612") << QStringLiteral("▲ 1234");
}

void TestIntradayChartView::headerLabelsFitTheirText()
{
    QFETCH(QString, name);
    QFETCH(QString, change);
    IntradayChartHeader header;
    header.resize(800, 20);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    header.setProductName(name);
    header.setTickTime(QStringLiteral("13:44"));
    header.setPrice(QStringLiteral("17505"));
    header.setChange(change);
    header.setVolume(QStringLiteral("12345"));
    QApplication::processEvents();
    QList<QWidget *> row;
    for (const char *n : {"productNameLabel", "timeLabel", "priceCaption", "priceLabel", "changeLabel", "volumeCaption",
                          "volumeLabel"}) {
        QLabel *l = child<QLabel>(header, n);
        QVERIFY(l);
        QVERIFY2(l->width() >= l->fontMetrics().horizontalAdvance(l->text()), n);
        row << l;
    }
    row << child<QCheckBox>(header, "crossCursorCheck");
    for (int i = 1; i < row.size(); ++i)
        QVERIFY2(row[i - 1]->geometry().right() < row[i]->geometry().left(), qPrintable(row[i]->objectName()));
}

QTEST_MAIN(TestIntradayChartView)
#include "tst_intradaychartview.moc"
