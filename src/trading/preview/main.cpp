// Fills the trading views with generated records and saves a picture of each:
//   trading-preview [OUTDIR] [light]
// Run under QT_QPA_PLATFORM=offscreen to get the pictures without a screen.

#include "protocol/messages.h"
#include "protocol/recordstore.h"
#include "trading/orderentry.h"
#include "trading/orderconfirmdialog.h"
#include "trading/changeorderdialog.h"
#include "trading/closedpositionlist.h"
#include "trading/deleteordersdialog.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/settlementnoticedialog.h"
#include "trading/stoppointsdialog.h"
#include "trading/todaystatisticsview.h"
#include "trading/tradinghost.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

struct Stores
{
    Store<OrderRecord> orders, open;
    Store<ClosedPositionRecord> closed;
    Store<ProductMasterRecord> master;
    Store<ClassParamRecord> classes;
    Store<QuoteRecord> quotes;
};

void fill(Stores &s)
{
    const struct { const char *cls, *id; QString name; int ref, last; } products[] = {
        {"TXF", "TXFA6", QStringLiteral("台指期 01"), 23000, 23085},
        {"MXF", "MXFA6", QStringLiteral("小台指 01"), 23000, 22960},
        {"EXF", "EXFA6", QStringLiteral("電子期 01"), 1100, 1104},
    };
    for (const auto &p : products) {
        ProductMasterRecordWriter m;
        m.setClassCode(QString::fromLatin1(p.cls)).setProductId(QString::fromLatin1(p.id)).setProductName(p.name);
        m.setTradable(1).setAcceptsOrders(1);
        s.master.append(m.bytes());
        ClassParamRecordWriter c;
        c.setClassCode(QString::fromLatin1(p.cls)).setPointValue(200).setBuyFee(50).setMaxMovePerLot(300);
        c.setMarketAllowed(1).setLimitAllowed(1).setPerMinuteAllowed(1).setClosingPriceAllowed(1);
        c.setStopAllowed(1).setStopWithMarket(1).setStopWithLimit(1).setStopWithPerMinute(1).setCloseAllAllowed(1);
        c.setMinStopProfit(10).setMinStopLoss(10).setSpeedAllowed(1).setNoNewBandPercent(7).setForcedCloseBandPercent(10);
        s.classes.append(c.bytes());
        QuoteRecordWriter q;
        q.setClassCode(QString::fromLatin1(p.cls)).setProductId(QString::fromLatin1(p.id));
        q.setReferencePrice(p.ref).setLast(p.last).setTotalVolume(1200).setTradingDate(46000.0);
        s.quotes.append(q.bytes());
    }
    auto order = [&](int key, int no, int idx, int side, int kind, int qty, int state, int source, double done) {
        OrderRecordWriter w;
        w.setPositionKey(key).setOrderNumber(no).setSource(uint8_t(source)).setPriceKind(uint8_t(kind)).setTypeCode(0);
        w.setClassCode(QString::fromLatin1(products[idx].cls)).setProductId(QString::fromLatin1(products[idx].id));
        w.setProductName(products[idx].name).setSide(int8_t(side)).setLimitPrice(products[idx].ref + 10 * key);
        w.setQuantity(qty).setOrderTime(46000.0 + 0.375 + key * 0.001).setFillPrice(state == 1 ? products[idx].last : -99);
        w.setCompletionTime(done).setFee(state == 1 ? 100 : -99).setServerMark(-99).setStopProfit(30).setStopLoss(20);
        w.setDaysHeld(0).setState(uint8_t(state));
        return w;
    };
    s.orders.append(order(1, 1001, 0, 1, 1, 2, 0, 1, 0).bytes());
    s.orders.append(order(2, 1002, 1, -1, 2, 1, 0, 1, 0).bytes());
    s.orders.append(order(3, 1003, 0, 1, 0, 1, 1, 3, 46000.38).bytes());
    s.orders.append(order(4, 1004, 2, -1, 1, 3, 2, 1, 46000.39).bytes());
    s.orders.append(order(5, 1005, 0, 1, 1, 1, 0, 4, 0).bytes());   // waiting, placed by phone
    s.open.append(order(11, 901, 0, 1, 0, 2, 1, 1, 46000.38).bytes());
    s.open.append(order(12, 902, 1, -1, 0, 1, 1, 1, 46000.38).bytes());
    OrderRecordWriter held = order(13, 903, 2, 1, 0, 1, 1, 1, 46000.38);
    held.setTypeCode(2).setDaysHeld(1).setFillPrice(1090);
    s.open.append(held.bytes());
    for (int i = 0; i < 3; ++i) {
        ClosedPositionRecordWriter c;
        c.setClassCode(QString::fromLatin1(products[i].cls)).setProductId(QString::fromLatin1(products[i].id));
        c.setProductName(products[i].name).setOpenOrderNumber(800 + i).setOpenFillPrice(products[i].ref);
        c.setSide(int8_t(i == 1 ? -1 : 1)).setCloseOrderNumber(850 + i).setCloseTime(46000.4 + i * 0.01);
        c.setCloseFillPrice(products[i].ref + (i == 1 ? 15 : -12 + 20 * i)).setQuantity(1 + i).setFee(100);
        c.setProfitPoints(i == 1 ? -15 : -12 + 20 * i).setProfitAmount((i == 1 ? -15 : -12 + 20 * i) * 200);
        s.closed.append(c.bytes());
    }
}

