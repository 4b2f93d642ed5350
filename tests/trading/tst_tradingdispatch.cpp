// The trading views driven by real packets through the trading channel's dispatcher.

#include "tradingfixture.h"
#include "tradingwidgets.h"

#include "protocol/dispatch.h"
#include "protocol/nullevents.h"
#include "protocol/servermessages.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/tradinghost.h"

#include <QLabel>
#include <QtTest>

namespace {

// Forwards the trading reactions to the host, as the main window does.
class Forwarder : public NullTradingEvents
{
public:
    explicit Forwarder(TradingHost *h) : host(h) {}
    TradingHost *host;
    int sessionEnds = 0;
    void memberRecordReceived(const MemberRecord &m) override { host->memberRecordReceived(m); }
    void ordersComplete() override { host->ordersComplete(); }
    void openPositionsComplete() override { host->openPositionsComplete(); }
    void closedPositionsComplete() override { host->closedPositionsComplete(); }
    void orderPushed() override { host->orderPushed(); }
    void profitSummaryReceived(const ProfitSummary &p) override { host->profitSummaryReceived(p); }
    void orderResult(int32_t code, const QString &text) override { host->orderResult(code, text); }
    void resultEndsSession() override
    {
        ++sessionEnds;
        host->resultEndsSession();
    }
    void orderActionSucceeded(uint16_t code, bool sound) override { host->orderActionSucceeded(code, sound); }
    void orderFilled() override { host->orderFilled(); }
    void orderDeleted() override { host->orderDeleted(); }
    void tradingStopped() override { host->tradingStopped(); }
    void settlementStateChanged(bool running) override { host->settlementStateChanged(running); }
    void accountDataChanged() override { host->resetTradingViews(); }
};

} // namespace

class TestTradingDispatch : public QObject
{
    Q_OBJECT
private slots:
    void orderChainFromPackets();
};

void TestTradingDispatch::orderChainFromPackets()
{
    TradingFixture fx;   // records and fake side effects
    ProtocolStores stores;
    stores.productMaster.appendRecords(fx.master.allBytes());
    stores.classParams.appendRecords(fx.classes.allBytes());
    stores.quotes.appendRecords(fx.quotes.allBytes());
    TradingHost host(TradingStores::from(stores));
    fx.wire(host.context());
    host.context().stores = TradingStores::from(stores);
    host.context().closeConnections = [] {};
    host.setOrderSound(true);
    host.productMasterReceived();
    Forwarder events(&host);

    // 2001 event 11, then the order list in two pages.
    QVERIFY(dispatchTradingPacket(buildOrderEvent(11), stores, events));
    QByteArray orders;
    for (int i = 1; i <= 3; ++i)
        orders += TradingFixture::order(i, 100 + i, "TXF", "TXF1", 1, 1, 1, i == 3 ? 1 : 0).toByteArray();
    const QList<QByteArray> pages = buildPagedReply(Msg::Orders, orders, OrderRecord::Size, 0, {}, 2);
    QCOMPARE(pages.size(), 2);
    for (const QByteArray &p : pages)
        dispatchTradingPacket(p, stores, events);
    QCOMPARE(host.orderList()->recordRows(), 3);
    QCOMPARE(host.orderList()->pendingCount(), 2);
    QVERIFY(fx.sounds.contains(QStringLiteral("OrderSuccess.wav")));
    QCOMPARE(fx.commands, (QStringList{QStringLiteral("USERTXDATA"), QStringLiteral("USEROPENTXDATA")}));

    // Open positions, closed positions, today's profit.
    const QByteArray open = TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).toByteArray();
    for (const QByteArray &p : buildPagedReply(Msg::OpenPositions, open, OrderRecord::Size))
        dispatchTradingPacket(p, stores, events);
    QCOMPARE(host.openList()->recordRows(), 1);
    ClosedPositionRecordWriter c;
    c.setClassCode(QStringLiteral("TXF")).setProductId(QStringLiteral("TXF1")).setProfitAmount(-300);
    for (const QByteArray &p : buildPagedReply(Msg::ClosedPositions, c.bytes(), ClosedPositionRecord::Size))
        dispatchTradingPacket(p, stores, events);
    QCOMPARE(child<QLabel>(host, "realisedTotalLabel")->text(), QStringLiteral("-300"));
    QCOMPARE(fx.commands.mid(2), (QStringList{QStringLiteral("USERCLOSETXDATA"), QStringLiteral("USERTPROFIT")}));
    dispatchTradingPacket(buildProfitSummaryPacket({0, 40000, 0, 60000, 500}), stores, events);

    // One repricing step: 3800 floating, balance 100000 − 300 − 500 + 3800.
    host.repriceQuote(stores.quotes.record(0).toByteArray());
    QCOMPARE(host.openList()->cellText(1, OpenPositionList::ColProfit), QStringLiteral("3800"));
    QCOMPARE(child<QLabel>(host, "balanceLabel")->text(), QStringLiteral("103000"));

    // A pushed order goes first; a refusal shows its pop-up; code 0 ends the session.
    dispatchTradingPacket(buildRecordPush(Msg::OrderPushed,
                                          TradingFixture::order(9, 109, "TXF", "TXF1", -1, 1, 1).bytes()),
                          stores, events);
    QCOMPARE(host.orderList()->cellText(1, OrderList::ColOrderNo), QStringLiteral("109"));
    QCOMPARE(fx.sounds.last(), QStringLiteral("Order.wav"));
    dispatchTradingPacket(buildResultPacket(Msg::OrderResult, 7, QStringLiteral("超過可下單口數")), stores, events);
    QCOMPARE(fx.popUps.last(), QStringLiteral("代碼: 7\n說明: 超過可下單口數"));
    dispatchTradingPacket(buildResultPacket(Msg::OrderResult, 0, QString()), stores, events);
    QCOMPARE(events.sessionEnds, 1);
    QCOMPARE(fx.boxes.last(), QStringLiteral("網路連線中斷，請重新連線!"));
    // Event 14 stops trading until account data passes the recovery test.
    dispatchTradingPacket(buildOrderEvent(14), stores, events);
    QVERIFY(host.tradingStopFlags());
    MemberRecord m;
    m.balanceCorrection = 1;
    dispatchTradingPacket(buildMemberRecordPacket(m), stores, events);
    QVERIFY(!host.tradingStopFlags());
}

QTEST_MAIN(TestTradingDispatch)
#include "tst_tradingdispatch.moc"
