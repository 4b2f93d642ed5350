#include "tradingfixture.h"
#include "tradingwidgets.h"

#include "trading/digitedit.h"
#include "trading/orderconfirmdialog.h"
#include "trading/changeorderdialog.h"
#include "trading/deleteordersdialog.h"
#include "trading/stoppointsdialog.h"
#include "ui/cellgrid.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class TestOrderDialogs : public QObject
{
    Q_OBJECT
private slots:
    void confirmationModes();
    void deleteThreeOrders();
    void deleteNeedsConnection();
    void changeToLargerQuantitySendsOwn();
    void changeToMarket();
    void changeLimitOutsideRangeStaysOpen();
    void stopMinimumsFromQuote_data();
    void stopMinimumsFromQuote();
    void stopBelowMinimumRefused();
    void stopForPendingOrderWithoutQuote();
    void stopsOnWaitingOrderOfEverySource_data();
    void stopsOnWaitingOrderOfEverySource();
    void stopOnPositionWithoutFill();
    void stopWithoutQuoteRefused();
    void stopAboveClassMaximumNeverSent();
    void stopStepButtons();

private:
    static QByteArray quote(const char *id, int last)
    {
        QuoteRecordWriter q;
        q.setClassCode(QStringLiteral("TXF")).setProductId(QString::fromLatin1(id)).setLast(last);
        return q.toByteArray();
    }
};

void TestOrderDialogs::confirmationModes()
{
    OrderRequest o;
    o.account = QStringLiteral("A123");
    o.productName = QStringLiteral("台指 01");
    o.side = -1;
    o.priceKind = 1;
    o.limitPrice = 10050;
    o.quantity = 2;
    OrderConfirmDialog single(o, {});
    QVERIFY(single.singleMode());
    CellModel *m = child<CellGrid>(single, "orderGrid")->cells();
    QCOMPARE(m->text(1, 0), QStringLiteral("A123"));
    QCOMPARE(m->text(1, 2), QStringLiteral("空"));
    QCOMPARE(m->text(1, 3), QStringLiteral("10050"));
    QCOMPARE(m->cell(1, 2).foreground, QColor(0, 255, 0));
    QVERIFY(m->cell(1, 2).alignment & Qt::AlignRight);

    OrderRequest c1, c2;
    c1.positionKey = 701;
    c1.side = -1;
    c1.quantity = 2;
    c2.positionKey = 702;
    c2.side = 1;
    c2.quantity = 1;
    o.account = QStringLiteral("  ");
    OrderConfirmDialog all(o, {c1, c2});
    QVERIFY(!all.singleMode());
    CellModel *a = child<CellGrid>(all, "closeAllGrid")->cells();
    QCOMPARE(a->text(1, 0), QStringLiteral("701"));
    QCOMPARE(a->text(2, 2), QStringLiteral("多"));
    QCOMPARE(a->cell(2, 0).foreground, QColor(255, 0, 0));
    child<QPushButton>(all, "okButton")->click();
    QCOMPARE(all.result(), int(QDialog::Accepted));
}

void TestOrderDialogs::deleteThreeOrders()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(11, 101, "TXF", "TXF1", 1, 1, 1).bytes());
    fx.orders.append(TradingFixture::order(12, 102, "TXF", "TXF1", -1, 2, 1).bytes());
    fx.orders.append(TradingFixture::order(13, 103, "TXF", "TXF1", 1, 1, 1).bytes());
    fx.orders.append(TradingFixture::order(14, 104, "MXF", "MXF1", 1, 1, 1).bytes());
    // Keys in another order than the store: rows follow the store.
    DeleteOrdersDialog dlg(&ctx, &fx.orders, {13, 11, 12});
    QCOMPARE(dlg.rowCount(), 3);
    QCOMPARE(child<CellGrid>(dlg, "ordersGrid")->cells()->text(1, 0), QStringLiteral("11"));
    QCOMPARE(child<CellGrid>(dlg, "ordersGrid")->cells()->text(2, 4), QStringLiteral("批分價"));
    int closes = 0;
    connect(&dlg, &QDialog::finished, this, [&closes] { ++closes; });
    child<QPushButton>(dlg, "deleteButton")->click();
    const QList<QByteArray> sent = fx.sent();
    QCOMPARE(TradingFixture::codes(sent), (QList<uint16_t>{Msg::DeleteOrder, Msg::DeleteOrder, Msg::DeleteOrder}));
    QCOMPARE(PacketView(sent[0]).i32(8), 11);
    QCOMPARE(PacketView(sent[1]).i32(8), 12);
    QCOMPARE(int(PacketView(sent[1]).u8(12)), 2);
    QCOMPARE(int(PacketView(sent[1]).i8(34)), -1);
    QCOMPARE(PacketView(sent[2]).i32(8), 13);
    QCOMPARE(closes, 1);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestOrderDialogs::deleteNeedsConnection()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.connected = false;
    fx.orders.append(TradingFixture::order(11, 101, "TXF", "TXF1", 1, 1, 1).bytes());
    DeleteOrdersDialog dlg(&ctx, &fx.orders, {11});
    child<QPushButton>(dlg, "deleteButton")->click();
    QCOMPARE(fx.boxes, QStringList{QStringLiteral("尚未連線!!")});
    QVERIFY(fx.sent().isEmpty());
    // An unknown key leaves no rows and sends nothing.
    fx.connected = true;
    DeleteOrdersDialog none(&ctx, &fx.orders, {99});
    QCOMPARE(none.rowCount(), 0);
    child<QPushButton>(none, "deleteButton")->click();
    QVERIFY(fx.sent().isEmpty());
}

