#include "trading/accountstate.h"
#include "trading/orderchecks.h"
#include "trading/tradingrules.h"
#include "trading/tradingtexts.h"

#include <QtTest>

Q_DECLARE_METATYPE(OrderRowInput)

class TestTradingRules : public QObject
{
    Q_OBJECT
private slots:
    void positionProfit_data();
    void positionProfit();
    void signedPoints_data();
    void signedPoints();
    void orderStatus_data();
    void orderStatus();
    void positionStatus();
    void orderRowControls_data();
    void orderRowControls();
    void positionRowControls();
    void closeAllCounting();
    void limitRange();
    void stopMinimums_data();
    void stopMinimums();
    void changeQuantity();
    void accountSummary();
    void balanceExactlyZero();
    void recoveryAndEvent14();
    void memberStatus_data();
    void memberStatus();
    void repriceStep();
    void repriceStepCountsStoreNotRows_data();
    void repriceStepCountsStoreNotRows();
    void repriceStepNotPriceable_data();
    void repriceStepNotPriceable();
};

void TestTradingRules::positionProfit_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("qty");
    QTest::addColumn<int>("fee");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("profit");
    // point value 200, per-lot charge 50
    QTest::newRow("long opened today") << 1 << 10000 << 10010 << 2 << 100 << 0 << 10 << 3800;
    QTest::newRow("long held from yesterday") << 1 << 10000 << 10010 << 2 << 100 << 1 << 10 << 3900;
    QTest::newRow("short losing") << -1 << 10000 << 10020 << 1 << 0 << 1 << -20 << -4050;
    QTest::newRow("days none counts as today") << 1 << 10000 << 10010 << 2 << 100 << -99 << 10 << 3800;
    QTest::newRow("fee none is no credit") << 1 << 10000 << 10010 << 2 << -99 << 0 << 10 << 3900;
}

void TestTradingRules::positionProfit()
{
    QFETCH(int, side);
    QFETCH(int, fill);
    QFETCH(int, last);
    QFETCH(int, qty);
    QFETCH(int, fee);
    QFETCH(int, days);
    QFETCH(int, points);
    QFETCH(int, profit);
    const PositionProfit p = computePositionProfit(side, fill, last, qty, 200, 50, fee, days);
    QCOMPARE(p.points, qint64(points));
    QCOMPARE(p.profit, qint64(profit));
}

void TestTradingRules::signedPoints_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("positive") << 10 << QStringLiteral("▲10");
    QTest::newRow("zero") << 0 << QStringLiteral("▲0");
    QTest::newRow("negative") << -20 << QStringLiteral("▼20");
}

void TestTradingRules::signedPoints()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(TradingText::signedPoints(value), text);
}

void TestTradingRules::orderStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("source");
    QTest::addColumn<double>("cancel");
    QTest::addColumn<double>("done");
    QTest::addColumn<QString>("text");
    QTest::newRow("pending plain") << 0 << -99 << 1 << 0.0 << 0.0 << QStringLiteral("未成交");
    QTest::newRow("cancel in progress") << 0 << 0 << 1 << 46000.5 << 0.0 << QStringLiteral("取消單處理中...");
    QTest::newRow("cancel but completed") << 0 << -99 << 1 << 46000.5 << 46000.6 << QStringLiteral("未成交");
    QTest::newRow("filled new") << 1 << 0 << 1 << 0.0 << 0.0 << QStringLiteral("已成交(新倉)");
    QTest::newRow("filled close") << 1 << 3 << 1 << 0.0 << 0.0 << QStringLiteral("已成交(一般平倉)");
    QTest::newRow("type 1 replaces") << 1 << 1 << 1 << 0.0 << 0.0 << QStringLiteral("(轉新單)");
    QTest::newRow("type 2 replaces") << 0 << 2 << 1 << 0.0 << 0.0 << QStringLiteral("(留倉單)");
    QTest::newRow("deleted keeps state text") << 2 << 0 << 1 << 0.0 << 0.0 << QStringLiteral("已刪單");
    QTest::newRow("system type 6") << 1 << 6 << 0 << 0.0 << 0.0 << QStringLiteral("系統強平(額度不足)");
    QTest::newRow("system deleted type 11") << 2 << 11 << 0 << 0.0 << 0.0 << QStringLiteral("系統刪單(已達禁新條件)");
    QTest::newRow("type 6 from the net ignored") << 1 << 6 << 1 << 0.0 << 0.0 << QStringLiteral("已成交");
}

