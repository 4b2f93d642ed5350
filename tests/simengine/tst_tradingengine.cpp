#include "fakes.h"
#include "pricebands.h"
#include "tradingengine.h"

#include "protocol/messages.h"
#include "protocol/records.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QString A = QStringLiteral("A1");
const QString B = QStringLiteral("B2");
const QString Tx = QStringLiteral("TXF1");

// Records of the last complete paged reply of one code (pages appended in order).
QList<QByteArray> pagedRecords(const FakeSink &sink, const QString &account, uint16_t code, int size)
{
    QList<QByteArray> out;
    const int at = code == 1189 ? 20 : 18;
    for (const QByteArray &p : sink.packets(account, code)) {
        PacketView v(p);
        const int count = code == 1189 ? v.i32(16) : v.u16(16);
        for (int i = 0; i < count; ++i)
            out.append(v.slice(at + i * size, size).toByteArray());
    }
    return out;
}

} // namespace

class TestTradingEngine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void priceBands_data();
    void priceBands();
    void marketOrderFillsAtOppositeBest_data();
    void marketOrderFillsAtOppositeBest();
    void limitOrderRestsUntilCrossed();
    void perMinuteAndClosingOrders();
    void closeByTargetGivesHandComputedProfit();
    void fifoCloseAndReversal();
    void refusals_data();
    void refusals();
    void closingNeedsNoNewPositionRights();
    void closeAll();
    void deleteAndChange();
    void stopPointsCloseBySystemOrder();
    void stopPointRequestChecks_data();
    void stopPointRequestChecks();
    void balanceRunsOutStopsTrading();
    void floatingProfitMatchesClientRepricing();
    void forcedCloseBeyondBand();
    void overnightLimitsForceCloses();
    void settlementCarriesAndIsReadBack();
    void settlementForcesLastTradingDay();
    void scheduledSettlementRunsOncePerDay();
    void interruptedSettlementResumes();
    void topUpsAndOperationLog();
    void passwordChange_data();
    void passwordChange();
    void adviserQuota();
    void closeAtCloseFlag();
    void accountsNeverSeeEachOther();
    void pagedListsFitPackets();
    void failedChangeLeavesAccountUntouched();
    void databaseFailureStillAnswers();
    void committedOrdersSurviveReopen();
    void malformedPacketsAreDropped();

private:
    void openEngine();
    void send(const QString &account, const QByteArray &packet) { QVERIFY(engine->handlePacket(account, PacketView(packet))); }
    QByteArray order(int kind, int side, int qty, int32_t limit = 0, int sp = 0, int sl = 0, int32_t target = -1,
                     const QString &account = A, const QString &product = Tx, int source = 1);
    void setQuote(int32_t bid, int32_t ask, int32_t last)
    {
        feed.setPrice(Tx, bid, ask, last);
        engine->onQuote(Tx);
    }
    QList<OrderRecord> orders(const QString &account = A);
    QList<OrderRecord> positions(const QString &account = A);
    QList<QByteArray> closedBytes(const QString &account = A);
    ProfitSummary profit(const QString &account = A);
    ResultMessage lastResult(const QString &account, uint16_t code);

    std::unique_ptr<QTemporaryDir> dir;
    QString connection;
    FakeFeed feed;
    FakeClock clock;
    FakeAccounts accounts;
    FakeSink sink;
    std::unique_ptr<TradingEngine> engine;
    QList<QByteArray> keep; // bytes behind record readers
};

// ---------------------------------------------------------------- fixture

void TestTradingEngine::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    connection = QStringLiteral("engine-test-%1").arg(QTest::currentTestFunction());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir->filePath(QStringLiteral("sim.db")));
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL")); // as the simulator opens it
        QString error;
        QVERIFY2(TradingEngine::migrate(db, &error), qPrintable(error));
        QVERIFY(TradingEngine::migrate(db, &error)); // idempotent
    }
    clock.current = QDateTime(QDate(2026, 12, 21), QTime(10, 0));

    ClassParams cp;
    cp.classCode = QStringLiteral("TXF");
    cp.orderState = 1;
    cp.pointValue = 200;
    cp.buyFee = 50;
    cp.sellFee = 50;
    cp.lotsPerOrder = 10;
    cp.totalLots = 20;
    cp.maxStopPoints = 100;
    cp.openingMaxMove = 50;
    cp.marketAllowed = cp.limitAllowed = cp.minuteAllowed = cp.closingAllowed = true;
    cp.stopAllowed = cp.stopWithMarket = cp.stopWithLimit = cp.stopWithMinute = true;
    cp.closeAllAllowed = cp.speedAllowed = true;
    cp.minStopProfit = 5;
    cp.minStopLoss = 5;
    cp.banPercent = 7;
    cp.forcePercent = 10;
    feed.classes = {{cp.classCode, cp}};
    ProductInfo pi{QStringLiteral("TXF"), Tx, QStringLiteral("台指期 01"), true, true,
                   std::floor(toDayCount(clock.current)) + 30};
    feed.products = {{Tx, pi}};
    QuoteState q;
    q.bid = 9999;
    q.ask = 10000;
    q.last = 10000;
    q.reference = 10000;
    q.totalVolume = 100;
    q.marketState = 0;
    q.tradingDate = std::floor(toDayCount(clock.current));
    feed.quotes = {{Tx, q}};

    MemberInfo m;
    m.account = A;
    m.name = QStringLiteral("學員甲");
    m.adviserQuota = 3;
    m.defaultQuota = 1000000;
    MemberInfo m2 = m;
    m2.account = B;
    m2.name = QStringLiteral("學員乙");
    accounts.members = {{A, m}, {B, m2}};
    accounts.passwords = {{A, QStringLiteral("PASS1")}, {B, QStringLiteral("PASS2")}};
    accounts.tokens = {{A, QByteArray("tokenA")}, {B, QByteArray("tokenB")}};
    accounts.advisers.clear();
    sink.clear();
    keep.clear();
    openEngine();
}

void TestTradingEngine::openEngine()
{
    engine = std::make_unique<TradingEngine>(connection, feed, clock, accounts, sink);
}

void TestTradingEngine::cleanup()
{
    engine.reset();
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
    dir.reset();
}

QByteArray TestTradingEngine::order(int kind, int side, int qty, int32_t limit, int sp, int sl, int32_t target,
                                    const QString &account, const QString &product, int source)
{
    OrderRequest r;
    r.account = account;
    r.priceKind = uint8_t(kind);
    r.productId = product;
    r.productName = QStringLiteral("台指期 01");
    r.side = int8_t(side);
    r.limitPrice = limit;
    r.stopProfit = sp;
    r.stopLoss = sl;
    r.quantity = int16_t(qty);
    r.tradingDate = std::floor(toDayCount(clock.current));
    r.positionKey = target;
    r.source = uint8_t(source);
    return buildOrder(r);
}

QList<OrderRecord> TestTradingEngine::orders(const QString &account)
{
    sink.clear();
    engine->handleTextCommand(account, QStringLiteral("USERTXDATA"));
    QList<OrderRecord> out;
    for (const QByteArray &r : pagedRecords(sink, account, 1010, 116)) {
        keep.append(r);
        out.append(OrderRecord(QByteArrayView(keep.last())));
    }
    return out;
}

