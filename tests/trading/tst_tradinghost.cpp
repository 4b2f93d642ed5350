#include "tradingfixture.h"
#include "tradingwidgets.h"

#include "trading/orderentry.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/todaystatisticsview.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

class TestTradingHost : public QObject
{
    Q_OBJECT
private slots:
    void memberStatusDisabled();
    void memberDataRecoversAndRearms();
    void repricingWorkedExample();
    void floatingIgnoresListFilter_data();
    void floatingIgnoresListFilter();
    void balanceExactlyZeroStopsRepricing();
    void noPositionsBalance();
    void refreshChain();
    void orderReplies();
    void orderEvents();
    void dayStatistics();
    void statisticsSurviveMasterRefresh();
    void settlement();
    void resetTradingViews();
    void chartTabLists();
    void ownershipEitherOrder();
    void workerFollowsMarkedQuotes_data();
    void workerFollowsMarkedQuotes();
    void repricingFollowsListReplies();
    void workerPositionColumnOnce();

private:
    struct Host
    {
        TradingFixture fx;
        TradingHost *host;
        int closes = 0;
        explicit Host()
        {
            host = new TradingHost(fx.stores());
            fx.wire(host->context());
            host->context().closeConnections = [this] { ++closes; };
            host->productMasterReceived();
            host->productsListed();
        }
        ~Host() { delete host; }
        TradingContext &ctx() { return host->context(); }
    };
};

void TestTradingHost::memberStatusDisabled()
{
    Host h;
    QSignalSpy status(h.host, &TradingHost::memberStatusChanged);
    QSignalSpy commentary(h.host, &TradingHost::commentaryPermissionChanged);
    MemberRecord m;
    m.name = QStringLiteral("王小明");
    m.status = 255;
    h.host->memberRecordReceived(m);
    QCOMPARE(child<QLabel>(h.host, "memberLabel")->text(), QStringLiteral(" 帳號：王小明"));
    QCOMPARE(status.value(0).value(0).toString(), QStringLiteral("會員狀態：停用"));
    QCOMPARE(h.closes, 1);
    QCOMPARE(h.fx.boxes, QStringList{QStringLiteral("帳號已停用!!")});
    QCOMPARE(commentary.count(), 0);
    // No order can be placed afterwards.
    OrderEntry *e = h.host->orderEntry();
    e->setLatched(true);
    child<QPushButton>(e, "buyButton")->click();
    QCOMPARE(h.fx.popUps.value(0), QStringLiteral("帳號已停用，請洽詢客服人員!!"));
    QVERIFY(h.fx.sent().isEmpty());
}

void TestTradingHost::memberDataRecoversAndRearms()
{
    Host h;
    h.ctx().figures.setServerStop();
    h.host->orderEntry()->setLatched(false);
    MemberRecord m;
    m.status = 1;
    m.balanceCorrection = 1;
    m.defaultQuota = 500000;
    m.commentaryFlag = 1;
    QSignalSpy commentary(h.host, &TradingHost::commentaryPermissionChanged);
    h.host->memberRecordReceived(m);
    QVERIFY(!h.ctx().figures.tradingStopped());
    QVERIFY(h.host->orderEntry()->latched());
    QCOMPARE(child<QLabel>(h.host, "defaultQuotaLabel")->text(), QStringLiteral("500000"));
    QCOMPARE(h.host->statusText(), QStringLiteral("會員狀態：正常"));
    QCOMPARE(commentary.value(0).value(0).toBool(), true);
    QVERIFY(child<QPushButton>(h.host->orderEntry(), "buyButton")->isEnabled());
    m.status = 128;
    h.host->memberRecordReceived(m);
    QVERIFY(!child<QPushButton>(h.host->orderEntry(), "buyButton")->isEnabled());
}