void TestTradingRules::orderStatus()
{
    QFETCH(int, state);
    QFETCH(int, type);
    QFETCH(int, source);
    QFETCH(double, cancel);
    QFETCH(double, done);
    QFETCH(QString, text);
    QCOMPARE(TradingText::orderStatus({state, type, source, cancel, done}), text);
}

void TestTradingRules::positionStatus()
{
    QCOMPARE(TradingText::positionStatus(1, 2, false), QStringLiteral("(留倉單)"));
    QCOMPARE(TradingText::positionStatus(1, 2, true), QStringLiteral("平倉處理中..."));
    QCOMPARE(TradingText::positionStatus(1, -99, false), QString());
    QCOMPARE(TradingText::positionStatus(0, 2, true), QString());
}

void TestTradingRules::orderRowControls_data()
{
    QTest::addColumn<OrderRowInput>("in");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("chg");
    QTest::addColumn<bool>("stops");

    OrderRowInput limit;
    limit.priceKind = 1;
    limit.stopAllowed = true;
    limit.stopWithLimit = true;
    QTest::newRow("waiting limit with stop flags") << limit << true << true << true << true;
    OrderRowInput noStop = limit;
    noStop.stopWithLimit = false;
    QTest::newRow("limit, class refuses stops with limit") << noStop << true << true << true << false;
    OrderRowInput minute = limit;
    minute.priceKind = 2;
    minute.stopWithMinute = true;
    QTest::newRow("per-minute: no change button") << minute << true << true << false << true;
    OrderRowInput market = limit;
    market.priceKind = 0;
    QTest::newRow("market never") << market << false << false << false << false;
    OrderRowInput speed = limit;
    speed.source = 3;
    QTest::newRow("speed bar source") << speed << false << false << false << false;
    OrderRowInput system = limit;
    system.source = 0;
    QTest::newRow("system source") << system << false << false << false << false;
    OrderRowInput phone = limit;
    phone.source = 4;
    QTest::newRow("phone source") << phone << true << true << true << true;
    OrderRowInput cancelling = limit;
    cancelling.cancelTime = 46000.2;
    QTest::newRow("deletion requested") << cancelling << false << false << false << false;
    OrderRowInput filled = limit;
    filled.state = 1;
    QTest::newRow("filled") << filled << false << false << false << false;
    OrderRowInput marked = limit;
    marked.serverMark = 0;
    QTest::newRow("server mark") << marked << false << false << false << false;
    OrderRowInput closed = limit;
    closed.marketState = 1;
    QTest::newRow("market closed") << closed << false << false << false << false;
    OrderRowInput noQuote = limit;
    noQuote.hasQuote = false;
    QTest::newRow("no quote") << noQuote << false << false << false << false;
    OrderRowInput untradable = limit;
    untradable.tradable = false;
    QTest::newRow("not tradable") << untradable << false << false << false << false;
}

void TestTradingRules::orderRowControls()
{
    QFETCH(OrderRowInput, in);
    QFETCH(bool, check);
    QFETCH(bool, del);
    QFETCH(bool, chg);
    QFETCH(bool, stops);
    const OrderRowControls c = orderRowControlsFor(in);
    QCOMPARE(c.check, check);
    QCOMPARE(c.remove, del);
    QCOMPARE(c.change, chg);
    QCOMPARE(c.stops, stops);
}

void TestTradingRules::positionRowControls()
{
    QVERIFY(positionRowHasControls({}));
    QVERIFY(!positionRowHasControls({true, 0, true, true}));
    QVERIFY(!positionRowHasControls({true, 2, true, false}));
    QVERIFY(!positionRowHasControls({false, 0, true, false}));
    QVERIFY(!positionRowHasControls({true, 0, false, false}));
}