QList<OrderRecord> TestTradingEngine::positions(const QString &account)
{
    sink.clear();
    engine->handleTextCommand(account, QStringLiteral("USEROPENTXDATA"));
    QList<OrderRecord> out;
    for (const QByteArray &r : pagedRecords(sink, account, 1014, 116)) {
        keep.append(r);
        out.append(OrderRecord(QByteArrayView(keep.last())));
    }
    return out;
}

QList<QByteArray> TestTradingEngine::closedBytes(const QString &account)
{
    sink.clear();
    engine->handleTextCommand(account, QStringLiteral("USERCLOSETXDATA"));
    keep.append(pagedRecords(sink, account, 1008, 102));
    return pagedRecords(sink, account, 1008, 102);
}

ProfitSummary TestTradingEngine::profit(const QString &account)
{
    sink.clear();
    engine->handleTextCommand(account, QStringLiteral("USERTPROFIT"));
    const QList<QByteArray> p = sink.packets(account, 1066);
    if (p.size() != 1)
        return {};
    return decodeProfitSummary(p.first());
}

ResultMessage TestTradingEngine::lastResult(const QString &account, uint16_t code)
{
    const QList<QByteArray> p = sink.packets(account, code);
    if (p.isEmpty())
        return {-12345, QStringLiteral("no reply")};
    return decodeResult(p.last());
}

// ---------------------------------------------------------------- bands

void TestTradingEngine::priceBands_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("banPercent");
    QTest::addColumn<int>("forcePercent");
    QTest::addColumn<int>("banPoints");
    QTest::addColumn<int>("forcePoints");
    QTest::addColumn<QList<int>>("bands"); // ban low, ban high, force low, force high
    QTest::newRow("percent and points: the wider wins") << 10000 << 7 << 10 << 300 << 500 << QList<int>{9300, 10700, 9000, 11000};
    QTest::newRow("high truncated, low rounded up") << 9876 << 7 << 10 << 0 << 0 << QList<int>{9185, 10567, 8889, 10863};
    QTest::newRow("one percent missing: points only") << 10000 << 7 << 0 << 300 << 500 << QList<int>{9700, 10300, 9500, 10500};
    QTest::newRow("nothing set") << 10000 << 0 << 0 << 0 << 0 << QList<int>{0, 0, 0, 0};
    QTest::newRow("no reference") << 0 << 7 << 10 << 300 << 500 << QList<int>{0, 0, 0, 0};
}

void TestTradingEngine::priceBands()
{
    QFETCH(int, reference);
    QFETCH(int, banPercent);
    QFETCH(int, forcePercent);
    QFETCH(int, banPoints);
    QFETCH(int, forcePoints);
    QFETCH(QList<int>, bands);
    ClassParams cp;
    cp.banPercent = uint16_t(banPercent);
    cp.forcePercent = uint16_t(forcePercent);
    cp.banPoints = uint16_t(banPoints);
    cp.forcePoints = uint16_t(forcePoints);
    const PriceBands b = computeBands(cp, reference);
    QCOMPARE((QList<int>{b.banLow, b.banHigh, b.forceLow, b.forceHigh}), bands);
}

// ---------------------------------------------------------------- orders

void TestTradingEngine::marketOrderFillsAtOppositeBest_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("fill");
    QTest::newRow("long at the ask") << 1 << 10000;
    QTest::newRow("short at the bid") << -1 << 9999;
}

void TestTradingEngine::marketOrderFillsAtOppositeBest()
{
    QFETCH(int, side);
    QFETCH(int, fill);
    send(A, order(0, side, 2));
    // Accepted order pushed first (waiting), then the fill event.
    const QList<uint16_t> codes = sink.codes(A);
    QCOMPARE(codes, (QList<uint16_t>{1009, 2001}));
    const QByteArray pushedBytes = sink.packets(A, 1009).first();
    OrderRecord pushed{QByteArrayView(pushedBytes).sliced(8)};
    QCOMPARE(pushed.state(), uint8_t(0));
    QCOMPARE(pushed.quantity(), 2);
    QCOMPARE(pushed.typeCode(), int8_t(0));
    QCOMPARE(pushed.fillPrice(), -99);
    QCOMPARE(pushed.serverMark(), -99);
    QCOMPARE(sink.events(A), QList<int32_t>{11});

    const QList<OrderRecord> list = orders();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].state(), uint8_t(1));
    QCOMPARE(list[0].fillPrice(), fill);
    QCOMPARE(list[0].fee(), 100);
    QCOMPARE(list[0].positionKey(), pushed.positionKey());
    QVERIFY(list[0].completionTime() > 0);
    QCOMPARE(list[0].productName(), QStringLiteral("台指期 01"));

    const QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].side(), int8_t(side));
    QCOMPARE(open[0].quantity(), 2);
    QCOMPARE(open[0].fillPrice(), fill);
    QCOMPARE(open[0].fee(), 100);
    QCOMPARE(open[0].daysHeld(), int8_t(0));
    QCOMPARE(open[0].state(), uint8_t(1));
    QCOMPARE(open[0].positionKey(), pushed.positionKey());
}

void TestTradingEngine::limitOrderRestsUntilCrossed()
{
    send(A, order(1, 1, 1, 9990));
    QCOMPARE(sink.codes(A), QList<uint16_t>{1009});
    QCOMPARE(positions().size(), 0);

    sink.clear();
    setQuote(9994, 9995, 9995);
    QVERIFY(sink.events(A).isEmpty());
    setQuote(9987, 9988, 9988); // ask below the limit: fills at the ask
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    const QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].fillPrice(), 9988);

    // A short limit fills when the bid reaches it.
    send(A, order(1, -1, 1, 10005));
    sink.clear();
    setQuote(10004, 10006, 10005);
    QVERIFY(sink.events(A).isEmpty());
    setQuote(10005, 10006, 10005);
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().size(), 0); // it closed the long
    QCOMPARE(closedBytes().size(), 1);
}

void TestTradingEngine::perMinuteAndClosingOrders()
{
    send(A, order(2, 1, 1));
    send(A, order(3, -1, 3));
    sink.clear();
    engine->onQuote(Tx);
    QVERIFY(sink.events(A).isEmpty()); // neither kind fills on a quote
    engine->onMinuteClosed(Tx, 10003);
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].fillPrice(), 10003);

    feed.setPrice(Tx, 10010, 10012, 10011);
    feed.quotes[Tx].marketState = 1;
    sink.clear();
    engine->onSessionClosed(QStringLiteral("TXF"));
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    open = positions();
    QCOMPARE(open.size(), 1); // 1 long closed, 2 short opened
    QCOMPARE(open[0].side(), int8_t(-1));
    QCOMPARE(open[0].quantity(), 2);
    QCOMPARE(open[0].fillPrice(), 10011);
    const QList<OrderRecord> list = orders();
    QCOMPARE(list[0].priceKind(), uint8_t(3));
    QCOMPARE(list[0].reverseFlag(), uint8_t(1));
}

