#include "tradingfixture.h"
#include "tradingwidgets.h"

#include "trading/closedpositionlist.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "ui/cellgrid.h"

#include <QtTest>

class TestTradingLists : public QObject
{
    Q_OBJECT
private slots:
    void orderRowsAndControls();
    void pendingOnlyAndClassFilter();
    void refreshKeepsTicksAndDropsUntradable();
    void rowButtonChecks_data();
    void rowButtonChecks();
    void deleteTickedOrders();
    void positionRows();
    void closeTwoTickedPositions();
    void closedListNewestFirst();
    void closedCreditsRealised();
};

void TestTradingLists::orderRowsAndControls()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());          // waiting limit
    fx.orders.append(TradingFixture::order(2, 102, "TXF", "TXF1", -1, 0, 1).bytes());         // market
    fx.orders.append(TradingFixture::order(3, 103, "TXF", "TXF1", 1, 1, 1, 0, 3).bytes());    // speed bar
    OrderRecordWriter cancelling = TradingFixture::order(4, 104, "TXF", "TXF1", 1, 1, 1);
    cancelling.setCancelRequestTime(46000.4);
    fx.orders.append(cancelling.bytes());
    OrderRecordWriter deleted = TradingFixture::order(5, 105, "TXF", "TXF1", -1, 1, 1, 2);
    deleted.setTypeCode(0);
    fx.orders.append(deleted.bytes());
    fx.orders.append(TradingFixture::order(6, 106, "MXF", "MXF1", 1, 2, 1).bytes());          // no class parameters

    OrderList list(&ctx);
    list.setOrders(&fx.orders);
    const CellModel *m = list.grid()->cells();
    QCOMPARE(list.recordRows(), 6);
    QCOMPARE(list.pendingCount(), 5);
    // Row 1: the waiting limit order has every control.
    QCOMPARE(m->cell(1, OrderList::ColCheck).kind, CellKind::CheckBox);
    QCOMPARE(m->cell(1, OrderList::ColDelete).text, QStringLiteral("刪"));
    QCOMPARE(m->cell(1, OrderList::ColChange).text, QStringLiteral("改"));
    QCOMPARE(m->cell(1, OrderList::ColStops).text, QStringLiteral("損利"));
    QCOMPARE(m->cell(1, OrderList::ColStops).kind, CellKind::Button);
    QCOMPARE(m->text(1, OrderList::ColPrice), QStringLiteral("10000"));
    QCOMPARE(m->cell(1, OrderList::ColSide).foreground, ctx.colours().up);
    // Market order and speed order: no controls.
    for (int row : {2, 3}) {
        QCOMPARE(m->cell(row, OrderList::ColCheck).kind, CellKind::Text);
        QCOMPARE(m->cell(row, OrderList::ColDelete).kind, CellKind::Text);
    }
    QCOMPARE(m->text(2, OrderList::ColPrice), QStringLiteral("市價"));
    QVERIFY(m->cell(2, OrderList::ColSide).alignment & Qt::AlignRight);
    QCOMPARE(m->text(3, OrderList::ColSource), QStringLiteral("光速"));
    // Deletion requested.
    QCOMPARE(m->text(4, OrderList::ColStatus), QStringLiteral("取消單處理中..."));
    QCOMPARE(m->cell(4, OrderList::ColDelete).kind, CellKind::Text);
    // Deleted orders are grey.
    QCOMPARE(m->text(5, OrderList::ColStatus), QStringLiteral("已刪單"));
    QCOMPARE(m->cell(5, OrderList::ColOrderNo).foreground, QColor(128, 128, 128));
    QCOMPARE(m->cell(5, OrderList::ColName).foreground, ctx.colours().name);
    // Per-minute order of a class without parameters: "刪" only.
    QCOMPARE(m->cell(6, OrderList::ColDelete).kind, CellKind::Button);
    QCOMPARE(m->cell(6, OrderList::ColChange).kind, CellKind::Text);
    QCOMPARE(m->cell(6, OrderList::ColStops).kind, CellKind::Text);
}

