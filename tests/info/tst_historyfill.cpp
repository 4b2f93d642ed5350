#include "info/historyfill.h"
#include "infohistfixture.h"
#include "ui/cellgrid.h"

#include <QtTest>

using namespace HistoryColours;

class TestHistoryFill : public QObject
{
    Q_OBJECT
private slots:
    void settlementRows();
    void settlementEmpty();
    void settlementAmountColour_data();
    void settlementAmountColour();
    void orderStatus_data();
    void orderStatus();
    void historyOrders();
    void positionTabs_data();
    void positionTabs();
    void positionCells();
    void statistics();
    void productFilterEntries();
    void ticks();
    void tickProducts();
    void topUps();
    void logPages();
};

void TestHistoryFill::settlementRows()
{
    Store<SettlementRecord> s;
    s.append(makeSettlement(Day20240520, 1000, 100, 1100, 30, 50, 2));
    s.append(makeSettlement(Day20240520 + 1, 1100, -50, 1050, 0, 40, 1));
    s.append(makeSettlement(Day20240520 + 2, -20, 0, -20, 0, 0, 0));
    CellModel m;
    QCOMPARE(fillSettlementGrid(m, s), 3);
    QCOMPARE(m.rows(), 5); // header, three days, totals
    QCOMPARE(m.columns(), SettlementColumns);
    QCOMPARE(m.text(0, 6), QStringLiteral("留倉預扣"));
    QCOMPARE(m.text(0, 7), QStringLiteral("餘額"));
    QCOMPARE(m.cell(1, 0).kind, CellKind::Button);
    QCOMPARE(m.text(1, 0), QStringLiteral("明細"));
    QCOMPARE(m.text(1, 1), QStringLiteral("2024/05/20"));
    QCOMPARE(m.text(3, 1), QStringLiteral("2024/05/22"));
    // Hold deduction before balance on screen.
    QCOMPARE(m.text(1, 6), QStringLiteral("30"));
    QCOMPARE(m.text(1, 7), QStringLiteral("1100"));
    QCOMPARE(m.cell(1, 6).foreground, Yellow);
    // P&L 100, -50, 0: red, lime, lime; the totals row sums to 50.
    QCOMPARE(m.cell(1, 5).foreground, Red);
    QCOMPARE(m.cell(2, 5).foreground, Lime);
    QCOMPARE(m.cell(3, 5).foreground, Lime);
    QCOMPARE(m.cell(3, 3).foreground, Lime); // negative yesterday's balance
    QCOMPARE(m.text(4, 5), QStringLiteral("50"));
    QCOMPARE(m.text(4, 8), QStringLiteral("90"));
    QCOMPARE(m.text(4, 9), QStringLiteral("3"));
    QVERIFY(m.text(4, 0).isEmpty());
    QVERIFY(m.text(4, 3).isEmpty());
    QCOMPARE(m.cell(4, 0).kind, CellKind::Text);
    QCOMPARE(m.cell(2, 4).alignment, Qt::Alignment(Qt::AlignCenter));
}

void TestHistoryFill::settlementEmpty()
{
    Store<SettlementRecord> s;
    CellModel m;
    QCOMPARE(fillSettlementGrid(m, s), 0);
    QCOMPARE(m.rows(), 3);
    QCOMPARE(m.text(1, 1), NoDataText);
    QCOMPARE(m.cell(1, 1).foreground, Red);
    clearSettlementGrid(m, QueryingText);
    QCOMPARE(m.text(1, 1), QueryingText);
    QCOMPARE(m.cell(1, 1).foreground, Red);
    QCOMPARE(m.text(0, 1), QStringLiteral("日期"));
}

void TestHistoryFill::settlementAmountColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("positive") << "100" << Red;
    QTest::newRow("zero") << "0" << Lime;
    QTest::newRow("negative") << "-50" << Lime;
    QTest::newRow("empty") << "" << Lime;
}

void TestHistoryFill::settlementAmountColour()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QCOMPARE(::settlementAmountColour(text), colour);
}