// Long 2 lots at 10000, closed at 10010: 200 x 10 x 2 less 2 x 50 to close and 100 opening fee.
void TestTradingEngine::closeByTargetGivesHandComputedProfit()
{
    send(A, order(0, 1, 2));
    const int32_t key = positions().first().positionKey();
    setQuote(10010, 10011, 10010);
    sink.clear();
    send(A, order(0, -1, 2, 0, 0, 0, key));
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().size(), 0);

    const QList<QByteArray> closed = closedBytes();
    QCOMPARE(closed.size(), 1);
    ClosedPositionRecord c{QByteArrayView(closed[0])};
    QCOMPARE(c.openOrderNumber(), key);
    QCOMPARE(c.openFillPrice(), 10000);
    QCOMPARE(c.closeFillPrice(), 10010);
    QCOMPARE(c.side(), int8_t(1));
    QCOMPARE(c.quantity(), 2);
    QCOMPARE(c.fee(), 200);
    QCOMPARE(c.profitPoints(), 10);
    QCOMPARE(c.profitAmount(), 3800);
    QVERIFY(c.closeTime() > 0);

    const QList<OrderRecord> list = orders();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].typeCode(), int8_t(3)); // newest first: the closing order
    QCOMPARE(list[0].closingKey(), 0);        // filled: no longer marks the position as closing
    QCOMPARE(list[1].typeCode(), int8_t(0));

    const ProfitSummary s = profit();
    QCOMPARE(s.yesterdayBalance1, 1000000);
    QCOMPARE(s.yesterdayBalance2, 0);
    QCOMPARE(s.todayDeduction, 0);
    const TradingEngine::AccountFigures f = engine->figures(A);
    QCOMPARE(f.realisedToday, 3800);
    QCOMPARE(f.balance, 1003800);
}

void TestTradingEngine::fifoCloseAndReversal()
{
    send(A, order(0, 1, 1));
    setQuote(10009, 10010, 10010);
    send(A, order(0, 1, 2));
    QCOMPARE(positions().size(), 2);
    setQuote(10020, 10021, 10020);
    send(A, order(0, -1, 4));

    const QList<QByteArray> closed = closedBytes();
    QCOMPARE(closed.size(), 2);
    ClosedPositionRecord first{QByteArrayView(closed[0])};
    ClosedPositionRecord second{QByteArrayView(closed[1])};
    QCOMPARE(first.openFillPrice(), 10000); // oldest first
    QCOMPARE(first.quantity(), 1);
    QCOMPARE(first.profitAmount(), 200 * 20 - 50 - 50);
    QCOMPARE(second.openFillPrice(), 10010);
    QCOMPARE(second.quantity(), 2);
    QCOMPARE(second.profitAmount(), 200 * 10 * 2 - 100 - 100);

    const QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].side(), int8_t(-1));
    QCOMPARE(open[0].quantity(), 1);
    QCOMPARE(open[0].fee(), 50);
    QCOMPARE(orders().first().reverseFlag(), uint8_t(1));
}

// ---------------------------------------------------------------- refusals

enum RefusalCase {
    UnknownProduct, ClassStopped, MarketClosed, NoNewFlag, OverLotsPerOrder, OverTotalLots, StopBelowMin,
    StopAboveMax, StopWithClosing, OutOfMoney, Frozen, Disabled, KindNotAllowed, LimitOutOfBand, OtherAccount,
    ZeroQuantity, MissingTarget, SpeedWithLimit
};

void TestTradingEngine::refusals_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown product") << int(UnknownProduct) << 101 << QStringLiteral("查無此商品");
    QTest::newRow("class not accepting") << int(ClassStopped) << 102 << QStringLiteral("[台指期 01] 暫停收單");
    QTest::newRow("market closed") << int(MarketClosed) << 103 << QStringLiteral("[台指期 01] 非交易時間");
    QTest::newRow("no-new-position flag") << int(NoNewFlag) << 104 << QStringLiteral("[台指期 01] 已達禁新條件");
    QTest::newRow("lots per order") << int(OverLotsPerOrder) << 105 << QStringLiteral("每筆口數上限為 10 口");
    QTest::newRow("total lots") << int(OverTotalLots) << 106 << QStringLiteral("[台指期 01] 總口數上限為 20 口");
    QTest::newRow("stop below minimum") << int(StopBelowMin) << 107 << QStringLiteral("停利不可小於 5 點");
    QTest::newRow("stop above maximum") << int(StopAboveMax) << 107 << QStringLiteral("停損不可大於 100 點");
    QTest::newRow("stop with closing price") << int(StopWithClosing) << 107 << QStringLiteral("此單別不可設定停損利");
    QTest::newRow("insufficient balance") << int(OutOfMoney) << 108 << QStringLiteral("餘額不足，請洽詢客服人員");
    QTest::newRow("frozen member") << int(Frozen) << 109 << QStringLiteral("帳號凍結，禁止新單");
    QTest::newRow("disabled account") << int(Disabled) << 109 << QStringLiteral("帳號已停用，請洽詢客服人員");
    QTest::newRow("kind not allowed") << int(KindNotAllowed) << 110 << QStringLiteral("[台指期 01] 不接受此單別");
    QTest::newRow("limit out of band") << int(LimitOutOfBand) << 111 << QStringLiteral("限價超出範圍「9300 ~ 10700」");
    QTest::newRow("another account") << int(OtherAccount) << 112 << QStringLiteral("下單帳號與登入帳號不符");
    QTest::newRow("zero quantity") << int(ZeroQuantity) << 112 << QStringLiteral("下單資料錯誤");
    QTest::newRow("closing a missing position") << int(MissingTarget) << 114 << QStringLiteral("查無欲平倉的部位");
    QTest::newRow("speed bar limit") << int(SpeedWithLimit) << 110 << QStringLiteral("[台指期 01] 不接受此單別");
}

void TestTradingEngine::refusals()
{
    QFETCH(int, situation);
    QFETCH(int, code);
    QFETCH(QString, text);
    QByteArray request = order(0, 1, 1);
    switch (RefusalCase(situation)) {
    case UnknownProduct: request = order(0, 1, 1, 0, 0, 0, -1, A, QStringLiteral("NOPE")); break;
    case ClassStopped: feed.classes[QStringLiteral("TXF")].orderState = 0; break;
    case MarketClosed: feed.quotes[Tx].marketState = 2; break;
    case NoNewFlag: feed.quotes[Tx].noNewPosition = true; break;
    case OverLotsPerOrder: request = order(0, 1, 11); break;
    case OverTotalLots:
        send(A, order(0, 1, 10));
        send(A, order(1, 1, 10, 9900)); // waiting: counts as it may open lots
        break;
    case StopBelowMin: request = order(0, 1, 1, 0, 3, 0); break;
    case StopAboveMax: request = order(0, 1, 1, 0, 0, 101); break;
    case StopWithClosing: request = order(3, 1, 1, 0, 10, 0); break;
    case OutOfMoney: accounts.members[A].defaultQuota = 40; break;
    case Frozen: accounts.members[A].memberStatus = 0; break;
    case Disabled: accounts.members[A].accountState = 5; break;
    case KindNotAllowed: feed.classes[QStringLiteral("TXF")].minuteAllowed = false; request = order(2, 1, 1); break;
    case LimitOutOfBand: request = order(1, 1, 1, 10800); break;
    case OtherAccount: request = order(0, 1, 1, 0, 0, 0, -1, B); break;
    case ZeroQuantity: request = order(0, 1, 0); break;
    case MissingTarget: request = order(0, -1, 1, 0, 0, 0, 4242); break;
    case SpeedWithLimit: request = order(1, 1, 1, 10000, 0, 0, -1, A, Tx, 3); break;
    }
    const int before = orders().size();
    sink.clear();
    send(A, request);
    QCOMPARE(sink.codes(A), QList<uint16_t>{1102});
    const ResultMessage r = lastResult(A, 1102);
    QCOMPARE(r.code, code);
    QCOMPARE(r.text, text);
    QCOMPARE(orders().size(), before); // nothing stored
}

