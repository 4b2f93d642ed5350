#include "info/daterangebar.h"
#include "info/historygrid.h"
#include "info/infohistoryhost.h"
#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
#include "infohistfixture.h"
#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TestHistoryDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedWhileQuoteChannelDown();
    void lengthErrorResetsToServerDate();
    void settlementQueryAndReply();
    void detailsWindow();
    void detailsWindowClosesOnceTradingIsDown();
    void embeddedViewSharesReplies();
    void tickQuery();
    void tickQueryRefusals();
    void topUps();
    void operationLogPaging();
    void operationLogEmpty();

private:
    std::unique_ptr<InfoRecorder> rec;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<InfoHistoryHost> host;
};

void TestHistoryDialogs::init()
{
    rec = std::make_unique<InfoRecorder>();
    fillMaster(rec->stores);
    window = std::make_unique<QWidget>();
    host = std::make_unique<InfoHistoryHost>(rec->context(), window.get());
}

void TestHistoryDialogs::cleanup()
{
    host.reset();
    window.reset();
    rec.reset();
}

void TestHistoryDialogs::refusedWhileQuoteChannelDown()
{
    rec->quoteUp = false; // the trading channel stays up: still refused
    host->openSettlementHistory();
    host->openTopUps();
    host->openOperationLog();
    host->openTickHistory();
    QVERIFY(host->settlementDialog() && host->topUpDialog() && host->logDialog() && host->tickDialog());
    host->settlementDialog()->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    host->topUpDialog()->queryBar()->findChild<QPushButton *>(QStringLiteral("todayButton"))->click();
    host->logDialog()->queryBar()->findChild<QPushButton *>(QStringLiteral("thisMonthButton"))->click();
    QVERIFY(!host->tickDialog()->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QVERIFY(!host->tickDialog()->query());
    QCOMPARE(rec->boxes, QStringList(4, QStringLiteral("尚未登入!!")));
    QVERIFY(rec->trading.isEmpty());
    QVERIFY(rec->quote.isEmpty());
}

void TestHistoryDialogs::lengthErrorResetsToServerDate()
{
    host->openTopUps();
    DateRangeBar *bar = host->topUpDialog()->queryBar();
    bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->setText(QStringLiteral("2024/01/01"));
    bar->findChild<MaskedDateEdit *>(QStringLiteral("endDateEdit"))->setText(QStringLiteral("2024/0"));
    bar->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    QCOMPARE(rec->boxes, QStringList{QStringLiteral("終止日期輸入錯誤!")});
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("endDateEdit"))->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->text(), QStringLiteral("2024/01/01"));
    QVERIFY(rec->trading.isEmpty());
}

void TestHistoryDialogs::settlementQueryAndReply()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    DateRangeBar *bar = view->queryBar();
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->text(), QStringLiteral("2024/05/20")); // server date on show
    bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->setText(QStringLiteral("2024/05/01"));
    bar->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    QVERIFY(rec->boxes.isEmpty());
    QCOMPARE(rec->trading.size(), 1);
    const QByteArray p = rec->trading.first();
    QCOMPARE(p.size(), 45);
    QVERIFY(checkPacket(p.constData(), int(p.size())));
    const DateRangeQuery q = decodeDateRangeQuery(p);
    QCOMPARE(q.word, QStringLiteral("HSETTLEMENTVIEW"));
    QCOMPARE(q.startDate, Day20240520 - 19);
    QCOMPARE(q.endDate, Day20240520);
    QCOMPARE(view->settlementGrid()->text(1, 1), QStringLiteral("查詢資料中..."));

    rec->stores.settlements.append(makeSettlement(Day20240520 - 1, 1000, 100, 1100));
    rec->stores.settlements.append(makeSettlement(Day20240520, 1100, -50, 1050));
    host->settlementHistoryComplete();
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("2"));
    QCOMPARE(view->settlementGrid()->text(3, 5), QStringLiteral("50"));
}