void TestTradingRules::closeAllCounting()
{
    QVERIFY(countsForCloseAll(0, 0));
    QVERIFY(countsForCloseAll(500, 1));
    QVERIFY(!countsForCloseAll(500, 0));
    QVERIFY(!countsForCloseAll(0, 1));
    QVERIFY(!countsForCloseAll(-1, 1));
    QVERIFY(isHeldPosition(500, 0));
    QVERIFY(!isHeldPosition(500, 1));
}

void TestTradingRules::limitRange()
{
    // percent bands 9300/10700, point bands 9700/10300
    const LimitRange r = limitRangeFromBands(10700, 10300, 9300, 9700);
    QCOMPARE(r.low, qint64(9300));
    QCOMPARE(r.high, qint64(10700));
    QVERIFY(r.contains(9300));
    QVERIFY(r.contains(10700));
    QVERIFY(!r.contains(10800));
    QCOMPARE(r.clamp(10800), qint64(10700));
    QCOMPARE(r.clamp(9000), qint64(9300));
    QCOMPARE(r.refusalText(), QStringLiteral("限價超出範圍「9300 ~ 10700」"));

    const LimitRange onlyPoints = limitRangeFromBands(0, 10300, 0, 9700);
    QCOMPARE(onlyPoints.low, qint64(9700));
    QCOMPARE(onlyPoints.high, qint64(10300));

    const LimitRange none = limitRangeFromBands(0, 0, 0, 0);
    QVERIFY(!none.contains(10000));
    QCOMPARE(none.refusalText(), QStringLiteral("限價超出範圍「0 ~ 0」"));
}

void TestTradingRules::stopMinimums_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("price");
    QTest::addColumn<int>("profit");
    QTest::addColumn<int>("loss");
    // class minimums 10 and 10
    QTest::newRow("long in profit") << 1 << 100 << 120 << 20 << 10;
    QTest::newRow("long in loss") << 1 << 100 << 85 << 10 << 15;
    QTest::newRow("long small gain keeps class minimum") << 1 << 100 << 105 << 10 << 10;
    QTest::newRow("long flat") << 1 << 100 << 100 << 10 << 10;
    QTest::newRow("short in profit") << -1 << 100 << 70 << 30 << 10;
    QTest::newRow("short in loss") << -1 << 100 << 125 << 10 << 25;
    // −99 marks a missing fill: no distance to measure, whatever the quote.
    QTest::newRow("long, fill missing") << 1 << -99 << 23017 << 10 << 10;
    QTest::newRow("short, fill missing") << -1 << -99 << 23017 << 10 << 10;
    QTest::newRow("long, fill 0") << 1 << 0 << 23017 << 10 << 10;
    QTest::newRow("short, no price yet") << -1 << 100 << 0 << 10 << 10;
}

void TestTradingRules::stopMinimums()
{
    QFETCH(int, side);
    QFETCH(int, fill);
    QFETCH(int, price);
    QFETCH(int, profit);
    QFETCH(int, loss);
    QCOMPARE(computeStopMinimums(side, fill, price, 10, 10), (StopMinimums{profit, loss}));
}

void TestTradingRules::changeQuantity()
{
    QCOMPARE(clampChangeQuantity(5, 3), 3);
    QCOMPARE(clampChangeQuantity(0, 3), 3);
    QCOMPARE(clampChangeQuantity(-2, 3), 3);
    QCOMPARE(clampChangeQuantity(2, 3), 2);
    QCOMPARE(clampChangeQuantity(3, 3), 3);
}