// Closing from the list sends the position's stop points with a market order; a frozen member,
// the no-new-position flag and a class without stops on market orders must not block it.
void TestTradingEngine::closingNeedsNoNewPositionRights()
{
    send(A, order(0, 1, 2, 0, 30, 20));
    const OrderRecord p = positions().first();
    QCOMPARE(p.stopProfit(), uint16_t(30));
    accounts.members[A].memberStatus = 0;
    feed.quotes[Tx].noNewPosition = true;
    feed.classes[QStringLiteral("TXF")].stopWithMarket = false;
    sink.clear();
    // More lots than the position holds: only the position is closed, nothing reversed.
    send(A, order(0, -1, 5, 0, 30, 20, p.positionKey()));
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().size(), 0);
    QCOMPARE(orders().first().quantity(), 2);
    send(A, order(0, -1, 1)); // frozen: a new position is refused
    QCOMPARE(lastResult(A, 1102).code, 109);
}

// ---------------------------------------------------------------- close all, delete, change

void TestTradingEngine::closeAll()
{
    CloseAllRequest all;
    all.account = A;
    all.priceKind = 0;
    all.productId = Tx;
    all.productName = QStringLiteral("台指期 01");
    all.source = 1;

    sink.clear();
    send(A, buildCloseAll(all));
    QCOMPARE(lastResult(A, 1102).code, 114);

    send(A, order(0, 1, 1));
    send(A, order(0, 1, 2));
    setQuote(10004, 10005, 10004);
    sink.clear();
    send(A, buildCloseAll(all));
    QCOMPARE(sink.packets(A, 1009).size(), 2);
    QCOMPARE(sink.events(A), (QList<int32_t>{11, 11}));
    QCOMPARE(positions().size(), 0);
    const QList<QByteArray> closed = closedBytes();
    QCOMPARE(closed.size(), 2);
    QCOMPARE(ClosedPositionRecord(QByteArrayView(closed[1])).closeFillPrice(), 10004);

    feed.classes[QStringLiteral("TXF")].closeAllAllowed = false;
    send(A, order(0, 1, 1));
    sink.clear();
    send(A, buildCloseAll(all));
    QCOMPARE(lastResult(A, 1102).code, 115);
    QCOMPARE(positions().size(), 1);

    // The speed bar's close-all carries the general bar's kind, by default a limit price.
    feed.classes[QStringLiteral("TXF")].closeAllAllowed = true;
    all.source = 3;
    all.priceKind = 1;
    all.limitPrice = 9990;
    sink.clear();
    send(A, buildCloseAll(all));
    QCOMPARE(sink.packets(A, 1102).size(), 0);
    QCOMPARE(sink.packets(A, 1009).size(), 1);
    QCOMPARE(positions().size(), 0);
}

void TestTradingEngine::deleteAndChange()
{
    send(A, order(1, 1, 2, 9990));
    const int32_t key = orders().first().positionKey();

    ChangeOrderRequest change;
    change.positionKey = key;
    change.productId = Tx;
    change.productName = QStringLiteral("台指期 01");
    change.side = 1;
    change.limitPrice = 9990;
    change.quantity = 2;
    change.newPriceKind = 1;
    change.newLimitPrice = 9980;
    change.newQuantity = 3;
    sink.clear();
    send(A, buildChangeOrder(change));
    QCOMPARE(lastResult(A, 1119).code, 3); // more lots refused
    QCOMPARE(lastResult(A, 1119).text, QStringLiteral("口數只許減量或不變"));

    change.newQuantity = 1;
    sink.clear();
    send(A, buildChangeOrder(change));
    QCOMPARE(lastResult(A, 1119).code, 1);
    QList<OrderRecord> list = orders();
    QCOMPARE(list[0].limitPrice(), 9980);
    QCOMPARE(list[0].quantity(), 1);
    QCOMPARE(list[0].state(), uint8_t(0));

    // Another account may neither delete nor change it.
    sink.clear();
    send(B, buildDeleteOrder(key, 1, QStringLiteral("台指期 01"), 1));
    QCOMPARE(lastResult(B, 1117).code, 2);
    send(B, buildChangeOrder(change));
    QCOMPARE(lastResult(B, 1119).code, 2);
    QCOMPARE(orders()[0].state(), uint8_t(0));

    sink.clear();
    send(A, buildDeleteOrder(key, 1, QStringLiteral("台指期 01"), 1));
    QCOMPARE(lastResult(A, 1117).code, 1);
    QCOMPARE(sink.events(A), QList<int32_t>{12});
    list = orders();
    QCOMPARE(list[0].state(), uint8_t(2));
    QVERIFY(list[0].cancelRequestTime() > 0);
    QVERIFY(list[0].completionTime() > 0);

    sink.clear();
    send(A, buildDeleteOrder(key, 1, QStringLiteral("台指期 01"), 1));
    QCOMPARE(lastResult(A, 1117).code, 2); // only waiting orders

    // Changed to market: fills at once.
    send(A, order(1, 1, 2, 9990));
    change.positionKey = orders().first().positionKey();
    change.newPriceKind = 0;
    change.newLimitPrice = 0;
    change.newQuantity = 2;
    sink.clear();
    send(A, buildChangeOrder(change));
    QCOMPARE(lastResult(A, 1119).code, 1);
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().first().fillPrice(), 10000);

    // A market order is never waiting, so it cannot be changed.
    change.positionKey = orders().first().positionKey();
    sink.clear();
    send(A, buildChangeOrder(change));
    QCOMPARE(lastResult(A, 1119).code, 2);

    // A waiting close names its position while it waits, and no longer once deleted.
    const int32_t held = positions().first().positionKey();
    send(A, order(1, -1, 1, 10300, 0, 0, held));
    const int32_t closing = orders().first().positionKey();
    QCOMPARE(orders().first().closingKey(), held);
    send(A, buildDeleteOrder(closing, 1, QString(), -1));
    QCOMPARE(orders().first().positionKey(), closing);
    QCOMPARE(orders().first().closingKey(), 0);
}

// ---------------------------------------------------------------- stop points