void TestHistoryFill::orderStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("status");
    QTest::newRow("filled new") << 1 << 0 << 1 << 0 << "已成交(新倉)";
    QTest::newRow("filled new, held") << 1 << 0 << 1 << 2 << "(留倉單)";
    QTest::newRow("system delete") << 2 << 12 << 0 << 0 << "系統刪單(額度不足)";
    QTest::newRow("system delete, held") << 2 << 12 << 0 << 1 << "(留倉單)";
    QTest::newRow("deleted, no suffix") << 2 << 0 << 1 << 0 << "已刪單";
    QTest::newRow("no type") << 1 << -99 << 0 << 5 << "已成交";
    QTest::newRow("pending close") << 0 << 3 << 2 << 0 << "未成交(一般平倉)";
    QTest::newRow("web order, system code") << 1 << 9 << 1 << 0 << "已成交";
    QTest::newRow("system stop") << 1 << 4 << 0 << 0 << "系統平倉(停損利)";
    QTest::newRow("system, new") << 1 << 0 << 0 << 0 << "已成交(新倉)";
    QTest::newRow("odd state, web") << 5 << 1 << 1 << 0 << "(轉新單)";
    QTest::newRow("odd state, speed bar, held") << 5 << 1 << 3 << 4 << "(留倉單)";
    QTest::newRow("odd state, system") << 5 << 1 << 0 << 0 << "";
}

void TestHistoryFill::orderStatus()
{
    QFETCH(int, state);
    QFETCH(int, type);
    QFETCH(int, source);
    QFETCH(int, hold);
    QFETCH(QString, status);
    QCOMPARE(historyOrderStatus(state, type, source, hold), status);
}

void TestHistoryFill::historyOrders()
{
    Store<OrderRecord> orders;
    OrderSpec a;
    a.number = 11;
    orders.append(makeHistoryOrder(a));
    OrderSpec b;
    b.number = 12;
    b.state = 2;
    b.side = -1;
    b.priceKind = 0;
    b.classCode = QStringLiteral("MXF");
    orders.append(makeHistoryOrder(b));
    OrderSpec c;
    c.number = 13;
    c.side = -1;
    c.priceKind = 7;
    orders.append(makeHistoryOrder(c));

    CellModel m;
    QCOMPARE(fillHistoryOrders(m, orders, {}), 3);
    QCOMPARE(m.rows(), 4);
    QCOMPARE(m.text(1, 0), QStringLiteral("11"));
    QCOMPARE(m.text(1, 4), QStringLiteral("18000")); // limit order shows its price
    QCOMPARE(m.text(2, 4), QStringLiteral("市價"));
    QVERIFY(m.text(3, 4).isEmpty()); // unknown price kind
    QVERIFY(m.text(1, 6).isEmpty()); // fill price -99
    QCOMPARE(m.text(1, 7), QStringLiteral("09:00:00"));
    QVERIFY(m.text(1, 8).isEmpty()); // no completion time
    QCOMPARE(m.text(1, 9), QStringLiteral("網路"));
    QCOMPARE(m.text(1, 10), QStringLiteral("已成交(新倉)"));
    QCOMPARE(m.cell(1, 1).foreground, Yellow);
    QCOMPARE(m.cell(1, 0).foreground, Red);
    QCOMPARE(m.cell(2, 0).foreground, Grey); // deleted
    QCOMPARE(m.cell(3, 0).foreground, Lime); // short
    QCOMPARE(m.cell(3, 2).alignment, Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(m.cell(1, 2).alignment, Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));

    QCOMPARE(fillHistoryOrders(m, orders, QStringLiteral("MXF")), 1);
    QCOMPARE(m.rows(), 2);
    QCOMPARE(m.text(1, 0), QStringLiteral("12"));
    // A filter matching nothing keeps the header and one empty row.
    QCOMPARE(fillHistoryOrders(m, orders, QStringLiteral("EXF")), 0);
    QCOMPARE(m.rows(), 2);
    QVERIFY(m.text(1, 0).isEmpty());
}

void TestHistoryFill::positionTabs_data()
{
    QTest::addColumn<int>("hold");
    QTest::addColumn<int>("holdFlag");
    QTest::addColumn<int>("carried");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("closed");
    QTest::newRow("plain close") << 0 << 0 << 0 << false << true;
    QTest::newRow("held, not flagged") << 5 << 0 << 0 << true << false;
    QTest::newRow("held, flagged") << 5 << 1 << 0 << false << true;
    QTest::newRow("carried") << 0 << 0 << 1 << true << true;
    QTest::newRow("flag without hold") << 0 << 1 << 0 << false << false;
}

