// Fills every history dialog with generated records and writes one PNG per view into the
// folder given as the only argument (default: the current folder).

#include "info/daterangebar.h"
#include "info/infohistoryhost.h"
#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
#include "info/historygrid.h"
#include "protocol/recordstore.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr double Today = 45432.0; // 2024-05-20

void addProduct(ProtocolStores &s, const char *cls, const char *id, const QString &name, double tradingDate)
{
    ProductMasterRecordWriter p;
    p.setClassCode(QString::fromLatin1(cls)).setProductId(QString::fromLatin1(id)).setProductName(name);
    p.setTradable(1).setAcceptsOrders(1);
    s.productMaster.append(p.bytes());
    QuoteRecordWriter q;
    q.setClassCode(QString::fromLatin1(cls)).setProductId(QString::fromLatin1(id)).setTradingDate(tradingDate);
    s.quotes.append(q.bytes());
}

void generate(ProtocolStores &s)
{
    addProduct(s, "TXF", "TXFF4", QStringLiteral("台指 06"), Today);
    addProduct(s, "MXF", "MXFF4", QStringLiteral("小台 06"), Today);
    addProduct(s, "EXF", "EXFF4", QStringLiteral("電子 06"), Today);
    int balance = 500000;
    for (int d = 0; d < 8; ++d) {
        const int profit = (d % 3 == 1 ? -1 : 1) * (1200 + 350 * d);
        SettlementRecordWriter w;
        w.setDate(Today - 8 + d).setDefaultQuota(500000).setYesterdayBalance(balance).setTodayTopUps(d == 2 ? 50000 : 0);
        balance += profit;
        w.setTodayProfit(profit).setBalance(balance).setHoldDeduction(d % 4 == 0 ? 8000 : 0);
        w.setTotalFees(150 + 25 * d).setTotalLots(2 + d);
        s.settlements.append(w.bytes());
    }
    const char *classes[] = {"TXF", "MXF", "EXF"};
    const QString names[] = {QStringLiteral("台指 06"), QStringLiteral("小台 06"), QStringLiteral("電子 06")};
    for (int i = 0; i < 12; ++i) {
        OrderRecordWriter o;
        const int c = i % 3;
        o.setOrderNumber(880100 + i).setClassCode(QString::fromLatin1(classes[c])).setProductName(names[c]);
        o.setSource(i == 5 ? 0 : 1).setPriceKind(uint8_t(i % 4)).setTypeCode(int8_t(i == 5 ? 4 : (i % 4 == 3 ? 3 : 0)));
        o.setSide(i % 2 ? -1 : 1).setReverseFlag(i == 7).setLimitPrice(20110 + i).setQuantity(1 + i % 3);
        o.setOrderTime(Today + 0.375 + i * 0.01).setState(uint8_t(i == 4 ? 2 : 1));
        o.setFillPrice(i == 4 ? -99 : 20105 + i).setCompletionTime(i == 4 ? 0 : Today + 0.376 + i * 0.01);
        o.setHoldDeduction(i == 9 ? 3000 : 0);
        s.historyOrders.append(o.bytes());
    }
    for (int i = 0; i < 9; ++i) {
        HistoryTradeRecordWriter p;
        const int c = i % 3;
        p.setOpenOrderNumber(880100 + i).setCloseOrderNumber(880200 + i).setCloseTime(Today + 0.55 + i * 0.005);
        p.setClassCode(QString::fromLatin1(classes[c])).setProductId(QString::fromLatin1(classes[c]) + "F4");
        p.setProductName(names[c]).setTypeCode(int8_t(i % 4)).setSide(i % 2 ? -1 : 1).setQuantity(1 + i % 2);
        p.setOpenFillPrice(20100 + i).setCloseFillPrice(20100 + i + (i % 3 - 1) * 7).setStopLoss(i % 2 ? 30 : 0);
        p.setStopProfit(i % 2 ? 50 : 0).setDaysHeld(i == 2 ? 1 : 0).setHoldDeduction(i == 2 || i == 6 ? 8000 : 0);
        p.setHoldFlag(0).setHoldKind(i == 2 ? 1 : 0).setCarriedFlag(i == 6).setProfitPoints((i % 3 - 1) * 7);
        p.setHoldFee(-99).setFee(60).setProfitAmount((i % 3 - 1) * 1400);
        s.historyTrades.append(p.bytes());
    }
    int price = 20100;
    for (int i = 0; i < 40; ++i) {
        price += (i * 7 % 5) - 2;
        HistoryTickRecordWriter t;
        t.setTime(Today + (9 * 60 + 5) / 1440.0 + i * 4 / 86400.0).setPrice(price).setVolume(1 + i * 3 % 7);
        s.historyTicks.append(t.bytes());
    }
    for (int i = 0; i < 5; ++i) {
        TopUpRecordWriter t;
        t.setNumber(i + 1).setType(i == 4 ? 7 : i % 2).setAmount(50000 * (i + 1)).setDateTime(Today - 20 + i * 4 + 0.4);
        s.topUps.append(t.bytes());
    }
    const QString ops[] = {QStringLiteral("登入系統"), QStringLiteral("下單 台指 06 多 1口 市價"),
                           QStringLiteral("刪單 單號 880104；委託價 20110，口數 2，來源 網路，原因：使用者自行刪除委託，系統已確認並回報刪單成功，請至全部單查詢結果。"), QStringLiteral("變更密碼"), QStringLiteral("登出系統")};
    for (int i = 0; i < 45; ++i) {
        OperationLogRecordWriter l;
        l.setNumber(i + 1).setOperation(ops[i % 5]).setSourceAddress(QStringLiteral("203.0.113.%1").arg(10 + i % 7));
        l.setTime(Today - 2 + i * 0.03);
        s.operationLog.append(l.bytes());
    }
}