void TestTradingEngine::stopPointsCloseBySystemOrder()
{
    send(A, order(0, 1, 1)); // long at 10000
    const int32_t key = positions().first().positionKey();
    sink.clear();
    send(A, buildStopPoints(key, 20, 30));
    QCOMPARE(lastResult(A, 1111).code, 1);
    OrderRecord p = positions().first();
    QCOMPARE(p.stopLoss(), uint16_t(20));
    QCOMPARE(p.stopProfit(), uint16_t(30));

    sink.clear();
    setQuote(10028, 10030, 10029);
    QVERIFY(sink.events(A).isEmpty());
    setQuote(10029, 10031, 10030); // profit of 30 points reached
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().size(), 0);
    const OrderRecord system = orders().first();
    QCOMPARE(system.source(), uint8_t(0));
    QCOMPARE(system.typeCode(), int8_t(4));
    QCOMPARE(system.fillPrice(), 10029); // sold at the bid
    QCOMPARE(ClosedPositionRecord(QByteArrayView(closedBytes().first())).profitPoints(), 29);

    // Stop points given with a short order; the loss side triggers.
    send(A, order(0, -1, 1, 0, 0, 10)); // short at the bid 10029
    sink.clear();
    setQuote(10038, 10039, 10038);
    QVERIFY(sink.events(A).isEmpty());
    setQuote(10039, 10040, 10039);
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().size(), 0);

    // Stop points of a waiting order carry over to its position.
    send(A, order(1, 1, 1, 9900));
    const int32_t waiting = orders().first().positionKey();
    sink.clear();
    send(A, buildStopPoints(waiting, 0, 50));
    QCOMPARE(lastResult(A, 1111).code, 1);
    setQuote(9899, 9900, 9900);
    QCOMPARE(positions().first().stopProfit(), uint16_t(50));
}

void TestTradingEngine::stopPointRequestChecks_data()
{
    QTest::addColumn<int>("stopLoss");
    QTest::addColumn<int>("stopProfit");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("minimum accepted") << 5 << 5 << true << 1 << QStringLiteral("損利點設定成功");
    QTest::newRow("zero means none") << 0 << 0 << true << 1 << QStringLiteral("損利點設定成功");
    QTest::newRow("profit below minimum") << 0 << 4 << true << 107 << QStringLiteral("停利不可小於 5 點");
    QTest::newRow("loss below minimum") << 4 << 0 << true << 107 << QStringLiteral("停損不可小於 5 點");
    QTest::newRow("above maximum") << 0 << 101 << true << 107 << QStringLiteral("停利不可大於 100 點");
    QTest::newRow("class without stops") << 10 << 10 << false << 107 << QStringLiteral("此單別不可設定停損利");
}

void TestTradingEngine::stopPointRequestChecks()
{
    QFETCH(int, stopLoss);
    QFETCH(int, stopProfit);
    QFETCH(bool, allowed);
    QFETCH(int, code);
    QFETCH(QString, text);
    feed.classes[QStringLiteral("TXF")].stopAllowed = allowed;
    send(A, order(0, 1, 1));
    const int32_t key = positions().first().positionKey();
    sink.clear();
    send(A, buildStopPoints(key, stopLoss, stopProfit));
    const ResultMessage r = lastResult(A, 1111);
    QCOMPARE(r.code, code);
    QCOMPARE(r.text, text);
    QCOMPARE(positions().first().stopProfit(), uint16_t(code == 1 ? stopProfit : 0));
}

// ---------------------------------------------------------------- money

void TestTradingEngine::balanceRunsOutStopsTrading()
{
    accounts.members[A].defaultQuota = 30000;
    send(A, order(0, 1, 1));                 // long at 10000, 50 fee
    send(A, order(1, 1, 1, 9500));           // waiting
    sink.clear();
    setQuote(9851, 9852, 9851);              // 200 x -149 - 50 - 50 = -29900: still positive
    QVERIFY(sink.events(A).isEmpty());
    setQuote(9850, 9851, 9850);              // -30100: balance gone
    QCOMPARE(sink.events(A), (QList<int32_t>{11, 12, 14}));
    QCOMPARE(positions().size(), 0);
    const QList<OrderRecord> list = orders();
    QCOMPARE(list[0].typeCode(), int8_t(6)); // forced close by the system
    QCOMPARE(list[0].source(), uint8_t(0));
    QCOMPARE(list[1].state(), uint8_t(2)); // the waiting order
    QCOMPARE(list[1].typeCode(), int8_t(12));
    QVERIFY(engine->figures(A).tradingStopped);

    sink.clear();
    send(A, order(0, 1, 1));
    QCOMPARE(lastResult(A, 1102).code, 108);

    QVERIFY(engine->addTopUp(A, 50000));
    QCOMPARE(sink.codes(A).last(), uint16_t(2003));
    QVERIFY(!engine->figures(A).tradingStopped);
    sink.clear();
    send(A, order(0, 1, 1));
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(profit().yesterdayBalance2, 50000);
    QVERIFY(!engine->addTopUp(QStringLiteral("NOBODY"), 1));
}

// Long 2 lots at 10000, last 10010, point value 200, 50 per lot, fee 100: 3800 on the day it was
// opened, 3900 once it is held from a previous day.
void TestTradingEngine::floatingProfitMatchesClientRepricing()
{
    send(A, order(0, 1, 2));
    setQuote(10009, 10011, 10010);
    QCOMPARE(engine->figures(A).floatingProfit, 3800);
    engine->runSettlement();
    QCOMPARE(engine->figures(A).floatingProfit, 3900);
    // Short 1 lot at 10000 against a last price of 10020: 20 points lost.
    send(B, order(0, -1, 1, 0, 0, 0, -1, B));
    const int32_t bid = positions(B).first().fillPrice();
    setQuote(10019, 10021, 10020);
    QCOMPARE(engine->figures(B).floatingProfit, int32_t(200 * (bid - 10020) - 50 - 50));
}

void TestTradingEngine::forcedCloseBeyondBand()
{
    send(A, order(0, 1, 1));
    sink.clear();
    setQuote(9001, 9002, 9001); // forced-close low is 9000 (10 % under the reference)
    QVERIFY(sink.events(A).isEmpty());
    setQuote(8998, 8999, 8999);
    QCOMPARE(sink.events(A), QList<int32_t>{11});
    QCOMPARE(positions().size(), 0);
    const OrderRecord forced = orders().first();
    QCOMPARE(forced.typeCode(), int8_t(9));
    QCOMPARE(forced.fillPrice(), 8998);
}

void TestTradingEngine::overnightLimitsForceCloses()
{
    feed.classes[QStringLiteral("TXF")].overnightLots = 2;
    feed.classes[QStringLiteral("TXF")].overnightDays = 2;
    send(A, order(0, 1, 1));
    send(A, order(0, 1, 2));
    const QList<OrderRecord> before = positions();
    QCOMPARE(before.size(), 2);
    const int32_t oldest = before[0].positionKey();
    engine->runSettlement(); // 3 lots, 2 may stay: the newest position goes
    QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].positionKey(), oldest);
    // Each settlement is a night of its own: a market day is settled once.
    clock.current = clock.current.addDays(1);
    engine->runSettlement(); // held 2 days: still allowed
    QCOMPARE(positions().size(), 1);
    clock.current = clock.current.addDays(1);
    engine->runSettlement(); // a third night is over the limit
    QCOMPARE(positions().size(), 0);
    const double day = std::floor(toDayCount(clock.current));
    sink.clear();
    send(A, buildSettlementDetailQuery(day));
    bool sawForced = false;
    for (const QByteArray &r : pagedRecords(sink, A, 2202, 116))
        sawForced = sawForced || OrderRecord{QByteArrayView(r)}.typeCode() == 7;
    QVERIFY(sawForced);
}