void TestTradingLists::pendingOnlyAndClassFilter()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());
    fx.orders.append(TradingFixture::order(2, 102, "TXF", "TXF1", 1, 1, 2, 1).bytes());
    fx.orders.append(TradingFixture::order(3, 103, "MXF", "MXF1", 1, 1, 2, 2).bytes());
    OrderList list(&ctx);
    list.setOrders(&fx.orders);
    list.setPendingOnly(true);
    QCOMPARE(list.recordRows(), 1);
    QCOMPARE(list.pendingCount(), 1);
    list.setPendingOnly(false);
    list.setClassFilter(QStringLiteral("MXF"));
    QCOMPARE(list.recordRows(), 1);
    QCOMPARE(list.cellText(1, OrderList::ColOrderNo), QStringLiteral("103"));
    list.setClassFilter(QString());
    QCOMPARE(list.recordRows(), 3);
}

void TestTradingLists::refreshKeepsTicksAndDropsUntradable()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());
    fx.orders.append(TradingFixture::order(2, 102, "TXF", "TXF1", 1, 1, 2).bytes());
    OrderList list(&ctx);
    QCOMPARE(child<QTimer>(list, "buttonStateTimer")->interval(), 5000);
    list.setOrders(&fx.orders);
    list.tickAll(true);
    list.refreshOrderButtons();
    QCOMPARE(list.tickedRows(), (QList<int>{1, 2}));
    // The market closes: the controls go, ticks with them.
    fx.setQuote("TXF1", 10010, 5, 1);
    list.refreshOrderButtons();
    QVERIFY(list.tickedRows().isEmpty());
    QCOMPARE(list.grid()->cells()->cell(1, OrderList::ColDelete).kind, CellKind::Text);
}

void TestTradingLists::rowButtonChecks_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("marketState");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("box");
    QTest::newRow("not connected") << false << 0 << false << QStringLiteral("尚未連線!!");
    QTest::newRow("market closed") << true << 1 << false << QStringLiteral("非交易時間!!");
    QTest::newRow("balance exhausted") << true << 0 << true << QStringLiteral("餘額不足!!");
    QTest::newRow("opens the dialog") << true << 0 << false << QString();
}

void TestTradingLists::rowButtonChecks()
{
    QFETCH(bool, connected);
    QFETCH(int, marketState);
    QFETCH(bool, stopped);
    QFETCH(QString, box);
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(7, 107, "TXF", "TXF1", 1, 1, 2).bytes());
    OrderList list(&ctx);
    list.setOrders(&fx.orders);
    QList<int> changed;
    QList<int> stopsMin;
    list.openChange = [&](int key) { changed << key; };
    list.openStops = [&](int key, const QString &, int p, int l) { stopsMin << key << p << l; };
    fx.connected = connected;
    fx.setQuote("TXF1", 10010, 5, marketState);
    if (stopped)
        ctx.figures.setServerStop();
    list.clickRowButton(1, OrderList::ColChange);
    list.clickRowButton(1, OrderList::ColStops);
    if (box.isEmpty()) {
        QVERIFY(fx.boxes.isEmpty());
        QCOMPARE(changed, QList<int>{7});
        QCOMPARE(stopsMin, (QList<int>{7, 5, 5}));
    } else {
        QCOMPARE(fx.boxes.value(0), box);
        QVERIFY(changed.isEmpty());
    }
    QCOMPARE(list.selectedRow(), 1);

    // The open-position list's buttons pass the same checks.
    fx.boxes.clear();
    fx.open.append(TradingFixture::position(60, 600, "TXF1", 1, 1, 10000, 0, 0).bytes());
    OpenPositionList open(&ctx);
    open.setPositions(&fx.open);
    QList<int> openStopsMin;
    open.openStops = [&](int key, const QString &, int p, int l) { openStopsMin << key << p << l; };
    open.clickRowButton(1, OpenPositionList::ColStops);
    if (box.isEmpty()) {
        QVERIFY(fx.boxes.isEmpty());
        QCOMPARE(openStopsMin, (QList<int>{60, 5, 5}));
    } else {
        QCOMPARE(fx.boxes, QStringList{box});
        QVERIFY(openStopsMin.isEmpty());
    }
    QCOMPARE(open.selectedRow(), 1);
}