void TestTradingRules::accountSummary()
{
    AccountState s;
    const qint32 profit[5] = {7, 60000, 8, 40000, 1500};
    s.setProfitSummary(profit);
    s.setRealisedTotal(2500);
    QCOMPARE(s.yesterdayBalance(), qint64(100000));
    // With no positions: yesterday's balance + realised − today's deduction.
    AccountState::Summary r = s.update(0, 0);
    QCOMPARE(r.balance, qint64(100000 + 2500 - 1500));
    QCOMPARE(r.today, qint64(2500));
    QCOMPARE(r.floating, qint64(0));
    QCOMPARE(s.remainingBalance(), qint32(101000));
    QVERIFY(!s.insufficientBalance());
    // F and A are truncated toward zero separately.
    r = s.update(3800.9, -100.7);
    QCOMPARE(r.floating, qint64(3800 - 100));
    QCOMPARE(r.balance, qint64(3700 + 101000));
    QCOMPARE(r.today, qint64(3700 + 2500));
}

void TestTradingRules::balanceExactlyZero()
{
    AccountState s;
    const qint32 profit[5] = {0, 1000, 0, 0, 0};
    s.setProfitSummary(profit);
    s.update(-1000, 0);
    QCOMPARE(s.remainingBalance(), qint32(0));
    QVERIFY(s.insufficientBalance());
    QVERIFY(s.tradingStopped());
    QVERIFY(!s.serverStop());
    // The next positive balance clears it again.
    s.update(1, 0);
    QVERIFY(!s.insufficientBalance());
}

void TestTradingRules::recoveryAndEvent14()
{
    AccountState s;
    s.setServerStop();
    QVERIFY(s.insufficientBalance());
    QVERIFY(s.serverStop());
    QVERIFY(!s.recover(0));      // balance 0 + correction 0 is not > 0
    QVERIFY(s.tradingStopped());
    QVERIFY(s.recover(1));
    QVERIFY(!s.tradingStopped());
    s.setRemainingBalance(-500);
    s.setServerStop();
    QVERIFY(!s.recover(500));
    QVERIFY(s.recover(501));
}

void TestTradingRules::memberStatus_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("disable");
    QTest::newRow("disabled member") << 255 << 1 << QStringLiteral("會員狀態：停用") << true << true << false << false;
    QTest::newRow("normal") << 1 << 1 << QStringLiteral("會員狀態：正常") << false << false << true << false;
    QTest::newRow("frozen") << 0 << 1 << QStringLiteral("會員狀態：凍結(禁止新單)") << false << false << false << false;
    QTest::newRow("locked 128") << 128 << 1 << QString() << false << false << false << true;
    QTest::newRow("account state 3") << 1 << 3 << QStringLiteral("會員狀態：停用") << true << false << true << false;
    QTest::newRow("account state 8") << 1 << 8 << QStringLiteral("會員狀態：停用") << true << false << true << false;
    QTest::newRow("account state 9 ok") << 1 << 9 << QStringLiteral("會員狀態：正常") << false << false << true << false;
    QTest::newRow("account state 255") << 0 << 255 << QStringLiteral("會員狀態：停用") << true << false << false << false;
}

void TestTradingRules::memberStatus()
{
    QFETCH(int, member);
    QFETCH(int, account);
    QFETCH(QString, text);
    QFETCH(bool, close);
    QFETCH(bool, box);
    QFETCH(bool, enable);
    QFETCH(bool, disable);
    const MemberStatusOutcome o = memberStatusFor(member, account);
    QCOMPARE(o.statusText, text);
    QCOMPARE(o.closeConnections, close);
    QCOMPARE(o.showDisabledBox, box);
    QCOMPARE(o.enableOrderButtons, enable);
    QCOMPARE(o.disableOrderButtons, disable);
    QCOMPARE(o.applyCommentary, !close && member != 255);
}

namespace {
RepricePosition position(int orderNo, const QString &id, int side, int qty, int fill, int fee, int days,
                         int holdDed = 0, int holdFlag = 0)
{
    RepricePosition p;
    p.orderNo = orderNo;
    p.productId = id;
    p.side = side;
    p.quantity = qty;
    p.fill = fill;
    p.fee = fee;
    p.daysHeld = days;
    p.holdDeduction = holdDed;
    p.holdFlag = holdFlag;
    return p;
}
} // namespace