// ---------------------------------------------------------------- settlement

void TestTradingEngine::settlementCarriesAndIsReadBack()
{
    send(A, order(0, 1, 2));                  // long 2 at 10000: fee 100
    setQuote(10010, 10011, 10010);
    send(A, order(0, -1, 1));                 // closes 1 at 10010: 2000 - 50 - 50 = 1900
    send(A, order(1, 1, 1, 9500));            // waiting, ends with the day
    QVERIFY(engine->addTopUp(A, 7000));
    feed.quotes[Tx].settlementPrice = 10020;
    feed.quotes[Tx].marketState = 1;

    sink.clear();
    engine->runSettlement();
    QVERIFY(!engine->settlementRunning());
    QCOMPARE(sink.packets(QString(), 2002).size(), 2);
    QCOMPARE(PacketView(sink.packets(QString(), 2002).first()).u8(8), uint8_t(1));
    QCOMPARE(PacketView(sink.packets(QString(), 2002).last()).u8(8), uint8_t(0));

    // Day lists start empty; the position is carried with its deduction (50 points x 200 x 1).
    QCOMPARE(orders().size(), 0);
    QCOMPARE(closedBytes().size(), 0);
    const QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].daysHeld(), int8_t(1));
    QCOMPARE(open[0].typeCode(), int8_t(2));
    QCOMPARE(open[0].holdDeduction(), 10000);
    QCOMPARE(open[0].holdFlag(), uint8_t(1));

    // Yesterday 1,000,000 + top-up 7,000 + realised 1,900 - open fee 50 = 1,008,850.
    const ProfitSummary s = profit();
    QCOMPARE(s.yesterdayBalance1, 1008850);
    QCOMPARE(s.yesterdayBalance2, 0);
    QCOMPARE(s.todayDeduction, 10000);

    const double day = std::floor(toDayCount(clock.current));
    sink.clear();
    send(A, buildSettlementQuery(day - 1, day));
    const QList<QByteArray> settlements = pagedRecords(sink, A, 2201, 44);
    QCOMPARE(settlements.size(), 1);
    SettlementRecord r{QByteArrayView(settlements[0])};
    QCOMPARE(r.date(), day);
    QCOMPARE(r.defaultQuota(), 1000000);
    QCOMPARE(r.yesterdayBalance(), 1000000);
    QCOMPARE(r.todayTopUps(), 7000);
    QCOMPARE(r.todayProfit(), 1850);
    QCOMPARE(r.balance(), 1008850 - 10000);
    QCOMPARE(r.holdDeduction(), 10000);
    QCOMPARE(r.totalFees(), 150);
    QCOMPARE(r.totalLots(), 3);

    sink.clear();
    send(A, buildSettlementDetailQuery(r.date()));
    const QList<QByteArray> dayOrders = pagedRecords(sink, A, 2202, 116);
    QCOMPARE(dayOrders.size(), 3);
    QCOMPARE(OrderRecord(QByteArrayView(dayOrders[2])).state(), uint8_t(2)); // the waiting one, deleted
    const QList<QByteArray> trades = pagedRecords(sink, A, 2203, 150);
    QCOMPARE(trades.size(), 2);
    HistoryTradeRecord closedTrade{QByteArrayView(trades[0])};
    QCOMPARE(closedTrade.carriedFlag(), uint8_t(0));
    QCOMPARE(closedTrade.profitAmount(), 1900);
    QCOMPARE(closedTrade.holdDeduction(), 0);
    QCOMPARE(closedTrade.holdFlag(), uint8_t(0));
    HistoryTradeRecord heldTrade{QByteArrayView(trades[1])};
    QCOMPARE(heldTrade.carriedFlag(), uint8_t(1));
    QCOMPARE(heldTrade.holdDeduction(), 10000);
    QCOMPARE(heldTrade.holdFlag(), uint8_t(0));
    QCOMPARE(heldTrade.daysHeld(), 1);
    QCOMPARE(heldTrade.profitPoints(), 20);

    // Another day's detail is empty; account B got its own (empty) day.
    sink.clear();
    send(A, buildSettlementDetailQuery(day - 3));
    QCOMPARE(pagedRecords(sink, A, 2202, 116).size(), 0);
    QCOMPARE(pagedRecords(sink, A, 2203, 150).size(), 0);
    sink.clear();
    send(B, buildSettlementQuery(day, day));
    const QList<QByteArray> other = pagedRecords(sink, B, 2201, 44);
    QCOMPARE(other.size(), 1);
    QCOMPARE(SettlementRecord(QByteArrayView(other[0])).todayProfit(), 0);

    // Next day: closing the carried lot releases the deduction; its opening fee is not charged again.
    clock.current = clock.current.addDays(1);
    feed.quotes[Tx].marketState = 0;
    setQuote(10030, 10031, 10030);
    send(A, order(0, -1, 1));
    const QByteArray lastClosed = closedBytes().first();
    ClosedPositionRecord c{QByteArrayView(lastClosed)};
    QCOMPARE(c.fee(), 50);
    QCOMPARE(c.profitAmount(), 200 * 30 - 50);
    QCOMPARE(profit().todayDeduction, 0);
}

void TestTradingEngine::settlementForcesLastTradingDay()
{
    send(A, order(0, 1, 1));
    feed.products[Tx].lastTradingDate = std::floor(toDayCount(clock.current));
    feed.quotes[Tx].settlementPrice = 10015;
    engine->runSettlement();
    QCOMPARE(positions().size(), 0);
    const double day = std::floor(toDayCount(clock.current));
    sink.clear();
    send(A, buildSettlementDetailQuery(day));
    const QList<QByteArray> dayOrders = pagedRecords(sink, A, 2202, 116);
    QCOMPARE(dayOrders.size(), 2);
    OrderRecord forced{QByteArrayView(dayOrders[1])};
    QCOMPARE(forced.typeCode(), int8_t(10));
    QCOMPARE(forced.fillPrice(), 10015);
}

void TestTradingEngine::scheduledSettlementRunsOncePerDay()
{
    auto settlements = [&] { return sink.packets(QString(), 2002).size() / 2; };
    engine->onClockTick(); // first start at 10:00: today is still to be settled
    QCOMPARE(settlements(), 0);
    clock.current.setTime(QTime(14, 59, 59));
    engine->onClockTick();
    QCOMPARE(settlements(), 0);
    clock.current.setTime(QTime(15, 0));
    engine->onClockTick();
    QCOMPARE(settlements(), 1);
    clock.current.setTime(QTime(18, 0));
    engine->onClockTick();
    QCOMPARE(settlements(), 1);
    clock.current = QDateTime(clock.current.date().addDays(1), QTime(15, 0, 1));
    engine->onClockTick();
    QCOMPARE(settlements(), 2);

    // A restart after the time does not settle the same day again.
    engine.reset();
    openEngine();
    engine->onClockTick();
    QCOMPARE(settlements(), 2);
}