void save(QWidget *w, const QString &dir, const QString &name)
{
    w->show();
    QApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("trading-preview");
    const bool light = argc > 2 && QByteArray(argv[2]) == "light";
    QDir().mkpath(dir);

    Stores s;
    QBuffer channel;
    channel.open(QIODevice::WriteOnly);
    TradingStores ts{&s.orders, &s.open, &s.closed, &s.master, &s.classes, &s.quotes};
    TradingHost host(ts);
    TradingContext &ctx = host.context();
    ctx.channel = &channel;
    ctx.isConnected = [] { return true; };
    ctx.account = QStringLiteral("TEST0001");
    ctx.popUp = [](const QString &) {};
    ctx.messageBox = [](const QString &) {};
    ctx.playSound = [](const QString &) {};
    ctx.sendText = [](const QString &) { return true; };
    host.setScheme(light ? 1 : 0);
    fill(s);   // after the host: it starts by emptying the trading stores
    host.productMasterReceived();
    host.productsListed();
    host.memberRecordReceived(MemberRecord{QStringLiteral("王小明"), 1, 0, 0, 1, 3, 1, 500000, 0, 0});
    host.profitSummaryReceived({0, 250000, 0, 250000, 1200});
    // Fill the lists in store order as the replies would.
    host.orderList()->setOrders(&s.orders);
    host.openList()->setPositions(&s.open);
    host.closedPositionsComplete();
    for (int i = s.quotes.count() - 1; i >= 0; --i)
        host.repricePositions(s.quotes.at(i));
    host.rebuildProductFilters();
    host.orderEntry()->setQuantityButtons({1, 2, 5, 10, 20});

    const QString sfx = light ? QStringLiteral("-light") : QString();
    OrderEntry *e = host.orderEntry();
    QTabWidget *bar1 = e->sideOrderBar();
    bar1->resize(250, 312);
    bar1->setCurrentIndex(0);
    save(bar1, dir, QStringLiteral("orderbar1-general") + sfx);
    bar1->setCurrentIndex(1);
    save(bar1, dir, QStringLiteral("orderbar1-speed") + sfx);
    bar1->hide();
    e->arrangeOrderBars(OrderEntry::BottomBar);
    QTabWidget *bar2 = e->bottomOrderBar();
    bar2->resize(960, 100);
    bar2->setCurrentIndex(0);
    save(bar2, dir, QStringLiteral("orderbar2-general") + sfx);
    bar2->setCurrentIndex(1);
    save(bar2, dir, QStringLiteral("orderbar2-speed") + sfx);
    bar2->hide();

    QWidget *pages[] = {host.ordersPage(), host.openPage(), host.closedPage(), host.dayPage(), host.accountPanel()};
    const char *names[] = {"orders", "open-positions", "closed-positions", "day-statistics", "account"};
    for (int i = 0; i < 5; ++i) {
        pages[i]->resize(i == 4 ? 250 : 1000, i == 4 ? 100 : 240);
        save(pages[i], dir, QString::fromLatin1(names[i]) + sfx);
        pages[i]->hide();
    }

    OrderRequest o;
    o.account = ctx.account;
    o.productName = QStringLiteral("台指期 01");
    o.side = 1;
    o.priceKind = 1;
    o.limitPrice = 23050;
    o.quantity = 2;
    OrderConfirmDialog single(o, {});
    save(&single, dir, QStringLiteral("confirm-order"));
    QList<OrderRequest> list;
    e->buildCloseList(QStringLiteral("TXFA6"), 1, &list);
    OrderRequest shortClose = list.value(0);
    shortClose.side = 1;
    shortClose.positionKey = 905;
    list.append(shortClose);
    OrderConfirmDialog all(OrderRequest(), list);
    save(&all, dir, QStringLiteral("confirm-close-all"));
    DeleteOrdersDialog del(&ctx, &s.orders, {1, 2});
    save(&del, dir, QStringLiteral("delete-orders"));
    ChangeOrderDialog chg(&ctx, &s.orders, 1);
    save(&chg, dir, QStringLiteral("change-order"));
    StopPointsDialog stops(&ctx, &s.open, 11, QStringLiteral("TXFA6"), 10, 10, s.quotes.at(0).toByteArray());
    save(&stops, dir, QStringLiteral("set-stops"));
    StopPointsDialog waitingStops(&ctx, &s.orders, 5, QStringLiteral("TXFA6"), 10, 10, s.quotes.at(0).toByteArray());
    save(&waitingStops, dir, QStringLiteral("set-stops-waiting-order"));
    SettlementNoticeDialog settle;
    save(&settle, dir, QStringLiteral("settlement"));
    return 0;
}