void TestHistoryDialogs::detailsWindow()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->settlementGrid()->buttonClicked(1, 0);
    QCOMPARE(view->settlementGrid()->selectedRow(), 1);
    QCOMPARE(rec->trading.size(), 1);
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(rec->trading.first().size(), 37);
    QCOMPARE(q.word, QStringLiteral("HTXPROFITVIEW"));
    QCOMPARE(q.startDate, Day20240520);

    QPointer<SettlementDetailsDialog> d = host->detailsDialog();
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->parentWidget(), view); // above the modal dialog that opened it
    QCOMPARE(d->windowTitle(), QStringLiteral("歷史交易明細 - 結算日期: 2024/05/20"));
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("yesterdayBalanceLabel"))->text(), QStringLiteral("-300"));
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("balanceLabel"))->text(), QStringLiteral("4500"));
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("holdDeductionLabel"))->text(), QStringLiteral("700"));
    QVERIFY(d->findChild<QLabel *>(QStringLiteral("yesterdayBalanceLabel"))->styleSheet().contains(QStringLiteral("#00ff00")));
    QVERIFY(d->findChild<QLabel *>(QStringLiteral("balanceLabel"))->styleSheet().contains(QStringLiteral("#ff0000")));
    QCOMPARE(d->findChild<QTabWidget *>(QStringLiteral("detailTabs"))->currentIndex(), 3);
    QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->count(), 3);
    QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->itemText(0), QStringLiteral("所有單"));
    QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("closedProductFilter"))->itemText(2), QStringLiteral("電子"));

    // Not closable before the position reply.
    d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(d->isVisible());

    OrderSpec o;
    o.number = 77;
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    o.number = 78;
    o.classCode = QStringLiteral("EXF");
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    host->historyOrdersComplete();
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(1, 0), QStringLiteral("77"));
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(2, 0), QStringLiteral("78"));
    QVERIFY(!d->closeAllowed());

    // Choosing "電子" filters the order tab to class EXF.
    d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->setCurrentIndex(2);
    emit d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->activated(2);
    QCOMPARE(d->filterOf(0), QStringLiteral("EXF"));
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->cells()->rows(), 2);
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(1, 0), QStringLiteral("78"));
    emit d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->activated(0);
    QCOMPARE(d->filterOf(0), QString());
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->cells()->rows(), 3);

    PositionSpec p;
    p.points = 12;
    rec->stores.historyTrades.append(makePosition(p));
    host->historyTradesComplete();
    QVERIFY(d->closeAllowed());
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("closedPositionsGrid"))->text(1, 8), QStringLiteral("▲12"));
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("statisticsGrid"))->text(1, 0), QStringLiteral("台指 05"));
    d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QTRY_VERIFY(d.isNull());
    QVERIFY(!host->detailsDialog());
}

// Without the trading channel the position reply can never come, so the window must not trap the user.
void TestHistoryDialogs::detailsWindowClosesOnceTradingIsDown()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->settlementGrid()->buttonClicked(1, 0);
    QPointer<SettlementDetailsDialog> d = host->detailsDialog();
    QVERIFY(d);
    d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QVERIFY(d->isVisible());

    rec->tradingUp = false;
    QVERIFY(d->closeAllowed());
    d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QTRY_VERIFY(d.isNull());
}

void TestHistoryDialogs::embeddedViewSharesReplies()
{
    QWidget tab;
    tab.setLayout(new QVBoxLayout);
    SettlementHistoryDialog *embedded = host->createEmbeddedSettlementView(&tab);
    QVERIFY(embedded);
    QVERIFY(embedded->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->isHidden() || !embedded->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->isVisibleTo(&tab));
    QCOMPARE(embedded->settlementGrid()->parentWidget()->parentWidget(), &tab);
    host->openSettlementHistory();
    rec->stores.settlements.append(makeSettlement(Day20240520, 1, 2, 3));
    host->settlementHistoryComplete();
    QCOMPARE(embedded->settlementGrid()->text(1, 1), QStringLiteral("2024/05/20"));
    QCOMPARE(host->settlementDialog()->settlementGrid()->text(1, 1), QStringLiteral("2024/05/20"));
    // A query from the tab sends the same request.
    embedded->queryBar()->findChild<QPushButton *>(QStringLiteral("todayButton"))->click();
    QCOMPARE(rec->trading.size(), 1);
    QCOMPARE(decodeDateRangeQuery(rec->trading.first()).startDate, dayCountOfDate(QDate(2024, 5, 22)));
    host->clearSettlementViews();
    QVERIFY(embedded->settlementGrid()->text(1, 1).isEmpty());
    QCOMPARE(embedded->settlementGrid()->cells()->rows(), 3);
}

void TestHistoryDialogs::tickQuery()
{
    host->openTickHistory();
    TickHistoryDialog *t = host->tickDialog();
    QVERIFY(t->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QCOMPARE(t->findChild<QComboBox *>(QStringLiteral("productCombo"))->count(), 2); // products with a quote and a short name
    QCOMPARE(t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(), QStringLiteral("09"));
    t->findChild<QComboBox *>(QStringLiteral("productCombo"))->setCurrentIndex(1);
    emit t->findChild<QComboBox *>(QStringLiteral("productCombo"))->activated(1);
    QCOMPARE(t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->text(), QStringLiteral("2024/05/17"));
    t->findChild<QComboBox *>(QStringLiteral("productCombo"))->setCurrentIndex(0);
    emit t->findChild<QComboBox *>(QStringLiteral("productCombo"))->activated(0);
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("9"));
    t->findChild<QLineEdit *>(QStringLiteral("minuteEdit"))->setText(QStringLiteral("5"));
    t->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    QVERIFY(rec->boxes.isEmpty());
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(), QStringLiteral("09"));
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("minuteEdit"))->text(), QStringLiteral("05"));
    QVERIFY(!t->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QCOMPARE(t->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->text(1, 0), QStringLiteral("查詢資料中..."));
    QCOMPARE(rec->quote.size(), 1);
    QCOMPARE(rec->quote.first().size(), 56);
    const ProductQuery q = decodeProductQuery(rec->quote.first());
    QCOMPARE(q.word, QStringLiteral("GETHSTKTICK"));
    QCOMPARE(q.productId, QStringLiteral("TXF1"));
    QCOMPARE(q.date, Day20240520);
    QCOMPARE(q.timeOfDay, (9 * 60 + 5) / 1440.0);

    rec->stores.historyTicks.append(makeTick(Day20240520 + 0.38, 18005, 3));
    host->historyTicksComplete(18000);
    // The rebuild waits for the event loop.
    QCOMPARE(t->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->text(1, 0), QStringLiteral("查詢資料中..."));
    QTRY_COMPARE(t->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->text(1, 1), QStringLiteral("18005"));
    QVERIFY(t->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QCOMPARE(t->referencePrice(), 18000);

    // The same menu item brings the open window forward instead of a second one.
    host->openTickHistory();
    QCOMPARE(host->tickDialog(), t);
}

void TestHistoryDialogs::tickQueryRefusals()
{
    host->openTickHistory();
    TickHistoryDialog *t = host->tickDialog();
    t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setText(QStringLiteral("2024/05/12"));
    QVERIFY(!t->query());
    t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setText(QStringLiteral("2024/05/13"));
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("24"));
    QVERIFY(!t->query());
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("10"));
    t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setText(QStringLiteral("2024/05"));
    QVERIFY(!t->query());
    QCOMPARE(t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(rec->boxes, (QStringList{QStringLiteral("只允許查詢7日內資料!"), QStringLiteral("時間輸入錯誤…時間為24小時。"),
                                      QStringLiteral("日期輸入錯誤!")}));
    QVERIFY(rec->quote.isEmpty());
    // Emptying the hour field puts the current hour back.
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->clear();
    emit t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->editingFinished();
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(), QStringLiteral("09"));
}