// A settlement stopped after account A: the next tick settles B only, with the same day.
void TestTradingEngine::interruptedSettlementResumes()
{
    send(A, order(0, 1, 1));
    send(B, order(0, 1, 1, 0, 0, 0, -1, B));
    engine->onClockTick();
    const double day = std::floor(toDayCount(clock.current));
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        QVERIFY(q.exec(QStringLiteral("INSERT OR REPLACE INTO engine_meta (key, value) VALUES"
                                      " ('settlement_run', '1'), ('settling_day', '%1'), ('settling_date', '2026-12-21')")
                           .arg(day, 0, 'f', 0)));
        QVERIFY(q.exec(QStringLiteral("UPDATE engine_money SET settled_run = 1 WHERE account = 'A1'")));
    }
    clock.current = clock.current.addSecs(3600);
    engine->onClockTick();
    QCOMPARE(sink.packets(QString(), 2002).size(), 2);
    QCOMPARE(positions(A).first().daysHeld(), int8_t(0)); // A was counted as done
    QCOMPARE(positions(B).first().daysHeld(), int8_t(1));
    sink.clear();
    send(B, buildSettlementQuery(day, day));
    const QList<QByteArray> rows = pagedRecords(sink, B, 2201, 44);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(SettlementRecord{QByteArrayView(rows[0])}.date(), day);
    sink.clear();
    engine->onClockTick(); // the run is closed
    QVERIFY(sink.packets(QString(), 2002).isEmpty());
}

// ---------------------------------------------------------------- history and account requests

void TestTradingEngine::topUpsAndOperationLog()
{
    engine->recordLogin(A, QStringLiteral("10.0.0.5"));
    QVERIFY(engine->addTopUp(A, 5000, 1));
    clock.current = clock.current.addSecs(60);
    QVERIFY(engine->addTopUp(A, 300, 0));
    send(A, order(1, 1, 1, 9990));
    send(A, buildDeleteOrder(orders().first().positionKey(), 1, QString(), 1));
    send(A, buildChangePassword(A, QByteArray("tokenA"), QStringLiteral("PASS1"), QStringLiteral("NEWPASS")));

    const double day = std::floor(toDayCount(clock.current));
    sink.clear();
    send(A, buildTopUpQuery(day, day));
    const QList<QByteArray> ups = pagedRecords(sink, A, 1189, 20);
    QCOMPARE(ups.size(), 2);
    TopUpRecord first{QByteArrayView(ups[0])};
    QCOMPARE(first.amount(), 5000);
    QCOMPARE(first.type(), 1);
    QCOMPARE(TopUpRecord(QByteArrayView(ups[1])).type(), 0);
    QVERIFY(first.dateTime() >= day && first.dateTime() < day + 1);

    sink.clear();
    send(A, buildTopUpQuery(day + 1, day + 5));
    QCOMPARE(pagedRecords(sink, A, 1189, 20).size(), 0);
    QCOMPARE(sink.packets(A, 1189).size(), 1); // one empty page

    sink.clear();
    send(A, buildOperationLogQuery(day, day));
    const QList<QByteArray> log = pagedRecords(sink, A, 2211, 300);
    QCOMPARE(log.size(), 4);
    OperationLogRecord login{QByteArrayView(log[0])};
    QCOMPARE(login.operation(), QStringLiteral("登入系統"));
    QCOMPARE(login.sourceAddress(), QStringLiteral("10.0.0.5"));
    QVERIFY(OperationLogRecord(QByteArrayView(log[1])).operation().startsWith(QStringLiteral("委託下單：台指期 01 多 1口 限價 9990")));
    QVERIFY(OperationLogRecord(QByteArrayView(log[2])).operation().startsWith(QStringLiteral("刪單：")));
    QCOMPARE(OperationLogRecord(QByteArrayView(log[3])).operation(), QStringLiteral("變更密碼成功"));
    QCOMPARE(OperationLogRecord(QByteArrayView(log[3])).sourceAddress(), QStringLiteral("10.0.0.5"));

    sink.clear();
    send(B, buildOperationLogQuery(day, day));
    QCOMPARE(pagedRecords(sink, B, 2211, 300).size(), 0);
}

void TestTradingEngine::passwordChange_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<bool>("ok");
    QTest::newRow("accepted") << A << QByteArray("tokenA") << QStringLiteral("PASS1") << QStringLiteral("NEW1") << true;
    QTest::newRow("wrong token") << A << QByteArray("tokenB") << QStringLiteral("PASS1") << QStringLiteral("NEW1") << false;
    QTest::newRow("wrong old password") << A << QByteArray("tokenA") << QStringLiteral("PASS2") << QStringLiteral("NEW1") << false;
    QTest::newRow("another account named") << B << QByteArray("tokenB") << QStringLiteral("PASS2") << QStringLiteral("NEW1") << false;
    QTest::newRow("empty new password") << A << QByteArray("tokenA") << QStringLiteral("PASS1") << QString() << false;
}

void TestTradingEngine::passwordChange()
{
    QFETCH(QString, account);
    QFETCH(QByteArray, token);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(bool, ok);
    send(A, buildChangePassword(account, token, oldPassword, newPassword));
    const QList<QByteArray> words = sink.packets(A, 9001);
    QCOMPARE(words.size(), 1);
    QCOMPARE(PacketView(words[0]).str(8, 20), ok ? QStringLiteral("CHGPWD_SUCCESS") : QStringLiteral("CHGPWD_ERR"));
    QCOMPARE(accounts.passwords.value(A), ok ? newPassword : QStringLiteral("PASS1"));
    QCOMPARE(accounts.passwords.value(B), QStringLiteral("PASS2"));
}

