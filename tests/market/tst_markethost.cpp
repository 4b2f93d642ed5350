#include "market/markethost.h"
#include "market/marketcallbacks.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "marketfixture.h"
#include "ui/cellgrid.h"

#include <QLabel>
#include <QtTest>

namespace {
class Peers : public MarketCallbacks
{
public:
    bool stopped = false;
    QString minute;
    int repriced = 0;
    QList<double> minuteTimes;
    QList<int> kline;
    bool tradingStopped() const override { return stopped; }
    void repricePositions(const QuoteRecord &) override { ++repriced; }
    QString minuteChartProduct() const override { return minute; }
    void addMinuteTick(double t, int32_t, int32_t) override { minuteTimes << t; }
    void mergeKLineTick(const QuoteRecord &q) override { kline << q.last(); }
};
} // namespace

class TestMarketHost : public QObject
{
    Q_OBJECT
private slots:
    void quoteRefreshStep();
    void tickDetailStep();
    void snapshotAndInfoBar();
    void workersFollowTheQuoteChannel();
    void colourScheme();
    void customProductsReload();
};

void TestMarketHost::quoteRefreshStep()
{
    ProtocolStores s;
    fixture::fillStandard(s);
    Peers peers;
    MarketHost host(s, &peers);
    host.quoteSnapshotComplete();
    fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    q.last = 10033;
    q.reference = 10000;
    const QByteArray bytes = fixture::quoteRecord(q);
    host.quoteRefreshStep(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(host.board()->boardGrid()->cells()->text(1, ColLast), QStringLiteral("10033"));
    QCOMPARE(host.book()->summaryGrid()->cells()->text(0, 1), QStringLiteral("10033"));
    QCOMPARE(peers.repriced, 0);  // no open positions
    s.openPositions.append(fixture::positionRecord(QStringLiteral("TXF1"), 1, 1));
    host.quoteRefreshStep(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(peers.repriced, 1);
    peers.stopped = true;  // a trading-stop flag
    host.quoteRefreshStep(QuoteRecord(bytes.constData()), 1, 1);
    QCOMPARE(peers.repriced, 1);
}

void TestMarketHost::tickDetailStep()
{
    ProtocolStores s;
    fixture::fillStandard(s);
    Peers peers;
    MarketHost host(s, &peers);
    host.quoteSnapshotComplete();
    QTRY_COMPARE(host.tickList()->tickCount(), 1);
    fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    q.last = 10040;
    q.totalVolume = 150;
    q.tradeTime = 46000 + fixture::timeOnly(10, 31, 59);
    const QByteArray bytes = fixture::quoteRecord(q);
    host.tickDetailStep(QuoteRecord(bytes.constData()));
    QCOMPARE(host.tickList()->tickCount(), 2);
    QVERIFY(peers.minuteTimes.isEmpty());  // not the minute chart's product
    peers.minute = QStringLiteral("TXF1");
    q.totalVolume = 151;
    const QByteArray again = fixture::quoteRecord(q);
    host.tickDetailStep(QuoteRecord(again.constData()));
    QCOMPARE(peers.minuteTimes.size(), 1);
    QCOMPARE(peers.minuteTimes.first(), 46000 + fixture::timeOnly(10, 31));
    host.kLineStep(QuoteRecord(again.constData()));
    QCOMPARE(peers.kline, QList<int>{10040});
}

void TestMarketHost::snapshotAndInfoBar()
{
    ProtocolStores s;
    fixture::fillStandard(s);
    s.classParams.clear();
    s.classParams.append(fixture::classRecord(QStringLiteral("TXF"), 1, 7, 10, 300, 500));
    Peers peers;
    MarketHost host(s, &peers);
    QSignalSpy changed(&host, &MarketHost::selectionChanged);
    host.quoteSnapshotComplete();
    QVERIFY(changed.count() >= 1);
    QCOMPARE(host.selection().productId, QStringLiteral("TXF1"));
    QCOMPARE(host.infoBar()->findChild<QLabel *>(QStringLiteral("noNewLowLabel"))->text(), QStringLiteral("9300\n9700"));
    QCOMPARE(host.tickListProduct(), QStringLiteral("TXF1"));
    host.clearMarketViews();
    QVERIFY(!host.selection().hasProduct());
    QCOMPARE(host.tickListProduct(), QString());
}

void TestMarketHost::workersFollowTheQuoteChannel()
{
    ProtocolStores s;
    Peers peers;
    MarketHost host(s, &peers);
    host.quoteLoginSent();
    QTRY_COMPARE(host.pipeline()->runningWorkers(), 3);
    s.kLineTickQueue.push(fixture::quoteRecord({QStringLiteral("TXF"), QStringLiteral("TXF1")}));
    QTRY_COMPARE(peers.kline.size(), 1);
    host.quoteChannelClosed();
    QCOMPARE(host.pipeline()->runningWorkers(), 0);
    s.kLineTickQueue.push(fixture::quoteRecord({QStringLiteral("TXF"), QStringLiteral("TXF1")}));
    QTest::qWait(30);
    QCOMPARE(peers.kline.size(), 1);
    host.startTickWorkers();
    QTRY_COMPARE(host.pipeline()->runningWorkers(), 3);
    QVERIFY(s.kLineTickQueue.isEmpty());
}

void TestMarketHost::colourScheme()
{
    ProtocolStores s;
    MarketHost host(s, nullptr);
    host.applyColourScheme(1);
    QCOMPARE(host.board()->colourScheme(), ColourScheme::Light);
    QCOMPARE(host.book()->chartStyle(), ChartStyle::Light);
    QCOMPARE(host.tickList()->chartStyle(), ChartStyle::Light);
    QVERIFY(!host.board()->boardGrid()->banding());
    QCOMPARE(host.board()->boardGrid()->defaultBackgroundColor(), QColor(221, 221, 221));
    host.applyColourScheme(7);  // ignored
    QCOMPARE(host.board()->colourScheme(), ColourScheme::Light);
    host.applyColourScheme(0);
    QVERIFY(host.board()->boardGrid()->banding());
    QCOMPARE(host.tickList()->chartStyle(), ChartStyle::Dark);
}

void TestMarketHost::customProductsReload()
{
    ProtocolStores s;
    fixture::fillStandard(s);
    MarketHost host(s, nullptr);
    host.quoteSnapshotComplete();
    QCOMPARE(host.board()->boardGrid()->cells()->rows(), 4);
    host.reloadCustomProducts({QStringLiteral("MXF"), QString()});
    QCOMPARE(host.board()->boardGrid()->cells()->rows(), 2);
    QCOMPARE(host.board()->boardGrid()->cells()->text(1, ColName), QStringLiteral("小台指 12月"));
    QCOMPARE(host.selection().productId, QStringLiteral("MXF1"));
    host.reloadCustomProducts({});
    QCOMPARE(host.board()->boardGrid()->cells()->rows(), 4);
}

QTEST_MAIN(TestMarketHost)
#include "tst_markethost.moc"