void TestTradingHost::repricingWorkedExample()
{
    Host h;
    const qint32 profit[5] = {0, 50000, 0, 50000, 0};
    h.ctx().figures.setProfitSummary(profit);
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    h.fx.open.append(TradingFixture::position(51, 501, "TXF1", 1, 2, 10000, 100, 1).bytes());
    h.host->openPositionsComplete();
    h.host->repricePositions(QuoteRecord(h.fx.quotes.record(0).data()));
    OpenPositionList *list = h.host->openList();
    QCOMPARE(list->cellText(1, OpenPositionList::ColProfit), QStringLiteral("3800"));
    QCOMPARE(list->cellText(2, OpenPositionList::ColProfit), QStringLiteral("3900"));
    QCOMPARE(list->cellText(1, OpenPositionList::ColPoints), QStringLiteral("▲10"));
    QCOMPARE(child<QLabel>(h.host, "floatingTotalLabel")->text(), QStringLiteral("7700"));
    QCOMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("107700"));
    QCOMPARE(child<QLabel>(h.host, "todayProfitLabel")->text(), QStringLiteral("7700"));
    QCOMPARE(child<QLabel>(h.host, "floatingTotalLabel")->palette().color(QPalette::WindowText), h.ctx().colours().up);
    // The day grid's profit column and the speed bar's product profit.
    QCOMPARE(child<CellGrid>(h.host->todayStatistics(), "productGrid")->cells()->text(1, TodayStatisticsView::ColProfit), QStringLiteral("7700"));
    QCOMPARE(child<QLabel>(h.host->orderEntry(), "speedProfitLabel")->text(), QStringLiteral("7700"));
}

void TestTradingHost::floatingIgnoresListFilter_data()
{
    QTest::addColumn<bool>("openOnly");
    QTest::addColumn<int>("stateWhenListed");
    QTest::addColumn<int>("rowsShown");
    QTest::newRow("filter off") << false << 0 << 2;
    QTest::newRow("filter on, product trading") << true << 0 << 2;
    QTest::newRow("filter on, product halted when listed, trading again") << true << 2 << 0;
}

void TestTradingHost::floatingIgnoresListFilter()
{
    QFETCH(bool, openOnly);
    QFETCH(int, stateWhenListed);
    QFETCH(int, rowsShown);
    Host h;
    const qint32 profit[5] = {0, 50000, 0, 50000, 0};
    h.ctx().figures.setProfitSummary(profit);
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    h.fx.open.append(TradingFixture::position(51, 501, "TXF1", 1, 2, 10000, 100, 1).bytes());
    if (openOnly)
        child<QCheckBox>(h.host, "openProductsOnlyBox")->click();
    h.fx.setQuote("TXF1", 10010, 5, stateWhenListed);
    h.host->openPositionsComplete();
    QCOMPARE(h.host->openList()->recordRows(), rowsShown);
    h.fx.setQuote("TXF1", 10010, 5, 0);
    h.host->repricePositions(QuoteRecord(h.fx.quotes.record(0).data()));
    // The list shows what it shows; the balance counts every position of the store.
    QCOMPARE(child<QLabel>(h.host, "floatingTotalLabel")->text(), QStringLiteral("7700"));
    QCOMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("107700"));
    QCOMPARE(h.ctx().stats.find(QStringLiteral("TXF1"))->floating, qint64(7700));
}

void TestTradingHost::balanceExactlyZeroStopsRepricing()
{
    Host h;
    const qint32 profit[5] = {0, 3800, 0, 0, 0};
    h.ctx().figures.setProfitSummary(profit);
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", -1, 2, 9990, 100, 0).bytes());
    h.host->openPositionsComplete();
    // Short 2 at 9990, last 10010: −20 points, −8000 − 100 − 100 = −8200? Use a closed loss instead:
    h.host->updateAccountSummary(-3800, 0);
    QCOMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("0"));
    QVERIFY(h.ctx().figures.insufficientBalance());
    QVERIFY(h.host->tradingStopFlags());
    // Repricing stops: the rows keep their values.
    h.host->repricePositions(QuoteRecord(h.fx.quotes.record(0).data()));
    QCOMPARE(h.host->openList()->cellText(1, OpenPositionList::ColProfit), QStringLiteral("0"));
    QCOMPARE(h.ctx().stats.find(QStringLiteral("TXF1"))->floating, qint64(0));
}