void TestTradingEngine::adviserQuota()
{
    send(A, buildSaveAdvisers({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    QCOMPARE(PacketView(sink.packets(A, 9001).last()).str(8, 20), QStringLiteral("ANSER_SUCCESS"));
    QCOMPARE(accounts.advisers.value(A), QStringLiteral("甲,乙,丙,"));
    send(A, buildSaveAdvisers({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}));
    QCOMPARE(PacketView(sink.packets(A, 9001).last()).str(8, 20), QStringLiteral("ANSER_ERR"));
    QCOMPARE(accounts.advisers.value(A), QStringLiteral("甲,乙,丙,"));
}

void TestTradingEngine::closeAtCloseFlag()
{
    send(A, buildSetCloseAtClose(QStringLiteral("NOPE"), 1));
    QCOMPARE(decodeCloseAtCloseReply(sink.packets(A, 5009).last()).code, -1);
    send(A, buildSetCloseAtClose(QStringLiteral("TXF"), 1));
    const CloseAtCloseReply reply = decodeCloseAtCloseReply(sink.packets(A, 5009).last());
    QCOMPARE(reply.code, 1);
    QCOMPARE(reply.classCode, QStringLiteral("TXF"));
    QVERIFY(engine->closeAtClose(A, QStringLiteral("TXF")));
    QVERIFY(!engine->closeAtClose(B, QStringLiteral("TXF")));

    send(A, order(0, 1, 1));
    send(B, order(0, 1, 1, 0, 0, 0, -1, B));
    feed.quotes[Tx].last = 10006;
    engine->onSessionClosed(QStringLiteral("TXF"));
    QCOMPARE(positions(A).size(), 0);
    QCOMPARE(positions(B).size(), 1);
    const OrderRecord system = orders(A).first();
    QCOMPARE(system.typeCode(), int8_t(5));
    QCOMPARE(system.fillPrice(), 10006);

    send(A, buildSetCloseAtClose(QStringLiteral("TXF"), 0));
    QCOMPARE(decodeCloseAtCloseReply(sink.packets(A, 5009).last()).code, 0);
    QVERIFY(!engine->closeAtClose(A, QStringLiteral("TXF")));
}

void TestTradingEngine::accountsNeverSeeEachOther()
{
    send(A, order(0, 1, 1));
    const int32_t key = positions(A).first().positionKey();
    sink.clear();
    send(B, order(0, -1, 1, 0, 0, 0, key, B));
    QCOMPARE(lastResult(B, 1102).code, 114);
    send(B, buildStopPoints(key, 10, 10));
    QCOMPARE(lastResult(B, 1111).code, 2);
    QVERIFY(sink.packets(A, 1009).isEmpty()); // nothing reached A
    QCOMPARE(orders(B).size(), 0);
    QCOMPARE(positions(B).size(), 0);
    QCOMPARE(positions(A).size(), 1);
    QCOMPARE(positions(A).first().stopLoss(), uint16_t(0));
    // B's opposite order opens B's own position instead of closing A's.
    send(B, order(0, -1, 1, 0, 0, 0, -1, B));
    QCOMPARE(positions(A).size(), 1);
    QCOMPARE(positions(B).size(), 1);
}

void TestTradingEngine::pagedListsFitPackets()
{
    feed.classes[QStringLiteral("TXF")].totalLots = 0;
    for (int i = 0; i < 300; ++i)
        send(A, order(1, 1, 1, 9400 + i));
    sink.clear();
    engine->handleTextCommand(A, QStringLiteral("USERTXDATA"));
    const QList<QByteArray> pages = sink.packets(A, 1010);
    QCOMPARE(pages.size(), 2);
    int total = 0;
    for (int i = 0; i < pages.size(); ++i) {
        PacketView v(pages[i]);
        QVERIFY(pages[i].size() <= MaxPacketSize);
        QVERIFY(checkPacket(pages[i].constData(), int(pages[i].size())));
        QCOMPARE(v.i32(8), 2);
        QCOMPARE(v.i32(12), i + 1);
        total += v.u16(16);
    }
    QCOMPARE(total, 300);
    QCOMPARE(OrderRecord(QByteArrayView(pages[0]).sliced(18, 116)).limitPrice(), 9699); // newest first
    sink.clear();
    engine->handleTextCommand(A, QStringLiteral("USEROPENTXDATA"));
    QCOMPARE(PacketView(sink.packets(A, 1014).first()).i32(8), 0); // one packet: total 0
    QVERIFY(!engine->handleTextCommand(A, QStringLiteral("USERDATA")));
}

// A failure in the middle of a fill rolls back the whole change: no order, the position untouched.
void TestTradingEngine::failedChangeLeavesAccountUntouched()
{
    send(A, order(0, 1, 2));
    const int ordersBefore = orders().size();
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE engine_closed RENAME TO engine_closed_gone")));
    }
    sink.clear();
    send(A, order(0, -1, 1));
    QCOMPARE(sink.codes(A), QList<uint16_t>{1102}); // neither 1009 nor 2001 escaped
    QCOMPARE(lastResult(A, 1102).code, 199);
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE engine_closed_gone RENAME TO engine_closed")));
    }
    QCOMPARE(orders().size(), ordersBefore);
    const QList<OrderRecord> open = positions();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].quantity(), 2);
    QCOMPARE(open[0].fee(), 100);
}

// With the tables gone every request still gets its refusal, never silence.
void TestTradingEngine::databaseFailureStillAnswers()
{
    {
        QSqlQuery q(QSqlDatabase::database(connection));
        QVERIFY(q.exec(QStringLiteral("DROP TABLE engine_positions")));
    }
    send(A, order(0, 1, 1));
    QCOMPARE(sink.codes(A), QList<uint16_t>{1102});
    QCOMPARE(lastResult(A, 1102).code, 199);
    send(A, buildStopPoints(7, 10, 10));
    QCOMPARE(lastResult(A, 1111).code, 199);
}

void TestTradingEngine::committedOrdersSurviveReopen()
{
    send(A, order(0, 1, 2));
    send(A, order(1, -1, 1, 10050));
    engine->recordLogin(A, QStringLiteral("127.0.0.1"));
    QList<int32_t> keys;
    for (const OrderRecord &o : orders())
        keys.append(o.positionKey());
    QCOMPARE(keys.size(), 2);

    engine.reset();
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir->filePath(QStringLiteral("sim.db")));
        QVERIFY(db.open());
        QVERIFY(TradingEngine::migrate(db));
    }
    openEngine();

    QList<int32_t> after;
    for (const OrderRecord &o : orders())
        after.append(o.positionKey());
    QCOMPARE(after, keys);
    QCOMPARE(positions().size(), 1);
    // The waiting limit order still fills after the restart, and new keys never reuse old ones.
    setQuote(10050, 10051, 10050);
    QCOMPARE(positions().first().quantity(), 1);
    send(A, order(0, 1, 1));
    QVERIFY(orders().first().positionKey() > keys[0]);
}

void TestTradingEngine::malformedPacketsAreDropped()
{
    QByteArray shortOrder = order(0, 1, 1).left(40);
    QVERIFY(engine->handlePacket(A, PacketView(shortOrder)));
    QVERIFY(engine->handlePacket(A, PacketView(PacketBuilder(1116, 10).take())));
    QVERIFY(engine->handlePacket(A, PacketView(PacketBuilder(9007, 30).take())));
    QVERIFY(sink.sent.isEmpty());
    QVERIFY(!engine->handlePacket(A, PacketView(PacketBuilder(1234, 20).take())));
    QVERIFY(!engine->handlePacket(QString(), PacketView(order(0, 1, 1))));
    // Dates that are not numbers give an empty reply instead of a query.
    QVERIFY(engine->handlePacket(A, PacketView(buildSettlementQuery(std::nan(""), 1e300))));
    QCOMPARE(sink.packets(A, 2201).size(), 1);
    QCOMPARE(PacketView(sink.packets(A, 2201).first()).u16(16), uint16_t(0));
    QCOMPARE(orders().size(), 0);
}

QTEST_GUILESS_MAIN(TestTradingEngine)
#include "tst_tradingengine.moc"