void TestOrderDialogs::changeToLargerQuantitySendsOwn()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(21, 201, "TXF", "TXF1", 1, 1, 3).bytes());
    ChangeOrderDialog dlg(&ctx, &fx.orders, 21);
    QVERIFY(dlg.hasRecord());
    QCOMPARE(child<QLabel>(dlg, "sideLabel")->text(), QStringLiteral("多"));
    QCOMPARE(child<DigitEdit>(dlg, "quantityEdit")->value(), 3);
    child<DigitEdit>(dlg, "quantityEdit")->setText(QStringLiteral("5"));
    child<DigitEdit>(dlg, "limitPriceEdit")->setText(QStringLiteral("10100"));
    child<QPushButton>(dlg, "okButton")->click();
    const QList<QByteArray> sent = fx.sent();
    QCOMPARE(sent.size(), 1);
    const ChangeOrderRequest r = decodeChangeOrder(sent.first());
    QCOMPARE(r.positionKey, 21);
    QCOMPARE(int(r.quantity), 3);
    QCOMPARE(int(r.newQuantity), 3);
    QCOMPARE(int(r.newPriceKind), 1);
    QCOMPARE(r.newLimitPrice, 10100);
    QCOMPARE(r.limitPrice, 10000);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestOrderDialogs::changeToMarket()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(21, 201, "TXF", "TXF1", -1, 1, 3).bytes());
    ChangeOrderDialog dlg(&ctx, &fx.orders, 21);
    child<QRadioButton>(dlg, "marketPriceButton")->setChecked(true);
    QVERIFY(!child<DigitEdit>(dlg, "limitPriceEdit")->isEnabled());
    child<DigitEdit>(dlg, "quantityEdit")->setText(QStringLiteral("2"));
    child<QPushButton>(dlg, "okButton")->click();
    const ChangeOrderRequest r = decodeChangeOrder(fx.sent().value(0));
    QCOMPARE(int(r.newPriceKind), 0);
    QCOMPARE(r.newLimitPrice, 0);
    QCOMPARE(int(r.newQuantity), 2);
    QCOMPARE(int(r.side), -1);
}

void TestOrderDialogs::changeLimitOutsideRangeStaysOpen()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(21, 201, "TXF", "TXF1", 1, 1, 3).bytes());
    ChangeOrderDialog dlg(&ctx, &fx.orders, 21);
    child<DigitEdit>(dlg, "limitPriceEdit")->setText(QStringLiteral("10800"));
    child<QPushButton>(dlg, "okButton")->click();
    QVERIFY(fx.sent().isEmpty());
    QCOMPARE(fx.boxes, QStringList{QStringLiteral("限價超出範圍「9300 ~ 10700」")});
    QCOMPARE(child<DigitEdit>(dlg, "limitPriceEdit")->text(), QStringLiteral("10700"));
    QCOMPARE(dlg.result(), 0);
}

void TestOrderDialogs::stopMinimumsFromQuote_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("profitMin");
    QTest::addColumn<int>("lossMin");
    QTest::newRow("long 100, last 120") << 1 << 120 << 20 << 10;
    QTest::newRow("long 100, last 90") << 1 << 90 << 10 << 10;
    QTest::newRow("long 100, last 70") << 1 << 70 << 10 << 30;
    QTest::newRow("short 100, last 120") << -1 << 120 << 10 << 20;
}