void TestHistoryFill::positionTabs()
{
    QFETCH(int, hold);
    QFETCH(int, holdFlag);
    QFETCH(int, carried);
    QFETCH(bool, held);
    QFETCH(bool, closed);
    PositionSpec s;
    s.hold = hold;
    s.holdFlag = uint8_t(holdFlag);
    s.carried = uint8_t(carried);
    Store<HistoryTradeRecord> store;
    store.append(makePosition(s));
    CellModel m;
    QCOMPARE(fillHeldPositions(m, store, {}), held ? 1 : 0);
    QCOMPARE(fillClosedHistory(m, store, {}), closed ? 1 : 0);
}

void TestHistoryFill::positionCells()
{
    Store<HistoryTradeRecord> store;
    PositionSpec held;
    held.hold = 3;
    held.points = -7;
    held.profit = -1400;
    held.days = -99;
    held.side = -1;
    held.openFill = -99;
    store.append(makePosition(held));
    PositionSpec closed;
    closed.points = 0;
    closed.profit = 0;
    closed.typeCode = -99;
    store.append(makePosition(closed));

    CellModel m;
    QCOMPARE(fillHeldPositions(m, store, {}), 1);
    QCOMPARE(m.text(1, 8), QStringLiteral("▼7"));
    QCOMPARE(m.cell(1, 8).foreground, Lime);
    QCOMPARE(m.cell(1, 9).foreground, Lime);
    QCOMPARE(m.text(1, 5), QStringLiteral("0"));  // held fee -99
    QCOMPARE(m.text(1, 10), QStringLiteral("0")); // days -99
    QVERIFY(m.text(1, 4).isEmpty());              // open fill -99
    QCOMPARE(m.text(1, 11), QStringLiteral("(留倉單)"));
    QCOMPARE(m.cell(1, 0).foreground, Lime); // short
    QCOMPARE(m.cell(1, 6).foreground, White);

    QCOMPARE(fillClosedHistory(m, store, {}), 1);
    QCOMPARE(m.text(1, 8), QStringLiteral("▲0"));
    QCOMPARE(m.cell(1, 8).foreground, Red);
    QCOMPARE(m.cell(1, 9).foreground, White); // zero P&L
    QCOMPARE(m.text(1, 4), QStringLiteral("100"));
    QCOMPARE(m.text(1, 6), QStringLiteral("200"));
    QCOMPARE(m.cell(1, 4).foreground, White);
    QCOMPARE(m.text(1, 10), QStringLiteral("2024/05/20 12:00:00"));

    QCOMPARE(heldPositionStatus(-99, 0), QString());
    QCOMPARE(heldPositionStatus(1, 0), QStringLiteral("(轉新單)"));
    QCOMPARE(heldPositionStatus(1, 1), QStringLiteral("(留倉單)"));
    QCOMPARE(heldPositionStatus(20, 0), QString());
}