void TestTradingHost::noPositionsBalance()
{
    Host h;
    const qint32 profit[5] = {1, 60000, 2, 40000, 1500};
    h.host->profitSummaryReceived({1, 60000, 2, 40000, 1500});
    Q_UNUSED(profit);
    QCOMPARE(child<QLabel>(h.host->todayStatistics(), "yesterdayBalanceLabel")->text(), QStringLiteral("100000"));
    ClosedPositionRecordWriter c;
    c.setProductId(QStringLiteral("TXF1")).setClassCode(QStringLiteral("TXF")).setProfitAmount(2500);
    h.fx.closed.append(c.bytes());
    h.host->closedPositionsComplete();
    QCOMPARE(child<QLabel>(h.host, "realisedTotalLabel")->text(), QStringLiteral("2500"));
    h.host->summaryWithoutPositions();
    QCOMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("101000"));
    QCOMPARE(child<QLabel>(h.host, "floatingTotalLabel")->text(), QStringLiteral("0"));
    QCOMPARE(child<QLabel>(h.host->todayStatistics(), "remainingBalanceLabel")->text(), QStringLiteral("101000"));
    // Not connected: nothing changes.
    h.fx.connected = false;
    h.host->updateAccountSummary(5000, 0);
    QCOMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("101000"));
}

void TestTradingHost::refreshChain()
{
    Host h;
    QSignalSpy orders(h.host, &TradingHost::ordersCaptionChanged);
    QSignalSpy open(h.host, &TradingHost::openCaptionChanged);
    h.fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());
    h.fx.orders.append(TradingFixture::order(2, 102, "TXF", "TXF1", 1, 1, 2, 1).bytes());
    h.host->ordersComplete();
    QCOMPARE(orders.last().value(0).toString(), QStringLiteral("全部單(1)"));
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    h.fx.open.append(TradingFixture::position(51, 501, "TXF1", -1, 2, 10000, 100, 0).bytes());
    h.fx.open.append(TradingFixture::position(52, 502, "MXF1", -1, 2, 10000, 100, 0).bytes());
    h.host->openPositionsComplete();
    QCOMPARE(open.last().value(0).toString(), QStringLiteral("未平倉(1,2)"));
    h.host->closedPositionsComplete();
    QCOMPARE(h.fx.commands,
             (QStringList{QStringLiteral("USEROPENTXDATA"), QStringLiteral("USERCLOSETXDATA"), QStringLiteral("USERTPROFIT")}));
    QVERIFY(child<QTimer>(h.host->orderEntry(), "reArmTimer")->isActive());
}

void TestTradingHost::orderReplies()
{
    Host h;
    h.host->orderResult(-5, QStringLiteral("超過口數"));
    QCOMPARE(h.fx.popUps, QStringList{QStringLiteral("代碼: -5\n說明: 超過口數")});
    QVERIFY(child<QTimer>(h.host->orderEntry(), "reArmTimer")->isActive());
    h.host->orderResult(0, QStringLiteral("x"));
    QCOMPARE(h.closes, 1);
    QCOMPARE(h.fx.boxes, QStringList{QStringLiteral("網路連線中斷，請重新連線!")});
    h.host->orderActionSucceeded(Msg::DeleteOrderResult, false);
    h.host->orderActionSucceeded(Msg::StopPointsResult, true);
    QCOMPARE(h.fx.commands, (QStringList{QStringLiteral("USERTXDATA"), QStringLiteral("USERTXDATA")}));
    QCOMPARE(h.fx.sounds, QStringList{QStringLiteral("Delete.wav")});
    QSignalSpy tab(h.host, &TradingHost::lowerTabRequested);
    h.host->orderPushed();
    QCOMPARE(tab.value(0).value(0).toInt(), 0);
    QCOMPARE(h.fx.sounds.last(), QStringLiteral("Order.wav"));
}