void save(QWidget *w, const QString &dir, const QString &name)
{
    QCoreApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    ProtocolStores stores;
    generate(stores);
    InfoContext ctx;
    ctx.stores = &stores;
    ctx.isQuoteConnected = [] { return true; };
    ctx.isTradingConnected = [] { return true; };
    ctx.serverDateTime = [] { return Today + 0.4; };
    ctx.messageBox = [](const QString &) {};
    ctx.queryTimeoutMs = 50; // the time-out pictures need not wait 15 s
    QWidget window;
    InfoHistoryHost host(ctx, &window);

    host.openSettlementHistory();
    host.settlementHistoryComplete();
    save(host.settlementDialog(), out, QStringLiteral("settlement.png"));
    emit host.settlementDialog()->settlementGrid()->horizontalHeader()->sectionClicked(5);
    save(host.settlementDialog(), out, QStringLiteral("settlement-sorted.png"));

    QTabWidget tabs;
    auto *tab = new QWidget;
    tab->setLayout(new QVBoxLayout);
    tabs.addTab(tab, QStringLiteral("結算對帳表"));
    host.createEmbeddedSettlementView(tab);
    host.settlementHistoryComplete();
    tabs.resize(900, 360);
    tabs.show();
    save(&tabs, out, QStringLiteral("settlement-tab.png"));

    emit host.settlementDialog()->settlementGrid()->buttonClicked(2, 0);
    host.historyOrdersComplete();
    host.historyTradesComplete();
    SettlementDetailsDialog *d = host.detailsDialog();
    for (int t = 0; t < 4; ++t) {
        d->findChild<QTabWidget *>(QStringLiteral("detailTabs"))->setCurrentIndex(t);
        save(d, out, QStringLiteral("details-%1.png").arg(t));
    }

    host.openTickHistory();
    host.historyTicksComplete(20100);
    save(host.tickDialog(), out, QStringLiteral("ticks.png"));
    host.tickDialog()->query();
    QTest::qWait(150);
    save(host.tickDialog(), out, QStringLiteral("ticks-timedout.png"));

    d->close();
    host.settlementDialog()->close();
    QCoreApplication::processEvents();
    host.openTopUps();
    host.topUpsComplete();
    save(host.topUpDialog(), out, QStringLiteral("topups.png"));
    host.topUpDialog()->close();
    QCoreApplication::processEvents();

    host.openOperationLog();
    host.operationLogComplete();
    QCoreApplication::processEvents();
    save(host.logDialog(), out, QStringLiteral("userlog.png"));
    host.logDialog()->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->click();
    save(host.logDialog(), out, QStringLiteral("userlog-2.png"));
    return 0;
}