void TestHistoryFill::statistics()
{
    ProtocolStores s;
    fillMaster(s);
    auto add = [&s](const QString &cls, const QString &id, const QString &name, int8_t side, int qty, int days,
                    int fee, int profit, int hold, int holdFlag, int holdKind) {
        PositionSpec p;
        p.classCode = cls;
        p.productId = id;
        p.name = name;
        p.side = side;
        p.quantity = qty;
        p.days = days;
        p.fee = fee;
        p.profit = profit;
        p.hold = hold;
        p.holdFlag = uint8_t(holdFlag);
        p.holdKind = uint8_t(holdKind);
        s.historyTrades.append(makePosition(p));
    };
    add("EXF", "EXF1", "電子 05", 1, 1, 0, 10, 300, 0, 0, 0);
    add("TXF", "TXF1", "台指 05", 1, 2, 0, 20, 100, 0, 0, 0);
    add("TXF", "TXF2", "台指 06", -1, 3, 0, 30, -500, 0, 0, 0);
    add("TXF", "TXF1", "台指 05", -1, 4, 1, 40, 50, 700, 0, 1); // held a day: not in the lot sums
    add("TXF", "TXF1", "台指 05", 1, 1, 0, 5, 5, 900, 0, 0);    // hold kind 0: not in the deduction

    const QVector<StatGroup> groups = buildStatGroups(s.productMaster, s.historyTrades);
    // Master order: class TXF first (its positions from the last record back), then EXF.
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0].productId, QStringLiteral("TXF1"));
    QCOMPARE(groups[1].productId, QStringLiteral("TXF2"));
    QCOMPARE(groups[2].productId, QStringLiteral("EXF1"));

    CellModel m;
    fillStatistics(m, groups, s.historyTrades);
    QCOMPARE(m.rows(), 4);
    QCOMPARE(m.text(1, 0), QStringLiteral("台指 05"));
    QCOMPARE(m.text(1, 1), QStringLiteral("3")); // longs with 0 days
    QCOMPARE(m.text(1, 2), QStringLiteral("0"));
    QCOMPARE(m.text(1, 3), QStringLiteral("3"));
    QCOMPARE(m.text(1, 4), QStringLiteral("65"));
    QCOMPARE(m.text(1, 5), QStringLiteral("155"));
    QCOMPARE(m.text(1, 6), QStringLiteral("700"));
    QCOMPARE(m.text(2, 2), QStringLiteral("3"));
    QCOMPARE(m.text(2, 5), QStringLiteral("-500"));
    QCOMPARE(m.cell(2, 5).foreground, Lime);
    QCOMPARE(m.cell(1, 5).foreground, Red);
    QCOMPARE(m.cell(1, 6).foreground, Yellow);

    // No positions: header and one empty row.
    fillStatistics(m, {}, Store<HistoryTradeRecord>());
    QCOMPARE(m.rows(), 2);
}

void TestHistoryFill::productFilterEntries()
{
    ProtocolStores s;
    fillMaster(s);
    const QVector<ProductFilterEntry> e = ::productFilterEntries(s.productMaster);
    // "台指" once (two contracts), "小台" skipped for having no space, "電子".
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[0].shortName, QStringLiteral("台指"));
    QCOMPARE(e[0].classCode, QStringLiteral("TXF"));
    QCOMPARE(e[1].shortName, QStringLiteral("電子"));
    QCOMPARE(e[1].classCode, QStringLiteral("EXF"));
    QCOMPARE(historyProductName(QStringLiteral(" 台指 05")), QString());
    QCOMPARE(historyProductName(QStringLiteral("台指  05")), QStringLiteral("台指"));
}

void TestHistoryFill::ticks()
{
    Store<HistoryTickRecord> t;
    t.append(makeTick(Day20240520 + 0.375, 18000, 5)); // equal to the reference
    t.append(makeTick(Day20240520 + 0.376, 18010, 2)); // above, higher than before
    t.append(makeTick(Day20240520 + 0.377, 17990, 1)); // below, lower than before
    t.append(makeTick(Day20240520 + 0.378, 17990, 4)); // unchanged
    CellModel m;
    QCOMPARE(fillTicks(m, t, 18000), 4);
    QCOMPARE(m.rows(), 5);
    QCOMPARE(m.text(1, 0), QStringLiteral("09:00:00"));
    QCOMPARE(m.cell(1, 1).foreground, White);
    QCOMPARE(m.cell(1, 2).foreground, Red); // first row compares with 0
    QCOMPARE(m.cell(2, 1).foreground, Red);
    QCOMPARE(m.cell(2, 2).foreground, Red);
    QCOMPARE(m.cell(3, 1).foreground, Lime);
    QCOMPARE(m.cell(3, 2).foreground, Lime);
    QVERIFY(!m.cell(4, 2).foreground.isValid());
    QCOMPARE(m.cell(1, 1).alignment, Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));

    Store<HistoryTickRecord> none;
    QCOMPARE(fillTicks(m, none, 0), 0);
    QCOMPARE(m.rows(), 2);
    QCOMPARE(m.text(1, 0), NoDataText);
    QCOMPARE(m.cell(1, 0).foreground, Red);
}