void TestTradingHost::orderEvents()
{
    Host h;
    h.host->orderFilled();
    QVERIFY(h.host->successSoundPending());
    QCOMPARE(h.fx.commands, QStringList{QStringLiteral("USERTXDATA")});
    // Sound menu item off: the flag is cleared without a sound.
    h.host->ordersComplete();
    QVERIFY(!h.host->successSoundPending());
    QVERIFY(!h.fx.sounds.contains(QStringLiteral("OrderSuccess.wav")));
    h.host->setOrderSound(true);
    h.host->orderFilled();
    h.host->ordersComplete();
    QVERIFY(h.fx.sounds.contains(QStringLiteral("OrderSuccess.wav")));
    h.host->orderDeleted();
    QCOMPARE(h.fx.sounds.last(), QStringLiteral("Delete.wav"));
    h.host->tradingStopped();
    QVERIFY(h.ctx().figures.serverStop());
    QVERIFY(h.ctx().figures.insufficientBalance());
}

void TestTradingHost::dayStatistics()
{
    Host h;
    // Third product: MXF is a class with one product, a closed record of a product no longer in
    // the master but of that class still counts for it.
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    OrderRecordWriter held = TradingFixture::position(51, 501, "TXF1", 1, 1, 10000, 40, 1);
    held.setHoldDeduction(700).setHoldFlag(0).setHoldKind(1);
    h.fx.open.append(held.bytes());
    ClosedPositionRecordWriter gone;
    gone.setClassCode(QStringLiteral("MXF")).setProductId(QStringLiteral("MXF0")).setQuantity(3).setFee(60).setProfitAmount(900);
    h.fx.closed.append(gone.bytes());
    h.host->openPositionsComplete();
    h.host->closedPositionsComplete();
    const CellModel *m = child<CellGrid>(h.host->todayStatistics(), "productGrid")->cells();
    QCOMPARE(m->text(1, TodayStatisticsView::ColName), QStringLiteral("台指 01"));
    QCOMPARE(m->text(1, TodayStatisticsView::ColOpen), QStringLiteral("3"));
    QCOMPARE(m->text(1, TodayStatisticsView::ColFee), QStringLiteral("140"));
    QCOMPARE(m->text(1, TodayStatisticsView::ColHold), QStringLiteral("700"));
    QCOMPARE(m->text(2, TodayStatisticsView::ColClosed), QStringLiteral("3"));
    QCOMPARE(m->text(2, TodayStatisticsView::ColTotal), QStringLiteral("3"));
    QCOMPARE(m->text(2, TodayStatisticsView::ColFee), QStringLiteral("60"));
    QCOMPARE(child<QLabel>(h.host->todayStatistics(), "holdQuotaLabel")->text(), QStringLiteral("700"));
    // Its realised profit is credited to no product.
    QCOMPARE(h.ctx().stats.find(QStringLiteral("MXF1"))->realised, qint64(0));
}

// The quote keep-alive brings the product master every few seconds; the day's figures per
// product must not be lost with it.
void TestTradingHost::statisticsSurviveMasterRefresh()
{
    Host h;
    OrderRecordWriter held = TradingFixture::position(51, 501, "TXF1", 1, 1, 10000, 40, 1);
    held.setHoldDeduction(700).setHoldFlag(0).setHoldKind(1);
    h.fx.open.append(held.bytes());
    ClosedPositionRecordWriter closed;
    closed.setClassCode(QStringLiteral("TXF")).setProductId(QStringLiteral("TXF1")).setQuantity(1).setFee(120)
        .setProfitAmount(-40120);
    h.fx.closed.append(closed.bytes());
    h.host->openPositionsComplete();
    h.host->closedPositionsComplete();
    QCOMPARE(h.ctx().stats.find(QStringLiteral("TXF1"))->realised, qint64(-40120));
    const qint64 hold = h.ctx().stats.find(QStringLiteral("TXF1"))->holdFirst;
    QCOMPARE(hold, qint64(700));

    h.host->productMasterReceived();
    QVERIFY(h.ctx().stats.find(QStringLiteral("TXF1")));
    QCOMPARE(h.ctx().stats.find(QStringLiteral("TXF1"))->realised, qint64(-40120));
    QCOMPARE(h.ctx().stats.find(QStringLiteral("TXF1"))->holdFirst, hold);
    QCOMPARE(h.ctx().stats.size(), h.fx.master.count());

    // A later list without that product's records (another account logged in) credits it nothing.
    h.fx.closed.clear();
    ClosedPositionRecordWriter other;
    other.setClassCode(QStringLiteral("MXF")).setProductId(QStringLiteral("MXF1")).setQuantity(1).setProfitAmount(500);
    h.fx.closed.append(other.bytes());
    h.host->closedPositionsComplete();
    QCOMPARE(h.ctx().stats.find(QStringLiteral("TXF1"))->realised, qint64(0));
    QCOMPARE(h.ctx().stats.find(QStringLiteral("MXF1"))->realised, qint64(500));
}