void TestOrderDialogs::stopMinimumsFromQuote()
{
    QFETCH(int, side);
    QFETCH(int, last);
    QFETCH(int, profitMin);
    QFETCH(int, lossMin);
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    OrderRecordWriter p = TradingFixture::position(31, 301, "TXF1", side, 1, 100, 0, 0);
    p.setStopProfit(30).setStopLoss(15);
    fx.open.append(p.bytes());
    StopPointsDialog dlg(&ctx, &fx.open, 31, QStringLiteral("TXF1"), 10, 10, quote("TXF1", last));
    QCOMPARE(dlg.required(), (StopMinimums{profitMin, lossMin}));
    QCOMPARE(child<QLabel>(dlg, "minStopProfitLabel")->text(), QString::number(profitMin));
    QCOMPARE(child<QLabel>(dlg, "minStopLossLabel")->text(), QString::number(lossMin));
    QCOMPARE(child<QLabel>(dlg, "lastPriceLabel")->text(), QString::number(last));
    QCOMPARE(child<QLabel>(dlg, "currentProfitLabel")->text(), QString::number(side == 1 ? 130 : 70));
    QCOMPARE(child<QLabel>(dlg, "currentLossLabel")->text(), QString::number(side == 1 ? 85 : 115));
    QCOMPARE(child<DigitEdit>(dlg, "stopProfitEdit")->value(), 30);
    // A quote of another product changes nothing.
    dlg.updateQuote(quote("MXF1", 500));
    QCOMPARE(dlg.currentPrice(), last);
}

void TestOrderDialogs::stopBelowMinimumRefused()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.open.append(TradingFixture::position(31, 301, "TXF1", 1, 1, 100, 0, 0).bytes());
    StopPointsDialog dlg(&ctx, &fx.open, 31, QStringLiteral("TXF1"), 5, 5, quote("TXF1", 100));
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("4"));
    child<QPushButton>(dlg, "okButton")->click();
    QCOMPARE(fx.boxes.value(0), QStringLiteral("獲利點數必須大於 5 點"));
    QVERIFY(fx.sent().isEmpty());
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("0"));
    child<DigitEdit>(dlg, "stopLossEdit")->setText(QStringLiteral("4"));
    child<QPushButton>(dlg, "okButton")->click();
    QCOMPARE(fx.boxes.value(1), QStringLiteral("停損點數必須大於 5 點"));
    QVERIFY(fx.sent().isEmpty());
    // Equal to the minimum is accepted; 0 is never refused.
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("5"));
    child<DigitEdit>(dlg, "stopLossEdit")->setText(QStringLiteral("0"));
    child<QPushButton>(dlg, "okButton")->click();
    const QList<QByteArray> sent = fx.sent();
    QCOMPARE(TradingFixture::codes(sent), QList<uint16_t>{Msg::StopPoints});
    QCOMPARE(PacketView(sent[0]).i32(8), 31);
    QCOMPARE(PacketView(sent[0]).i32(12), 0);   // stop-loss
    QCOMPARE(PacketView(sent[0]).i32(16), 5);   // stop-profit
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestOrderDialogs::stopForPendingOrderWithoutQuote()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.orders.append(TradingFixture::order(41, 401, "TXF", "TXF1", 1, 1, 1).bytes());
    StopPointsDialog dlg(&ctx, &fx.orders, 41, QStringLiteral("TXF1"), 5, 5, QByteArray());
    QVERIFY(dlg.pendingOrder());
    QCOMPARE(child<QLabel>(dlg, "fillPriceCaption")->text(), QStringLiteral("委託價: "));
    QVERIFY(child<QLabel>(dlg, "lastPriceLabel")->isHidden());
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("20"));
    child<QPushButton>(dlg, "okButton")->click();
    QCOMPARE(TradingFixture::codes(fx.sent()), QList<uint16_t>{Msg::StopPoints});
}

void TestOrderDialogs::stopsOnWaitingOrderOfEverySource_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("kind");
    // The lists offer "損利" on waiting orders of the order bar (1), a broker (2) and a phone (4).
    for (int source : {1, 2, 3, 4}) {
        QTest::addRow("source %d, limit", source) << source << 1;
        QTest::addRow("source %d, per-minute", source) << source << 2;
        QTest::addRow("source %d, closing", source) << source << 3;
    }
}

void TestOrderDialogs::stopsOnWaitingOrderOfEverySource()
{
    QFETCH(int, source);
    QFETCH(int, kind);
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    // A waiting order carries the fill price −99; the quote stands far from it.
    fx.orders.append(TradingFixture::order(41, 401, "TXF", "TXF1", 1, kind, 1, 0, source).bytes());
    StopPointsDialog dlg(&ctx, &fx.orders, 41, QStringLiteral("TXF1"), 10, 10, quote("TXF1", 23017));
    QVERIFY(dlg.pendingOrder());
    QCOMPARE(dlg.required(), (StopMinimums{10, 10}));
    QCOMPARE(child<QLabel>(dlg, "minStopProfitLabel")->text(), QStringLiteral("10"));
    QCOMPARE(child<QLabel>(dlg, "fillPriceCaption")->text(), QStringLiteral("委託價: "));
    QCOMPARE(child<QLabel>(dlg, "fillPriceLabel")->text(), QStringLiteral("10000"));
    // A later quote leaves the minimums of a waiting order alone.
    dlg.updateQuote(quote("TXF1", 23200));
    QCOMPARE(dlg.required(), (StopMinimums{10, 10}));
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("10"));
    child<DigitEdit>(dlg, "stopLossEdit")->setText(QStringLiteral("15"));
    child<QPushButton>(dlg, "okButton")->click();
    QVERIFY2(fx.boxes.isEmpty(), qPrintable(fx.boxes.value(0)));
    const QList<QByteArray> sent = fx.sent();
    QCOMPARE(TradingFixture::codes(sent), QList<uint16_t>{Msg::StopPoints});
    QCOMPARE(PacketView(sent[0]).i32(8), 41);
    QCOMPARE(PacketView(sent[0]).i32(12), 15);
    QCOMPARE(PacketView(sent[0]).i32(16), 10);
}