void TestHistoryDialogs::topUps()
{
    host->openTopUps();
    TopUpHistoryDialog *r = host->topUpDialog();
    r->queryBar()->findChild<QPushButton *>(QStringLiteral("yesterdayButton"))->click();
    QCOMPARE(rec->trading.size(), 1);
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.word, QStringLiteral("GETRECHARGE"));
    QCOMPARE(q.startDate, dayCountOfDate(QDate(2024, 5, 21)));
    QCOMPARE(q.endDate, dayCountOfDate(QDate(2024, 5, 21)));
    QCOMPARE(r->findChild<HistoryGrid *>(QStringLiteral("topUpGrid"))->text(1, 1), QStringLiteral("查詢資料中..."));
    rec->stores.topUps.append(makeTopUp(5, 1, 2000, Day20240520));
    host->topUpsComplete();
    QTRY_COMPARE(r->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("1"));
    QCOMPARE(r->findChild<HistoryGrid *>(QStringLiteral("topUpGrid"))->text(1, 2), QStringLiteral("[可用額度] 儲值"));
    // A log reply while only the top-up dialog is open is kept in its store, not shown.
    rec->stores.operationLog.append(makeLog(1, QStringLiteral("x"), QStringLiteral("1.2.3.4"), Day20240520));
    host->operationLogComplete();
    QVERIFY(!host->logDialog());
    // Esc closes and releases the dialog; a later reply goes nowhere.
    QPointer<TopUpHistoryDialog> guard(r);
    QTest::keyClick(r, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
    QVERIFY(!host->topUpDialog());
    host->topUpsComplete();
}

void TestHistoryDialogs::operationLogPaging()
{
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("0 / 0"));
    QVERIFY(!l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->isEnabled());
    l->queryBar()->findChild<QPushButton *>(QStringLiteral("thisWeekButton"))->click();
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.word, QStringLiteral("GETUSRLOGVIEW"));
    QCOMPARE(q.startDate, dayCountOfDate(QDate(2024, 5, 20)));
    QCOMPARE(q.endDate, dayCountOfDate(QDate(2024, 5, 26)));
    for (int i = 1; i <= 61; ++i)
        rec->stores.operationLog.append(makeLog(i, QStringLiteral("下單"), QStringLiteral("10.1.1.1"), Day20240520));
    host->operationLogComplete();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("61")); // at once
    QTRY_COMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("1 / 3"));
    QVERIFY(l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->isEnabled());
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->selectedRow(), 1);
    l->findChild<QPushButton *>(QStringLiteral("previousPageButton"))->click();
    QCOMPARE(l->currentPage(), 1);
    l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->click();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("2 / 3"));
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(1, 0), QStringLiteral("31"));
    l->findChild<QPushButton *>(QStringLiteral("lastPageButton"))->click();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("3 / 3"));
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(1, 0), QStringLiteral("61"));
    QVERIFY(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(2, 0).isEmpty());
    l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->click();
    QCOMPARE(l->currentPage(), 3);
    l->findChild<QPushButton *>(QStringLiteral("firstPageButton"))->click();
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(30, 0), QStringLiteral("30"));
}

void TestHistoryDialogs::operationLogEmpty()
{
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    l->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    host->operationLogComplete();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("0"));
    QTRY_COMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(1, 1), QStringLiteral("無資料"));
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("0 / 0"));
    QVERIFY(!l->findChild<QPushButton *>(QStringLiteral("firstPageButton"))->isEnabled());
}

QTEST_MAIN(TestHistoryDialogs)
#include "tst_historydialogs.moc"