void TestTradingHost::settlement()
{
    Host h;
    QSignalSpy enabled(h.host, &TradingHost::mainWindowEnabledChanged);
    h.fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());
    h.host->settlementStateChanged(true);
    QCOMPARE(enabled.value(0).value(0).toBool(), false);
    QVERIFY(h.fx.orders.isEmpty());
    QWidget *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SettlementNoticeDialog") && w->isVisible())
            dlg = w;
    QVERIFY(dlg);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("系統結算"));
    child<QTimer>(h.host, "refreshTimer")->setInterval(10);
    h.host->settlementStateChanged(false);
    QCOMPARE(enabled.value(1).value(0).toBool(), true);
    QTRY_COMPARE(h.fx.commands, (QStringList{QStringLiteral("USERDATA"), QStringLiteral("USERTXDATA")}));
}

void TestTradingHost::resetTradingViews()
{
    Host h;
    h.fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    h.host->ordersComplete();
    h.host->openPositionsComplete();
    child<QLabel>(h.host, "balanceLabel")->setText(QStringLiteral("123"));
    QSignalSpy orders(h.host, &TradingHost::ordersCaptionChanged);
    QSignalSpy open(h.host, &TradingHost::openCaptionChanged);
    h.host->resetTradingViews();
    QVERIFY(h.fx.orders.isEmpty());
    QVERIFY(h.fx.open.isEmpty());
    QCOMPARE(h.host->orderList()->recordRows(), 0);
    QCOMPARE(h.host->openList()->recordRows(), 0);
    QCOMPARE(orders.value(0).value(0).toString(), QStringLiteral("全部單(0)"));
    QCOMPARE(open.value(0).value(0).toString(), QStringLiteral("未平倉(0,0)"));
    QCOMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("0"));
    QCOMPARE(h.ctx().figures.remainingBalance(), 0);
}