void TestTradingLists::deleteTickedOrders()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    for (int i = 1; i <= 3; ++i)
        fx.orders.append(TradingFixture::order(i, 100 + i, "TXF", "TXF1", 1, 1, 1).bytes());
    OrderList list(&ctx);
    list.setOrders(&fx.orders);
    QList<int> keys;
    list.openDelete = [&](const QList<int> &k) { keys = k; };
    list.deleteTickedOrders();
    QVERIFY(keys.isEmpty());
    list.grid()->cells()->setChecked(1, 0, true);
    list.grid()->cells()->setChecked(3, 0, true);
    list.deleteTickedOrders();
    QCOMPARE(keys, (QList<int>{1, 3}));
}

void TestTradingLists::positionRows()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    OrderRecordWriter p = TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0);
    p.setTypeCode(2);
    fx.open.append(p.bytes());
    fx.open.append(TradingFixture::position(51, 501, "TXF1", -1, 1, 10000, -99, -99).bytes());
    // A pending closing order for position 51.
    OrderRecordWriter closing = TradingFixture::order(9, 109, "TXF", "TXF1", 1, 0, 1);
    closing.setClosingKey(51);
    fx.orders.append(closing.bytes());
    OpenPositionList list(&ctx);
    list.setPositions(&fx.open);
    const CellModel *m = list.grid()->cells();
    QCOMPARE(list.longCount(), 1);
    QCOMPARE(list.shortCount(), 1);
    QCOMPARE(m->cell(1, OpenPositionList::ColClose).text, QStringLiteral("平"));
    QCOMPARE(m->text(1, OpenPositionList::ColStatus), QStringLiteral("(留倉單)"));
    QCOMPARE(m->text(1, OpenPositionList::ColPoints), QStringLiteral("0"));
    QCOMPARE(m->text(2, OpenPositionList::ColStatus), QStringLiteral("平倉處理中..."));
    QCOMPARE(m->cell(2, OpenPositionList::ColClose).kind, CellKind::Text);
    QCOMPARE(m->text(2, OpenPositionList::ColFee), QStringLiteral("0"));
    QCOMPARE(m->text(2, OpenPositionList::ColDays), QStringLiteral("0"));
    QVERIFY(list.isClosePending(51));
    QVERIFY(!list.isClosePending(50));

    // The repricing writes points and profit into the row of its order number.
    ctx.stats.find(QStringLiteral("TXF1"))->floating = 0;
    list.repricePositions(QuoteRecord(fx.quotes.record(0).data()));
    QCOMPARE(m->text(1, OpenPositionList::ColPoints), QStringLiteral("▲10"));
    QCOMPARE(m->text(1, OpenPositionList::ColProfit), QStringLiteral("3800"));
    QCOMPARE(m->text(2, OpenPositionList::ColPoints), QStringLiteral("▼10"));
    QCOMPARE(m->cell(2, OpenPositionList::ColPoints).foreground, ctx.colours().down);
    QCOMPARE(m->text(2, OpenPositionList::ColProfit), QStringLiteral("-2050"));
    QCOMPARE(ctx.stats.find(QStringLiteral("TXF1"))->floating, qint64(3800 - 2050));

    // Open products only: a closed market hides the product's positions.
    fx.setQuote("TXF1", 10010, 5, 1);
    list.setOpenProductsOnly(true);
    QCOMPARE(list.recordRows(), 0);
}