void TestTradingRules::repriceStep()
{
    ProductStatistics stats;
    stats.reset({QStringLiteral("TXF1"), QStringLiteral("MXF1")});
    stats.find(QStringLiteral("MXF1"))->floating = 700;
    const QList<RepricePosition> positions = {
        position(11, QStringLiteral("TXF1"), 1, 2, 10000, 100, 0),
        position(12, QStringLiteral("TXF1"), 1, 2, 10000, 100, 1),
        position(13, QStringLiteral("TXF1"), -1, 1, 10000, 0, 1, 500, 0),   // held: skipped
        position(14, QStringLiteral("MXF1"), 1, 1, 9000, 60, 1, 300, 0),     // held, other product: −fee into A
        position(15, QStringLiteral("MXF1"), 1, 1, 9000, 70, 2, 300, 0),     // held two days: no fee
        position(16, QStringLiteral("TXF1"), 1, 1, 10000, 0, 1, -5, 0),      // negative deduction: skipped
    };
    QMap<int, QString> points;
    QMap<int, qint64> profits;
    const double A = ::repriceStep(
        positions, {QStringLiteral("TXF1 "), 10010, 5, 0}, {true, 200, 50}, false, stats,
        [](int orderNo) { return QList<int>{orderNo * 10}; },
        [&](int row, const QString &pts, qint64 profit) {
            points[row] = pts;
            profits[row] = profit;
        });
    QCOMPARE(A, -60.0);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.value(110), QStringLiteral("▲10"));
    QCOMPARE(profits.value(110), qint64(3800));
    QCOMPARE(profits.value(120), qint64(3900));
    QCOMPARE(stats.find(QStringLiteral("TXF1"))->floating, qint64(7700));
    QCOMPARE(stats.floatingSum(), qint64(8400));
}

void TestTradingRules::repriceStepCountsStoreNotRows_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("writes");
    QTest::newRow("one row") << QList<int>{3} << 1;
    QTest::newRow("hidden by the list's filter") << QList<int>{} << 0;
    QTest::newRow("order number on two rows") << QList<int>{4, 2} << 2;
}

void TestTradingRules::repriceStepCountsStoreNotRows()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, writes);
    ProductStatistics stats;
    stats.reset({QStringLiteral("TXF1")});
    int written = 0;
    ::repriceStep({position(11, QStringLiteral("TXF1"), 1, 2, 10000, 100, 0)},
                  {QStringLiteral("TXF1"), 10010, 5, 0}, {true, 200, 50}, false, stats,
                  [&](int) { return rows; }, [&](int, const QString &, qint64) { ++written; });
    QCOMPARE(written, writes);
    QCOMPARE(stats.at(0).floating, qint64(3800));
}

void TestTradingRules::repriceStepNotPriceable_data()
{
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("volume");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("insufficient");
    QTest::newRow("total volume 0") << qint64(10010) << qint64(0) << 0 << false;
    QTest::newRow("no last price") << qint64(0) << qint64(5) << 0 << false;
    QTest::newRow("market closed") << qint64(10010) << qint64(5) << 1 << false;
    QTest::newRow("balance exhausted") << qint64(10010) << qint64(5) << 0 << true;
}

void TestTradingRules::repriceStepNotPriceable()
{
    QFETCH(qint64, last);
    QFETCH(qint64, volume);
    QFETCH(int, state);
    QFETCH(bool, insufficient);
    ProductStatistics stats;
    stats.reset({QStringLiteral("TXF1")});
    stats.at(0).floating = 1234;
    int writes = 0;
    ::repriceStep({position(11, QStringLiteral("TXF1"), 1, 2, 10000, 100, 0)},
                {QStringLiteral("TXF1"), last, volume, state}, {true, 200, 50}, insufficient, stats,
                [](int) { return QList<int>{1}; }, [&](int, const QString &, qint64) { ++writes; });
    QCOMPARE(writes, 0);
    QCOMPARE(stats.at(0).floating, qint64(0));
}

QTEST_GUILESS_MAIN(TestTradingRules)
#include "tst_tradingrules.moc"