void TestTradingHost::chartTabLists()
{
    Host h;
    h.fx.orders.append(TradingFixture::order(1, 101, "TXF", "TXF1", 1, 1, 2).bytes());
    h.fx.orders.append(TradingFixture::order(2, 102, "TXF", "TXF1", 1, 1, 2, 1).bytes());
    h.host->ordersComplete();
    QWidget book;
    h.host->setBookWidget(&book);
    QWidget *p = h.host->chartPanel(0);
    QCOMPARE(book.parentWidget(), child<QWidget>(p, "lowerPanel"));
    // Both boxes: orders above with pending only, positions below, the book out.
    child<QCheckBox>(p, "showOrdersBox")->setChecked(true);
    child<QCheckBox>(p, "showPositionsBox")->setChecked(true);
    h.host->arrangeChartLists(0);
    QCOMPARE(h.host->orderList()->parentWidget(), child<QWidget>(p, "upperPanel"));
    QCOMPARE(h.host->openList()->parentWidget(), child<QWidget>(p, "lowerPanel"));
    QVERIFY(h.host->orderList()->pendingOnly());
    QCOMPARE(h.host->orderList()->recordRows(), 1);
    QVERIFY(book.isHidden());
    QVERIFY(!child<QPushButton>(p, "closeTickedButton")->isHidden());
    QVERIFY(!child<QPushButton>(p, "deleteTickedButton")->isHidden());
    // Neither: both lists go back to their tabs and the book returns.
    child<QCheckBox>(p, "showOrdersBox")->setChecked(false);
    child<QCheckBox>(p, "showPositionsBox")->setChecked(false);
    h.host->arrangeChartLists(0);
    QCOMPARE(h.host->orderList()->parentWidget(), h.host->ordersPage());
    QCOMPARE(h.host->openList()->parentWidget(), h.host->openPage());
    QVERIFY(!h.host->orderList()->pendingOnly());
    QVERIFY(!book.isHidden());
    QVERIFY(child<QPushButton>(p, "tickAllButton")->isHidden());
    // The candlestick tab's panel shows only while a box is ticked.
    QWidget *k = h.host->chartPanel(1);
    child<QCheckBox>(k, "showPositionsBox")->setChecked(true);
    h.host->arrangeChartLists(1);
    QVERIFY(!k->isHidden());
    QVERIFY(k->minimumWidth() >= 410);
    QCOMPARE(h.host->openList()->parentWidget(), child<QWidget>(k, "lowerPanel"));
    h.host->lowerTabShown(1);
    QCOMPARE(h.host->openList()->parentWidget(), h.host->openPage());
    book.setParent(nullptr);
}

void TestTradingHost::ownershipEitherOrder()
{
    for (bool windowFirst : {true, false}) {
        TradingFixture fx;
        auto *window = new QWidget;
        auto *host = new TradingHost(fx.stores(), window);
        auto *lay = new QVBoxLayout(window);
        lay->addWidget(host->ordersPage());
        lay->addWidget(host->orderEntry()->sideOrderBar());
        lay->addWidget(host->dayPage());
        QPointer<QWidget> page = host->ordersPage();
        QPointer<QWidget> openPage = host->openPage();   // never placed: the host owns it
        if (windowFirst) {
            delete window;
            QVERIFY(page.isNull());
            QVERIFY(!host->ordersPage());
            QVERIFY(!host->orderList());
            QVERIFY(!openPage.isNull());
            delete host;
            QVERIFY(openPage.isNull());
        } else {
            delete host;
            // What the window holds stays alive with it; the rest went with the host.
            QVERIFY(!page.isNull());
            QVERIFY(openPage.isNull());
            delete window;
            QVERIFY(page.isNull());
        }
    }
}

// A stand-in for the host that counts what the worker hands over.
class FakeTarget : public QObject, public OpenPositionWorkerClient
{
public:
    Store<OrderRecord> open;
    Store<QuoteRecord> quotes;
    QuoteChangeSet changes;
    bool stopped = false;
    int summaries = 0, reprices = 0, columns = 0;
    QStringList products;
    QObject *uiContext() override { return this; }
    const Store<OrderRecord> *openPositionStore() const override { return &open; }
    const Store<QuoteRecord> *quoteStore() const override { return &quotes; }
    QuoteChangeSet *quoteChanges() override { return &changes; }
    bool tradingStopFlags() const override { return stopped; }
    void summaryWithoutPositions() override { ++summaries; }
    void repriceQuote(const QByteArray &q) override
    {
        ++reprices;
        products << QuoteRecord(q.constData()).productId();
    }
    void fillPositionColumn() override { ++columns; }
};

void TestTradingHost::workerFollowsMarkedQuotes_data()
{
    QTest::addColumn<bool>("positions");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QStringList>("repriced");
    QTest::addColumn<int>("summaries");
    // Two wakes: quotes 1 and 0 marked before the start, then quote 0 marked three times.
    // MXF1 has no open position: its quote moves nothing and is not handed over.
    QTest::newRow("positions: each marked quote of a held product once")
        << true << false << QStringList{QStringLiteral("TXF1"), QStringLiteral("TXF1")} << 0;
    QTest::newRow("no positions: one summary per wake") << false << false << QStringList{} << 2;
    QTest::newRow("trading stopped: nothing handed over") << true << true << QStringList{} << 0;
}