void TestTradingLists::closeTwoTickedPositions()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    OrderRecordWriter a = TradingFixture::position(60, 600, "TXF1", 1, 2, 10000, 0, 0);
    a.setStopProfit(30).setStopLoss(20);
    fx.open.append(a.bytes());
    fx.open.append(TradingFixture::position(61, 601, "TXF1", -1, 1, 10000, 0, 0).bytes());
    fx.open.append(TradingFixture::position(62, 602, "TXF1", -1, 1, 10000, 0, 0).bytes());
    OpenPositionList list(&ctx);
    list.setPositions(&fx.open);
    list.grid()->cells()->setChecked(1, 0, true);
    list.grid()->cells()->setChecked(3, 0, true);
    list.closeTickedPositions();
    const QList<QByteArray> sent = fx.sent();
    QCOMPARE(TradingFixture::codes(sent), (QList<uint16_t>{Msg::Order, Msg::Order}));
    const OrderRequest first = decodeOrder(sent[0]);
    QCOMPARE(first.positionKey, 60);
    QCOMPARE(int(first.side), -1);
    QCOMPARE(int(first.priceKind), 0);
    QCOMPARE(first.stopProfit, 30);
    QCOMPARE(first.stopLoss, 20);
    QCOMPARE(int(first.quantity), 2);
    QCOMPARE(int(first.source), 1);
    QCOMPARE(first.tradingDate, 46000.0);
    const OrderRequest second = decodeOrder(sent[1]);
    QCOMPARE(second.positionKey, 62);
    QCOMPARE(int(second.side), 1);
}

void TestTradingLists::closedListNewestFirst()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    ClosedPositionRecordWriter a;
    a.setClassCode(QStringLiteral("TXF")).setProductId(QStringLiteral("TXF1")).setProductName(QStringLiteral("台指 01"));
    a.setSide(1).setQuantity(1).setProfitPoints(-12).setProfitAmount(-2400).setCloseTime(46000.5);
    ClosedPositionRecordWriter b = a;
    b.setClassCode(QStringLiteral("MXF")).setProductId(QStringLiteral("MXF1")).setSide(-1).setProfitPoints(8).setProfitAmount(0);
    fx.closed.append(a.bytes());
    fx.closed.append(b.bytes());
    ClosedPositionList list(&ctx);
    list.setClosed(&fx.closed);
    const CellModel *m = list.grid()->cells();
    QCOMPARE(m->text(1, ClosedPositionList::ColPoints), QStringLiteral("▲8"));
    QCOMPARE(m->cell(1, ClosedPositionList::ColProfit).foreground, ctx.colours().unchanged);
    QCOMPARE(m->text(2, ClosedPositionList::ColPoints), QStringLiteral("▼12"));
    QCOMPARE(m->cell(2, ClosedPositionList::ColProfit).foreground, ctx.colours().down);
    QCOMPARE(m->text(2, ClosedPositionList::ColCloseTime), QStringLiteral("2025/12/09 12:00:00"));
    list.setClassFilter(QStringLiteral("TXF"));
    QCOMPARE(list.recordRows(), 1);
}

void TestTradingLists::closedCreditsRealised()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    ctx.stats.find(QStringLiteral("TXF1"))->realised = 999;
    ClosedPositionRecordWriter a;
    a.setClassCode(QStringLiteral("TXF")).setProductId(QStringLiteral("TXF1")).setProfitAmount(300);
    ClosedPositionRecordWriter b = a;
    b.setProfitAmount(-100);
    ClosedPositionRecordWriter gone = a;
    gone.setProductId(QStringLiteral("TXF9")).setProfitAmount(5000);   // no longer in the master
    fx.closed.append(a.bytes());
    fx.closed.append(b.bytes());
    fx.closed.append(gone.bytes());
    ClosedPositionList list(&ctx);
    list.setClosed(&fx.closed);
    QCOMPARE(ctx.stats.find(QStringLiteral("TXF1"))->realised, qint64(200));
    QCOMPARE(ctx.stats.find(QStringLiteral("MXF1"))->realised, qint64(0));
    fx.closed.clear();
    list.setClosed(&fx.closed);
    QCOMPARE(ctx.stats.find(QStringLiteral("TXF1"))->realised, qint64(0));
}

QTEST_MAIN(TestTradingLists)
#include "tst_tradinglists.moc"