void TestHistoryFill::tickProducts()
{
    ProtocolStores s;
    fillMaster(s);
    // Two contracts of one class are told apart by their month.
    s.quotes.append(makeQuoteRecord(QStringLiteral("TXF"), QStringLiteral("TXF2"), Day20240520));
    // A contract listed twice shows once; a blank name and a product without a quote not at all;
    // a name without a month shows as it is.
    s.productMaster.append(makeProductRecord(QStringLiteral("TXF"), QStringLiteral("TXF1"), QStringLiteral("台指 05")));
    s.productMaster.append(makeProductRecord(QStringLiteral("GXF"), QStringLiteral("GXF1"), QStringLiteral("   ")));
    s.quotes.append(makeQuoteRecord(QStringLiteral("GXF"), QStringLiteral("GXF1"), Day20240520));
    s.productMaster.append(makeProductRecord(QStringLiteral("ZXF"), QStringLiteral("ZXF1"), QStringLiteral(" 小型  2701 ")));
    s.quotes.append(makeQuoteRecord(QStringLiteral("ZXF"), QStringLiteral("ZXF1"), Day20240520));
    s.quotes.append(makeQuoteRecord(QStringLiteral("MXF"), QStringLiteral("MXF1"), Day20240520));
    const QVector<TickProductEntry> e = tickProductEntries(s.productMaster, s.quotes);
    QStringList labels, ids;
    for (const TickProductEntry &x : e) {
        labels << x.label;
        ids << x.productId;
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("台指 05"), QStringLiteral("台指 06"), QStringLiteral("小台"),
                                  QStringLiteral("電子 05"), QStringLiteral("小型 2701")}));
    QCOMPARE(ids, (QStringList{"TXF1", "TXF2", "MXF1", "EXF1", "ZXF1"}));
    QCOMPARE(e[3].tradingDate, Day20240520 - 3);
}

void TestHistoryFill::topUps()
{
    Store<TopUpRecord> s;
    s.append(makeTopUp(1, 0, 100000, Day20240520 + 0.5));
    s.append(makeTopUp(2, 7, 5000, Day20240520 + 0.75));
    CellModel m;
    QCOMPARE(fillTopUps(m, s), 2);
    QCOMPARE(m.text(0, 1), QStringLiteral("儲值金額"));
    QCOMPARE(m.text(1, 1), QStringLiteral("100000"));
    QCOMPARE(m.text(1, 2), QStringLiteral("[信用額度] 儲值"));
    QCOMPARE(m.text(2, 2), QStringLiteral("不明"));
    QCOMPARE(m.text(2, 3), QStringLiteral("2024/05/20 18:00:00"));
    QCOMPARE(m.cell(2, 0).alignment, Qt::Alignment(Qt::AlignCenter));
    Store<TopUpRecord> none;
    QCOMPARE(fillTopUps(m, none), 0);
    QCOMPARE(m.text(1, 1), NoDataText);
    QCOMPARE(m.cell(1, 1).foreground, Red);
}

void TestHistoryFill::logPages()
{
    Store<OperationLogRecord> s;
    for (int i = 1; i <= 61; ++i)
        s.append(makeLog(i, QStringLiteral("登入 %1").arg(i), QStringLiteral("10.0.0.%1").arg(i), Day20240520 + 0.5));
    CellModel m;
    QVERIFY(fillLogPage(m, s, 1));
    QCOMPARE(m.rows(), LogPageRows + 1);
    QCOMPARE(m.text(1, 0), QStringLiteral("1"));
    QCOMPARE(m.text(30, 0), QStringLiteral("30"));
    QCOMPARE(m.text(1, 1), QStringLiteral("登入 1"));
    QCOMPARE(m.text(1, 3), QStringLiteral("10.0.0.1"));
    QCOMPARE(m.cell(1, 0).foreground, Yellow);
    QCOMPARE(m.cell(1, 3).foreground, Yellow);
    QCOMPARE(m.cell(1, 1).alignment & Qt::AlignHorizontal_Mask, Qt::Alignment(Qt::AlignLeft));
    QVERIFY(int(m.cell(1, 1).alignment) & Qt::TextWordWrap);
    QVERIFY(fillLogPage(m, s, 3));
    QCOMPARE(m.text(1, 0), QStringLiteral("61"));
    QVERIFY(m.text(2, 0).isEmpty());
    QCOMPARE(m.rows(), LogPageRows + 1);
    Store<OperationLogRecord> none;
    QVERIFY(!fillLogPage(m, none, 1));
    QCOMPARE(m.text(1, 1), NoDataText);
}

QTEST_APPLESS_MAIN(TestHistoryFill)
#include "tst_historyfill.moc"