void TestTradingHost::workerFollowsMarkedQuotes()
{
    QFETCH(bool, positions);
    QFETCH(bool, stopped);
    QFETCH(QStringList, repriced);
    QFETCH(int, summaries);
    FakeTarget t;
    TradingFixture fx;
    t.quotes.appendRecords(fx.quotes.allBytes());
    if (positions)
        t.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    t.stopped = stopped;
    t.changes.mark(1);
    t.changes.mark(0);
    OpenPositionWorker w(&t);
    w.startWork(OpenPositionWorker::Repricing);
    // A failed check must not leave the thread running when w goes away.
    const auto stop = qScopeGuard([&w] { w.stopAndWait(); });
    // The worker takes both marks at once; its first hand-over waits for this thread (with the
    // stop flags set there is none, and the marks below may take more than one wake).
    QDeadlineTimer deadline(5000);
    while (t.changes.pending() != 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QCOMPARE(t.changes.pending(), 0);
    for (int i = 0; i < 3; ++i)
        t.changes.mark(0);
    QTRY_VERIFY(w.passes() >= 2);
    QCoreApplication::processEvents();
    if (stopped) {
        // Nothing holds the worker back here: the three marks may still be waking it. Read the
        // count once they are all taken and it has settled.
        QTRY_COMPARE(t.changes.pending(), 0);
        const QDeadlineTimer settle(5000);
        for (int last = -1; last != w.passes() && !settle.hasExpired();) {
            last = w.passes();
            QTest::qWait(100);
        }
    }
    const int passes = w.passes();
    if (!stopped)
        QCOMPARE(passes, 2);
    QCOMPARE(t.products, repriced);
    QCOMPARE(t.summaries, summaries);
    // Without new quotes it sleeps: no pass, no hand-over.
    QTest::qWait(300);
    QCOMPARE(w.passes(), passes);
    QCOMPARE(t.products, repriced);
    w.stopAndWait();
    QVERIFY(w.isFinished());
}

void TestTradingHost::repricingFollowsListReplies()
{
    Host h;
    const qint32 profit[5] = {0, 50000, 0, 50000, 0};
    h.ctx().figures.setProfitSummary(profit);
    h.host->startOpenPositionWorker();
    // No position and no quote moved: the summary without positions.
    QTRY_COMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("100000"));
    h.fx.open.append(TradingFixture::position(50, 500, "TXF1", 1, 2, 10000, 100, 0).bytes());
    h.fx.open.append(TradingFixture::position(51, 501, "TXF1", 1, 2, 10000, 100, 1).bytes());
    h.host->openPositionsComplete();
    // The list reply alone reprices against the quotes already known.
    QTRY_COMPARE(child<QLabel>(h.host, "floatingTotalLabel")->text(), QStringLiteral("7700"));
    QTRY_COMPARE(child<QLabel>(h.host, "balanceLabel")->text(), QStringLiteral("107700"));
    // A quote marked by the dispatcher reaches the list.
    h.fx.setQuote("TXF1", 10020, 6, 0);
    h.fx.quoteChanges.mark(0);
    QTRY_COMPARE(h.host->openList()->cellText(1, OpenPositionList::ColProfit), QStringLiteral("7800"));
    h.host->stopOpenPositionWorker();
}

void TestTradingHost::workerPositionColumnOnce()
{
    FakeTarget t;
    OpenPositionWorker w(&t);
    w.startWork(OpenPositionWorker::PositionColumn);
    QTRY_VERIFY(w.isFinished());
    QCoreApplication::processEvents();
    QCOMPARE(t.columns, 1);
    OpenPositionWorker other(&t);
    other.startWork(7);   // any other mode ends at once
    QVERIFY(other.wait(2000));
    QCOMPARE(t.columns, 1);
}

QTEST_MAIN(TestTradingHost)
#include "tst_tradinghost.moc"