void TestOrderDialogs::stopOnPositionWithoutFill()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    OrderRecordWriter p = TradingFixture::position(31, 301, "TXF1", 1, 1, -99, 0, 0);
    p.setStopProfit(30).setStopLoss(15);
    fx.open.append(p.bytes());
    StopPointsDialog dlg(&ctx, &fx.open, 31, QStringLiteral("TXF1"), 10, 10, quote("TXF1", 23017));
    QVERIFY(!dlg.pendingOrder());
    QCOMPARE(dlg.required(), (StopMinimums{10, 10}));
    QCOMPARE(child<QLabel>(dlg, "fillPriceLabel")->text(), QStringLiteral("-"));
    // No stop price is counted from a missing fill.
    QCOMPARE(child<QLabel>(dlg, "currentProfitLabel")->text(), QString());
    QCOMPARE(child<QLabel>(dlg, "currentLossLabel")->text(), QString());
}

void TestOrderDialogs::stopWithoutQuoteRefused()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.open.append(TradingFixture::position(31, 301, "TXF1", 1, 1, 100, 0, 0).bytes());
    StopPointsDialog dlg(&ctx, &fx.open, 31, QStringLiteral("TXF1"), 5, 5, QByteArray());
    // No price seen: the class minimums stay, and nothing can be sent yet.
    QCOMPARE(dlg.required(), (StopMinimums{5, 5}));
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("20"));
    child<QPushButton>(dlg, "okButton")->click();
    QCOMPARE(fx.boxes, QStringList{QStringLiteral("尚無報價資訊，無法設定損利點!!")});
    QVERIFY(fx.sent().isEmpty());
    dlg.updateQuote(quote("TXF1", 101));
    child<QPushButton>(dlg, "okButton")->click();
    QCOMPARE(fx.sent().size(), 1);
}

void TestOrderDialogs::stopAboveClassMaximumNeverSent()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.open.append(TradingFixture::position(31, 301, "TXF1", 1, 1, 100, 0, 0).bytes());
    StopPointsDialog dlg(&ctx, &fx.open, 31, QStringLiteral("TXF1"), 5, 5, quote("TXF1", 100));
    child<DigitEdit>(dlg, "stopProfitEdit")->setText(QStringLiteral("150"));   // class maximum is 100
    child<QPushButton>(dlg, "okButton")->click();
    QVERIFY(fx.sent().isEmpty());
    QCOMPARE(child<DigitEdit>(dlg, "stopProfitEdit")->value(), 100);
    child<QPushButton>(dlg, "okButton")->click();
    QCOMPARE(PacketView(fx.sent().value(0)).i32(16), 100);
}

void TestOrderDialogs::stopStepButtons()
{
    TradingFixture fx;
    TradingContext ctx;
    fx.wire(ctx);
    fx.open.append(TradingFixture::position(31, 301, "TXF1", 1, 1, 100, 0, 0).bytes());
    StopPointsDialog dlg(&ctx, &fx.open, 31, QStringLiteral("TXF1"), 5, 5, quote("TXF1", 100));
    child<QPushButton>(dlg, "stopProfitDownButton")->click();
    QCOMPARE(child<DigitEdit>(dlg, "stopProfitEdit")->text(), QStringLiteral("0"));
    for (int i = 0; i < 12; ++i)
        child<QPushButton>(dlg, "stopProfitUpButton")->click();
    QCOMPARE(child<DigitEdit>(dlg, "stopProfitEdit")->text(), QStringLiteral("100"));
    child<QPushButton>(dlg, "stopLossUpButton")->click();
    child<QPushButton>(dlg, "resetButton")->click();
    QCOMPARE(child<DigitEdit>(dlg, "stopProfitEdit")->text(), QStringLiteral("0"));
    QCOMPARE(child<DigitEdit>(dlg, "stopLossEdit")->text(), QStringLiteral("0"));
}

QTEST_MAIN(TestOrderDialogs)
#include "tst_orderdialogs.moc"
